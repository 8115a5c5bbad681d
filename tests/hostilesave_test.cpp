// The treeval command's saves against a failing system and other users: a
// failed load, lock or save says why and leaves the file as it was; a write
// in place never leaves a cut file; a replaced file keeps who may read it;
// closed descriptors, file size limits, long names, drop boxes and held
// locks are handled. Faults come from strace's injection, other users from
// setpriv, mounts from a private mount namespace; each test skips cleanly
// where it cannot run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "otheruser.h"
#include "run.h"

namespace {

const std::string ESAVEFILE = "Could not save file\n";
const std::string OLD_CONTENT = "<config><old>kept</old></config>\n";
const std::string SAVED_A =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<config>\n  <old>kept</old>\n  <a>v</a>\n</config>\n";

bool available(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool root() {
    return geteuid() == 0;
}

std::string notFound(const std::string& name) {
    return "File not found or could not create: " + name + "\n";
}

std::string reasonLine(const std::string& name, const std::string& reason) {
    return "treeval: " + name + ": " + reason + "\n";
}

// Runs treeval in dir on a file named relatively (strace matches the name
// only so), with one system call on that file failing as injected. strace's
// own note on the name it matched is left out of the errors, and a leak
// checker, which cannot work under strace, is turned off.
RunResult withFault(const std::string& dir, const std::string& injection,
                    const std::vector<std::string>& args) {
    RunResult run = runProgram(
        TREEVAL_BIN, args, "", "",
        {"sh", "-c",
         "cd '" + dir + "' && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " +
             "exec strace -f -o /dev/null -P " + args[0] + " -e inject=" + injection +
             " \"$0\" \"$@\""});
    if (run.err.rfind("strace: ", 0) == 0) run.err.erase(0, run.err.find('\n') + 1);
    return run;
}

// Extended attributes of a file, name by name, in the order the system
// lists them.
std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> result;
    char names[4096];
    ssize_t size = listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; size > 0 && at < size;
         at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        ssize_t length = getxattr(path.c_str(), names + at, value, sizeof value);
        result.emplace_back(names + at, std::string(value, length > 0 ? length : 0));
    }
    return result;
}

// An access ACL in the system's binary form: owner rw, user 1002 rw, group
// r, mask rw, others nothing.
std::string aclGivingUser1002ReadWrite() {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t version = 2, none = 0xffffffff;
    const Entry entries[] = {
        {0x01, 6, none}, {0x02, 6, 1002}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}};
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

struct Metadata {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    ino_t inode;
    std::vector<std::pair<std::string, std::string>> attributes;
};

Metadata metadataOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return {status.st_uid, status.st_gid, status.st_mode & 07777, status.st_ino,
            attributesOf(path)};
}

// A file is missing only when the system says so; any other failure to
// open or lock it is a failed load, with its reason, and the file stays.
TEST(HostileSave, FailedOpenOrLockIsNotAMissingFile) {
    if (!available("strace -o /dev/null true")) GTEST_SKIP() << "needs strace";
    struct Case {
        const char* injection;
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {"openat:error=EIO",
         {"conf.xml", "/config/a", "v"},
         "cannot open: " + std::string(std::strerror(EIO))},
        {"openat:error=ESTALE",
         {"conf.xml", "/config/a", "v"},
         "cannot open: " + std::string(std::strerror(ESTALE))},
        {"openat:error=EIO",
         {"conf.xml", "/config/old"},
         "cannot open: " + std::string(std::strerror(EIO))},
        {"flock:error=ENOLCK",
         {"conf.xml", "/config/a", "v"},
         "cannot lock: " + std::string(std::strerror(ENOLCK))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.injection + std::string(c.args.size() == 3 ? " on a set" : " on a get"));
        TempDir dir;
        std::string path = dir.file("conf.xml");
        writeWhole(path, OLD_CONTENT);
        FileState before = stateOf(path);
        RunResult run = withFault(dir.path(), c.injection, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, reasonLine("conf.xml", c.reason) + notFound("conf.xml"));
        expectUnchanged(path, before);
    }
}

// Written in place (the file has a second name), a save overwrites the old
// bytes only when it cannot run out of room halfway, and a failure after
// the write is reported as what it is.
TEST(HostileSave, WriteInPlaceNeverLeavesACutFile) {
    if (!available("strace -o /dev/null true")) GTEST_SKIP() << "needs strace";
    const std::string longer(5000, 'x');
    struct Case {
        const char* injection;
        std::string value;  // empty: a long value becomes a short one
        int status;
        std::string reason;
        bool changed;
    };
    const Case cases[] = {
        {"fallocate:error=EOPNOTSUPP", longer, 1,
         "cannot reserve the space to write the file in place: " +
             std::string(std::strerror(EOPNOTSUPP)),
         false},
        {"fallocate:error=ENOSPC", longer, 1,
         "cannot reserve the space to write the file in place: " +
             std::string(std::strerror(ENOSPC)),
         false},
        {"ftruncate:error=EIO", "", 0, "", true},
        {"fsync:error=EIO", longer, 1,
         "the new document was written in place, but the system could not confirm it is stored: " +
             std::string(std::strerror(EIO)),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.injection);
        TempDir dir;
        std::string path = dir.file("conf.xml");
        // Shrinking starts from a document with a long value to remove.
        writeWhole(path, c.value.empty() ? "<config><old>kept</old><a>" + longer + "</a></config>"
                                         : OLD_CONTENT);
        ASSERT_EQ(link(path.c_str(), dir.file("second").c_str()), 0);
        std::string old = readWhole(path);
        std::vector<std::string> args{"conf.xml", "/config/a", c.value.empty() ? "short" : c.value};
        RunResult run = withFault(dir.path(), c.injection, args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.status ? reasonLine("conf.xml", c.reason) + ESAVEFILE : "");
        std::string now = readWhole(path);
        if (!c.changed) {
            EXPECT_EQ(now, old);
        } else {
            // Whole: it parses and holds the value, whatever follows it.
            RunResult get = runProgram(TREEVAL_BIN, {path, "/config/a"});
            EXPECT_EQ(get.status, 0);
            EXPECT_EQ(get.out, (c.value.empty() ? "short" : c.value) + "\n");
        }
        EXPECT_EQ(readWhole(dir.file("second")), now) << "both names keep sharing the file";
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"conf.xml", "second"}));
    }
}

// With standard output and error closed, nothing the library reports can
// land in the user's file.
TEST(HostileSave, ClosedStandardDescriptorsStayOutOfTheFile) {
    TempDir dir;
    std::string path = dir.file("conf.xml");
    writeWhole(path, OLD_CONTENT);
    RunResult run = runProgram(TREEVAL_BIN, {path, "/config/a", "v"}, "", "",
                               {"sh", "-c", "exec \"$0\" \"$@\" <&- >&- 2>&-"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readWhole(path), SAVED_A);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"conf.xml"});
}

// Every name the system accepts can be saved, however long; a directory the
// caller may only enter and write (a drop box) can receive a new file.
TEST(HostileSave, LongNamesAndDropBoxes) {
    TempDir dir;
    const std::string longest(255, 'n');
    std::string path = dir.file(longest);
    ASSERT_EQ(runProgram(TREEVAL_BIN, {path, "/config/a", "1"}).status, 0);
    RunResult again = runProgram(TREEVAL_BIN, {path, "/config/a", "2"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(runProgram(TREEVAL_BIN, {path, "/config/a"}).out, "2\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{longest});

    if (!root() || !available("setpriv --reuid=65534 --regid=65534 --clear-groups true"))
        GTEST_SKIP() << "needs root and setpriv for the drop box";
    std::string box = dir.file("box");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(box.c_str(), 0), 0);
    ASSERT_EQ(chmod(box.c_str(), 0333), 0);
    TreevalAsOtherUser nobody({"--reuid=65534", "--regid=65534", "--clear-groups"});
    RunResult drop = nobody.run({box + "/conf.xml", "/config/a", "v"});
    EXPECT_EQ(drop.status, 0) << drop.err;
    EXPECT_EQ(readWhole(box + "/conf.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <a>v</a>\n</config>\n");
    EXPECT_EQ(entries(box), std::vector<std::string>{"conf.xml"});
}

// A file size limit fails the save with its reason instead of killing the
// command halfway, and leaves no temporary file. The reason and the message
// are all that is printed (nothing of the XML library's own), whether the
// set is made in one pass or through the tree (a document type sends it
// there).
TEST(HostileSave, FileSizeLimitIsAReasonNotASignal) {
    for (const std::string& document : {OLD_CONTENT, "<!DOCTYPE config>\n" + OLD_CONTENT}) {
        SCOPED_TRACE(document);
        TempDir dir;
        std::string path = dir.file("conf.xml");
        writeWhole(path, document);
        FileState before = stateOf(path);
        RunResult run =
            runProgram(TREEVAL_BIN, {path, "/config/big", std::string(20000, 'x')}, "", "",
                       {"sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\""});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  reasonLine(path, "cannot write: " + std::string(std::strerror(EFBIG))) +
                      ESAVEFILE);
        expectUnchanged(path, before);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"conf.xml"});
    }
}

// Another process holding the file: the command says it waits, and goes on
// once the file is released.
TEST(HostileSave, WaitingForTheLockIsTold) {
    TempDir dir;
    std::string path = dir.file("conf.xml");
    writeWhole(path, OLD_CONTENT);
    int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        close(held);
    });
    RunResult run = runProgram(TREEVAL_BIN, {path, "/config/a", "v"});
    release.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "treeval: waiting for another process to release " + path + "\n");
    EXPECT_EQ(readWhole(path), SAVED_A);
}

// What cannot be a document says so: a directory, and a FIFO even while a
// writer is ready to feed it.
TEST(HostileSave, OnlyRegularFilesAreRead) {
    TempDir dir;
    std::string fifo = dir.file("fifo"), sub = dir.file("sub");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // The writer's write may come after treeval closed the FIFO again.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([fifo] {
        int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        [[maybe_unused]] ssize_t n = write(fd, "<config/>", 9);
        close(fd);
    });
    RunResult fromFifo = runProgram(TREEVAL_BIN, {fifo, "/config"});
    // The writer may still wait for a reader: open the FIFO once to let it go.
    int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    close(unblock);
    EXPECT_EQ(fromFifo.status, 1);
    EXPECT_EQ(fromFifo.err, reasonLine(fifo, "not a regular file") + notFound(fifo));
    for (const std::vector<std::string>& args : {std::vector<std::string>{sub, "/config"},
                                                 std::vector<std::string>{sub, "/config/a", "v"}}) {
        RunResult run = runProgram(TREEVAL_BIN, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, reasonLine(sub, "not a regular file") + notFound(sub));
    }
}

// A replaced file keeps owner, group, mode, ACL and extended attributes;
// where they cannot all be given to a new file (the caller is not root),
// the file is written in place, where the inode keeps them. Another user's
// write drops a set-user-id bit, as the system does for any write.
TEST(HostileSave, ReplacedFileKeepsWhoMayReadIt) {
    if (!root() || !available("setpriv --reuid=1002 --regid=3000 --groups=2000 true"))
        GTEST_SKIP() << "needs root and setpriv";
    TempDir dir;
    ASSERT_EQ(chown(dir.path().c_str(), 0, 2000), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
    std::string path = dir.file("conf.xml");
    const std::string acl = aclGivingUser1002ReadWrite();
    struct Case {
        const char* name;
        mode_t mode;
        bool asOtherUser;
        bool setUserIdKept;
    };
    const Case cases[] = {
        {"root replaces the file", 06750, false, true},
        {"a member of the group writes in place", 0660, true, true},
        {"a member of the group writes a set-id file", 06770, true, false},
    };
    TreevalAsOtherUser groupMember({"--reuid=1002", "--regid=3000", "--groups=2000"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWhole(path, OLD_CONTENT);
        ASSERT_EQ(chown(path.c_str(), 1001, 2000), 0);
        if (setxattr(path.c_str(), "user.origin", "provisioning", 12, 0) != 0 ||
            setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "no ACLs or extended attributes on this file system";
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        Metadata before = metadataOf(path);
        RunResult run = c.asOtherUser ? groupMember.run({path, "/config/a", "v"})
                                      : runProgram(TREEVAL_BIN, {path, "/config/a", "v"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readWhole(path), SAVED_A);
        Metadata after = metadataOf(path);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.attributes, before.attributes);
        EXPECT_EQ(after.mode, c.setUserIdKept ? before.mode : after.mode & ~S_ISUID);
        EXPECT_EQ(after.inode == before.inode, c.asOtherUser)
            << "written in place exactly when needed";
        unlink(path.c_str());
    }
}

// A file bind-mounted over the name cannot be renamed over: it is written
// in place.
TEST(HostileSave, BindMountedFileIsWrittenInPlace) {
    if (!root() || !available("unshare -m true")) GTEST_SKIP() << "needs root and mounts";
    TempDir dir;
    std::string path = dir.file("conf.xml"), source = dir.file("source.xml");
    writeWhole(path, "");
    writeWhole(source, OLD_CONTENT);
    RunResult run =
        runProgram(TREEVAL_BIN, {path, "/config/a", "v"}, "", "",
                   {"unshare", "-m", "sh", "-c",
                    "mount --bind '" + source + "' '" + path + "' || exit 77; exec \"$0\" \"$@\""});
    if (run.status == 77) GTEST_SKIP() << "cannot bind-mount here";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWhole(source), SAVED_A);
    EXPECT_EQ(readWhole(path), "");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"conf.xml", "source.xml"}));
}

}  // namespace
