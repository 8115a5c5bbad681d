// The file lock and the file it was taken on: a locked store loads the file
// it locked and saves to it and nowhere else, waits for other holders only
// as long as it is told, keeps its lock across saves, and never shares it
// with a copy.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "posixfile.h"
#include "run.h"
#include "store.h"

namespace {

const std::string DOCUMENT = "<config><a>1</a></config>";
const std::string OLD_CONTENT = "<config><old>kept</old></config>\n";
const std::string VICTIM = "victim: must never be written\n";

XMLLoader::LockWait waitAtMost(unsigned int milliseconds) {
    XMLLoader::LockWait wait;
    wait.limitMilliseconds = milliseconds;
    return wait;
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// Whether the lock on path is taken: another open file description of the
// same file cannot have it now (this also holds within one process).
bool lockedElsewhere(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    return flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

UniqueFd lockedByTest(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(flock(fd.get(), LOCK_EX), 0);
    return fd;
}

// An existing file is locked itself; a missing one through its directory,
// without creating anything. The lock goes with the store.
TEST(LockFile, HoldsTheFileOrItsDirectoryUntilTheStoreGoes) {
    for (bool fileExists : {true, false}) {
        SCOPED_TRACE(fileExists ? "existing file" : "missing file");
        TempDir dir;
        std::string path = dir.file("conf.xml");
        if (fileExists) writeWhole(path, OLD_CONTENT);
        std::string locked = fileExists ? path : dir.path();
        {
            XMLLoader store(path);
            ASSERT_TRUE(store.lockFile());
            EXPECT_TRUE(store.lockFile()) << "taking it again keeps it";
            EXPECT_TRUE(lockedElsewhere(locked));
            EXPECT_EQ(entries(dir.path()), fileExists ? std::vector<std::string>{"conf.xml"}
                                                      : std::vector<std::string>{});
        }
        EXPECT_FALSE(lockedElsewhere(locked));
    }
}

TEST(LockFile, MissingDirectoryHasNothingToLock) {
    TempDir dir;
    XMLLoader store(dir.file("missing/conf.xml"));
    EXPECT_TRUE(store.lockFile());
    EXPECT_FALSE(store.saveFile());
    EXPECT_TRUE(entries(dir.path()).empty());
}

// A waiter whose file is replaced (by a save) or created (by the first
// save) while it waits must end up holding the file the name now leads to;
// a lock on the old file or on the directory would protect nothing.
TEST(LockFile, FollowsTheFileThatReplacedTheLockedOne) {
    for (bool fileExists : {true, false}) {
        SCOPED_TRACE(fileExists ? "file replaced" : "file created");
        TempDir dir;
        std::string path = dir.file("conf.xml");
        if (fileExists) writeWhole(path, OLD_CONTENT);
        UniqueFd held = lockedByTest(fileExists ? path : dir.path());

        XMLLoader store(path);
        bool locked = false;
        std::thread waiter([&] { locked = store.lockFile(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writeWhole(dir.file("new.xml"), DOCUMENT);
        ASSERT_EQ(rename(dir.file("new.xml").c_str(), path.c_str()), 0);
        held.reset();
        waiter.join();

        EXPECT_TRUE(locked);
        EXPECT_TRUE(lockedElsewhere(path));
        EXPECT_FALSE(lockedElsewhere(dir.path()));
    }
}

// Between the load and the save another user swaps the name for a link to
// a file of their choice, or for a file of their own, or creates the file
// that was missing: the save refuses and writes nothing anywhere.
TEST(LockFile, SaveGoesToTheLockedFileOrNowhere) {
    struct Case {
        const char* name;
        bool fileExists;
        void (*swap)(const std::string& path, const std::string& victim);
        const char* reason;
    };
    const Case cases[] = {
        {"link to another file", true,
         [](const std::string& p, const std::string& v) {
             unlink(p.c_str());
             symlink(v.c_str(), p.c_str());
         },
         "the file was replaced by a symbolic link"},
        {"another file renamed over it", true,
         [](const std::string& p, const std::string&) {
             writeWhole(p + ".new", "<config/>");
             rename((p + ".new").c_str(), p.c_str());
         },
         "another process replaced the file during the save"},
        {"missing file made a link", false,
         [](const std::string& p, const std::string& v) { symlink(v.c_str(), p.c_str()); },
         "the file was replaced by a symbolic link"},
        {"missing file created", false,
         [](const std::string& p, const std::string&) { writeWhole(p, "<mine/>"); },
         "another process created the file during the save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("conf.xml"), victim = dir.file("victim");
        writeWhole(victim, VICTIM);
        if (c.fileExists) writeWhole(path, OLD_CONTENT);
        XMLLoader store(path);
        ASSERT_TRUE(store.lockFile());
        ASSERT_TRUE(store.loadFile(true));
        ASSERT_TRUE(store.setOrCreateVector("/config/a", std::vector<std::string>{"v"}));
        c.swap(path, victim);
        std::string swapped = readWhole(path);
        EXPECT_FALSE(store.saveFile());
        EXPECT_EQ(store.failureReason(), c.reason);
        EXPECT_EQ(readWhole(victim), VICTIM);
        EXPECT_EQ(readWhole(path), swapped);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"conf.xml", "victim"}));
    }
}

// The load reads the file that was locked, even when the name has moved on.
TEST(LockFile, LoadReadsTheLockedFile) {
    TempDir dir;
    std::string path = dir.file("conf.xml");
    writeWhole(path, OLD_CONTENT);
    XMLLoader store(path);
    ASSERT_TRUE(store.lockFile());
    writeWhole(dir.file("other"), DOCUMENT);
    ASSERT_EQ(rename(dir.file("other").c_str(), path.c_str()), 0);
    ASSERT_TRUE(store.loadFile(false));
    std::vector<std::string> values;
    EXPECT_TRUE(store.getVector("/config/old", values, 0));
    EXPECT_EQ(values, std::vector<std::string>{"kept"});
}

// Anyone who can open the file can hold a lock on it forever: the wait is
// bounded, tells once that it is waiting, and fails with a reason.
TEST(LockFile, WaitIsBounded) {
    TempDir dir;
    std::string path = dir.file("conf.xml");
    writeWhole(path, OLD_CONTENT);
    UniqueFd other(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(other.get(), LOCK_SH), 0);
    XMLLoader store(path);
    XMLLoader::LockWait wait = waitAtMost(1300);
    int notices = 0;
    wait.notice = [&notices] { ++notices; };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.lockFile(wait));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1300));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.failureReason(),
              "another process held the file longer than the lock wait allows");

    // Released in time, the wait ends with the lock and without a notice.
    notices = 0;
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.reset();
    });
    EXPECT_TRUE(store.lockFile(wait));
    release.join();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(store.failureReason(), "");
}

// The lock belongs to one store and the file it was taken on: a copy holds
// none (and waits for the original like any other process), an assigned
// store lets go of its own, and a store that saved keeps the new file
// locked, so that its next cycle is still serialised with other writers.
TEST(LockFile, BelongsToOneStoreAndFollowsItsSaves) {
    TempDir dir;
    std::string path = dir.file("conf.xml"), other = dir.file("other.xml");
    writeWhole(path, OLD_CONTENT);
    writeWhole(other, OLD_CONTENT);
    XMLLoader store(path);
    ASSERT_TRUE(store.lockFile());
    XMLLoader copy(store);
    EXPECT_FALSE(copy.lockFile(waitAtMost(100))) << "a copy holds no lock";

    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(store.lockFile());
        ASSERT_TRUE(store.loadFile(false));
        ASSERT_TRUE(store.setOrCreateVector("/config/n", std::vector<int>{cycle}));
        ASSERT_TRUE(store.saveFile());
        EXPECT_TRUE(lockedElsewhere(path)) << "the new file is locked too";
        EXPECT_FALSE(XMLLoader(path).lockFile(waitAtMost(50)));
    }

    XMLLoader assigned(other);
    ASSERT_TRUE(assigned.lockFile());
    assigned = store;
    EXPECT_FALSE(lockedElsewhere(other)) << "the assigned store let go of its file";
    EXPECT_FALSE(assigned.lockFile(waitAtMost(50))) << "and holds no lock on the new one";
}

// A long-running program that locks, loads and saves many times keeps the
// same number of open descriptors.
TEST(LockFile, RepeatedSavesKeepNoDescriptors) {
    TempDir dir;
    std::string path = dir.file("conf.xml");
    XMLLoader store(path);
    ASSERT_TRUE(store.lockFile());
    ASSERT_TRUE(store.loadFile(true));
    ASSERT_TRUE(store.setOrCreateVector("/config/n", std::vector<int>{0}));
    ASSERT_TRUE(store.saveFile());
    const std::size_t before = openDescriptors();
    for (int i = 1; i <= 300; ++i) {
        ASSERT_TRUE(store.lockFile());
        ASSERT_TRUE(store.loadFile(false));
        ASSERT_TRUE(store.setOrCreateVector("/config/n", std::vector<int>{i}));
        ASSERT_TRUE(store.saveFile());
    }
    EXPECT_EQ(openDescriptors(), before);
    std::vector<std::string> values;
    XMLLoader reader(path);
    ASSERT_TRUE(reader.loadFile(false));
    EXPECT_TRUE(reader.getVector("/config/n", values, 0));
    EXPECT_EQ(values, std::vector<std::string>{"300"});
}

}  // namespace
