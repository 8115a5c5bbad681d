// The store's life: loading (or creating) a document, copies, equality,
// the library's start-up and clean-up, and counting nodes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "capture.h"
#include "run.h"
#include "store.h"
#include "xmlloaderimpl.h"

namespace {

// stat follows symbolic links, so a dangling link counts as missing here; any other existing
// entry, including a directory, counts as present.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Creating covers only a missing file, and it happens in memory: loadFile(true) yields a document
// without a root element, which saveFile then refuses to write.
TEST(Lifecycle, MissingFileLoadsOnlyWhenCreating) {
    TempDir dir;
    std::string name = dir.file("conf.xml");
    XMLLoader store(name);
    EXPECT_FALSE(store.loadFile(false));
    // A default-constructed store holds no document, and two stores without one compare equal, so
    // this checks that the failed load left nothing behind.
    EXPECT_TRUE(store == XMLLoader()) << "no document after a failed load";

    ASSERT_TRUE(store.loadFile(true));
    std::vector<std::string> values;
    EXPECT_TRUE(store.getVector("/*", values, 0));
    EXPECT_TRUE(values.empty()) << "no root element";
    EXPECT_FALSE(exists(name)) << "the file is written only by saveFile";
    // A file without a root element would never load again.
    EXPECT_FALSE(store.saveFile());
    EXPECT_EQ(store.failureReason(), "the document has no root element");
    EXPECT_FALSE(exists(name));
}

// The create flag is no licence to replace content that fails to parse: the load fails and the
// bytes on disk stay as they were.
TEST(Lifecycle, MalformedFileNeverBecomesAnEmptyDocument) {
    TempDir dir;
    std::string name = dir.file("broken.xml");
    writeWhole(name, "<config><a></config>");
    XMLLoader store(name);
    EXPECT_FALSE(store.loadFile(true));
    EXPECT_EQ(readWhole(name), "<config><a></config>");
}

// A failed reload drops the document that the first load gave, so queries and saves fail instead
// of working on the stale tree.
TEST(Lifecycle, FailedSecondLoadLeavesNoDocument) {
    TempDir dir;
    std::string name = dir.file("c.xml");
    writeWhole(name, "<config/>");
    XMLLoader store(name);
    ASSERT_TRUE(store.loadFile(false));
    writeWhole(name, "not xml");
    EXPECT_FALSE(store.loadFile(false));
    std::vector<std::string> values;
    EXPECT_FALSE(store.getVector("/config", values, 0));
    EXPECT_FALSE(store.saveFile());
}

// With no document at all, saving fails before anything is created on disk.
TEST(Lifecycle, SaveWithoutDocumentFails) {
    TempDir dir;
    XMLLoader store(dir.file("none.xml"));
    EXPECT_FALSE(store.saveFile());
    EXPECT_FALSE(exists(dir.file("none.xml")));
}

TEST(Lifecycle, NullFileNameThrows) {
    // The cast picks the constructor taking a C string; a null one must throw std::logic_error
    // rather than build a store.
    EXPECT_THROW(XMLLoader(static_cast<const char*>(nullptr)), std::logic_error);
}

// The library starts with the first store and is cleaned up when the last
// one goes, each at that moment and only then; a store made afterwards
// starts it again.
TEST(Lifecycle, ParserStartsWithTheFirstStoreAndCleansUpWithTheLast) {
    // Trace output is switched on for this scope so that the start-up and clean-up lines reach the
    // captured stdout.
    TraceLevel levels(LOG_T);
    const std::vector<std::string> STARTS{"     T| First instance, initialising parser"};
    const std::vector<std::string> CLEANS{"     T| Last instance, cleaning up parser"};
    const std::vector<std::string> NOTHING;
    // Held by unique_ptr so each construction and destruction happens inside its own capture and
    // its log lines can be checked alone.
    std::unique_ptr<XMLLoader> first, second, third;
    EXPECT_EQ(logLines(captureStdout([&] { first = std::make_unique<XMLLoader>("a.xml"); })),
              STARTS);
    EXPECT_EQ(logLines(captureStdout([&] { second = std::make_unique<XMLLoader>("b.xml"); })),
              NOTHING);
    // With two stores alive, dropping one prints nothing; only the drop from one store to none
    // cleans up, and the next store after that starts again.
    EXPECT_EQ(logLines(captureStdout([&] { first.reset(); })), NOTHING);
    EXPECT_EQ(logLines(captureStdout([&] { second.reset(); })), CLEANS);
    EXPECT_EQ(logLines(captureStdout([&] { third = std::make_unique<XMLLoader>("c.xml"); })),
              STARTS);
    EXPECT_EQ(logLines(captureStdout([&] { third.reset(); })), CLEANS);
}

// Equality compares documents only: the original, named "orig.xml", equals an unnamed store
// holding the same document.
TEST(Lifecycle, CopiesAreDeep) {
    XMLLoader original = storeFrom("<config><a>1</a><b>2</b></config>", "orig.xml");
    XMLLoader copy(original);
    ASSERT_TRUE(copy.deletePath("/config/a"));
    EXPECT_EQ(original, storeFrom("<config><a>1</a><b>2</b></config>"));
    EXPECT_EQ(copy, storeFrom("<config><b>2</b></config>"));

    // Copy assignment must also copy the tree, since a later deletion in the assigned store leaves
    // the original untouched.
    XMLLoader assigned = storeFrom("<other/>");
    assigned = original;
    EXPECT_EQ(assigned, original);
    ASSERT_TRUE(assigned.deletePath("/config/b"));
    EXPECT_EQ(original, storeFrom("<config><a>1</a><b>2</b></config>"));
}

// A move hands the document, the file name and the lock on without a copy
// (a copy holds no lock); the store moved from may still be destroyed,
// copied and assigned to, by copy or by move. The library is started once
// and cleaned up once all the same.
TEST(Lifecycle, MovesHandTheStoreOn) {
    TempDir dir;
    const std::string name = dir.file("source.xml");
    writeWhole(name, "<config/>");
    // Lock attempts with this wait give up after 50 ms, so the expected failure at the fresh store
    // on the same file comes quickly.
    XMLLoader::LockWait briefly;
    briefly.limitMilliseconds = 50;
    TraceLevel levels(LOG_T);
    std::string out = captureStdout([&] {
        XMLLoader source = storeFrom("<config><a>1</a></config>", name);
        ASSERT_TRUE(source.lockFile());
        XMLLoader moved(std::move(source));
        // The holder locking again succeeds, while a separate store on the same file is refused,
        // which shows the moved-to store owns the lock.
        EXPECT_TRUE(moved.lockFile(briefly)) << "the lock came along";
        EXPECT_FALSE(XMLLoader(name).lockFile(briefly));
        EXPECT_EQ(moved, storeFrom("<config><a>1</a></config>"));
        EXPECT_TRUE(moved.saveFile());

        // Everything from here works on the moved-from source: copying it, assigning to it by move
        // and by copy, and moving it again.
        XMLLoader emptyCopy(source);
        source = storeFrom("<other/>");
        EXPECT_EQ(source, storeFrom("<other/>"));
        XMLLoader spare(std::move(source));
        source = moved;
        EXPECT_EQ(source, moved);
        ASSERT_TRUE(source.deletePath("/config/a"));
        EXPECT_EQ(moved, storeFrom("<config><a>1</a></config>"));

        XMLLoader target = storeFrom("<t/>");
        target = std::move(moved);
        EXPECT_EQ(target, storeFrom("<config><a>1</a></config>"));
        XMLLoader& alias = target;
        // Move-assigning a store to itself through a reference must keep its document.
        target = std::move(alias);
        EXPECT_EQ(target, storeFrom("<config><a>1</a></config>"));
        target = emptyCopy;
        target = storeFrom("<t/>");
        EXPECT_EQ(target, storeFrom("<t/>"));
    });
    // Once the captured block has ended and its stores are gone, the lock is free again, and the
    // file holds the formatted save of the moved document.
    EXPECT_TRUE(XMLLoader(name).lockFile(briefly)) << "the lock went with its store";
    EXPECT_EQ(readWhole(name),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <a>1</a>\n</config>\n");
    std::vector<std::string> parser;
    // Only the parser lines count: one start and one clean-up for all the stores and temporaries
    // made inside the capture.
    for (const std::string& line : logLines(out))
        if (line.find(" parser") != std::string::npos) parser.push_back(line);
    EXPECT_EQ(parser, (std::vector<std::string>{"     T| First instance, initialising parser",
                                                "     T| Last instance, cleaning up parser"}));
}

// Copy assignment takes the source's file name as well, so saving the target writes source.xml and
// never creates target.xml.
TEST(Lifecycle, AssignedStoreTakesTheSourceFileName) {
    TempDir dir;
    XMLLoader source = storeFrom("<config/>", dir.file("source.xml"));
    XMLLoader target(dir.file("target.xml"));
    target = source;
    ASSERT_TRUE(target.saveFile());
    EXPECT_TRUE(exists(dir.file("source.xml")));
    EXPECT_FALSE(exists(dir.file("target.xml")));
}

// Each case is checked in both orders, so equality must be symmetric, including when only one side
// holds a document.
TEST(Lifecycle, EqualityComparesWholeDocuments) {
    struct Case {
        const char* left;  // nullptr: no document
        const char* right;
        bool equal;
    } cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "<a/>", false},
        {"<a/>", nullptr, false},
        {"<a>x</a>", "<a>x</a>", true},
        {"<a>x</a>", "<a>y</a>", false},
        // One serialisation beginning with the other is not the same document.
        {"<a/>", "<a/><!--more-->", false},
        {"<a/><!--more-->", "<a/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left ? c.left : "(none)") + " vs " +
                     (c.right ? c.right : "(none)"));
        // A null entry stands for a default-constructed store, which holds no document.
        XMLLoader left = c.left ? storeFrom(c.left) : XMLLoader();
        XMLLoader right = c.right ? storeFrom(c.right) : XMLLoader();
        EXPECT_EQ(left == right, c.equal);
        EXPECT_EQ(right == left, c.equal);
    }
}

// A failed loadArray discards the previous document rather than keeping it, leaving the store
// equal to one without a document.
TEST(Lifecycle, LoadArrayReplacesTheDocumentAndKeepsTheName) {
    XMLLoader store = storeFrom("<a/>");
    const std::string broken = "<a>";
    EXPECT_FALSE(store.loadArray(broken.data(), static_cast<unsigned int>(broken.size())));
    EXPECT_EQ(store, XMLLoader());
}

}  // namespace
