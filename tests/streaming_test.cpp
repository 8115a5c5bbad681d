// The one-pass get against the tree: on tricky fixtures, on generated
// documents of every shape (malformed ones included), on the fuzz corpora
// and on the example, every path of the served form gives the same values
// and the same library reports, byte for byte, or is handed to the tree.
// The command is compared the same way, with the tree reached by putting
// the path in parentheses, which selects the same nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <libxml/xmlerror.h>

#include "capture.h"
#include "run.h"
#include "store.h"
#include "streamcases.h"
#include "streaming.h"

namespace {

using Values = std::vector<std::string>;

TEST(Streaming, ServedPathForms) {
    struct Case {
        const char* expression;
        bool served;
    } cases[] = {
        {"/a", true},
        {"/a/b/c", true},
        {"/a/b[2]/c[10]", true},
        {"/a/b[@k=\"v\"]/c", true},
        {"/a/b[@k='it\"s']/@x", true},
        {"/a/b[@k=\"\"]", true},
        {"/a/@x", true},
        {"/a-b/c.d/_e", true},
        {"", false},
        {"/", false},
        {"a/b", false},
        {"//a", false},
        {"/a//b", false},
        {"/a/", false},
        {"/@x", false},
        {"/a/@x/b", false},
        {"/a/*", false},
        {"/p:a", false},
        {"/a/text()", false},
        {"/a[0]", false},
        {"/a[01]", false},
        {"/a[1234567890]", false},
        {"/a[1][2]", false},
        {"/a[@k=\"v\"][1]", false},
        {"/a[@k=v]", false},
        {"/a[@k=\"v]", false},
        {"/a[@k=\"caf\xc3\xa9\"]", false},
        {"/a[ 1]", false},
        {"/a /b", false},
        {"/1a", false},
        {"(/a)", false},
        {"/a | /b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        StreamPath path;
        EXPECT_EQ(parseStreamPath(c.expression, path), c.served);
    }
    StreamPath path;
    ASSERT_TRUE(parseStreamPath("/a/b[@k='v w']/c[3]/@x", path));
    ASSERT_EQ(path.steps.size(), 3u);
    EXPECT_EQ(path.steps[1].predicate, StreamStep::Predicate::ATTRIBUTE);
    EXPECT_EQ(path.steps[1].key, "k");
    EXPECT_EQ(path.steps[1].literal, "v w");
    EXPECT_EQ(path.steps[2].predicate, StreamStep::Predicate::POSITION);
    EXPECT_EQ(path.steps[2].position, 3u);
    EXPECT_EQ(path.attribute, "x");
    std::string deep;
    for (std::size_t i = 0; i <= MAX_STREAM_STEPS; ++i)
        deep += "/a";
    EXPECT_FALSE(parseStreamPath(deep, path));
}

// What one way of reading gives: whether it answered, the values, and
// everything written to standard error meanwhile.
struct Outcome {
    bool answered = false;
    Values values;
    std::string reports;
};

Outcome viaTree(const std::string& file, const std::string& expression) {
    Outcome outcome;
    outcome.reports = captureFd(2, [&] {
        XMLLoader store(file);
        outcome.answered = store.loadFile(false) && store.getVector(expression, outcome.values, 0);
    });
    return outcome;
}

Outcome inOnePass(const std::string& file, const std::string& expression) {
    Outcome outcome;
    outcome.reports = captureFd(2, [&] {
        XMLLoader store(file);
        outcome.answered = store.getInOnePass(expression, outcome.values);
    });
    return outcome;
}

// Whether the pass must serve this document: it is well-formed for the
// tree and has nothing the pass hands back.
bool mustServe(const std::string& xml, const Outcome& tree) {
    return tree.answered && xml.find("<!DOCTYPE") == std::string::npos &&
           xml.find("xml:id") == std::string::npos;
}

// Compares the two ways on one document and a list of paths; counts the
// paths the pass served.
int expectSameAsTree(const TempDir& dir, const std::string& xml,
                     const std::vector<std::string>& paths) {
    const std::string file = dir.file("doc.xml");
    writeWhole(file, xml);
    int served = 0;
    for (const std::string& expression : paths) {
        StreamPath parsed;
        if (!parseStreamPath(expression, parsed)) continue;
        SCOPED_TRACE("path " + expression + " on document:\n" + xml.substr(0, 2000));
        const Outcome tree = viaTree(file, expression);
        const Outcome pass = inOnePass(file, expression);
        if (!pass.answered) {
            EXPECT_EQ(pass.reports, "") << "a refused pass wrote reports";
            EXPECT_FALSE(mustServe(xml, tree)) << "a plain document was not served";
            continue;
        }
        ++served;
        EXPECT_TRUE(tree.answered);
        EXPECT_EQ(pass.values, tree.values);
        EXPECT_EQ(pass.reports, tree.reports);
    }
    return served;
}

TEST(Streaming, FixturesReadAsTheTreeReadsThem) {
    TempDir dir;
    int served = 0;
    for (const char* xml : FIXTURES) {
        std::vector<std::string> paths = pathsFrom(xml);
        for (const char* extra : {"/a", "/a/b", "/a/b[2]", "/a/b[3]", "/a/b/@k", "/a/b[@k=\"1\"]",
                                  "/a/b/c", "/a/b[9]", "/x", "/a/@x"})
            paths.push_back(extra);
        served += expectSameAsTree(dir, xml, paths);
    }
    // Most paths on most fixtures are served: the comparison above is not
    // only of refusals.
    EXPECT_GT(served, 200);
}

TEST(Streaming, ExampleAndFuzzCorporaReadAsTheTreeReadsThem) {
    namespace fs = std::filesystem;
    TempDir dir;
    std::vector<std::string> documents{readWhole(std::string(SOURCE_DIR) + "/examples/config.xml")};
    for (const auto& entry :
         fs::recursive_directory_iterator(std::string(SOURCE_DIR) + "/fuzz/corpus"))
        if (entry.is_regular_file()) {
            const std::string bytes = readWhole(entry.path());
            documents.push_back(bytes);
            // The document targets put an expression before the document.
            const std::size_t start = bytes.find('<');
            if (start != std::string::npos && start > 0) documents.push_back(bytes.substr(start));
        }
    int served = 0;
    for (const std::string& xml : documents)
        served += expectSameAsTree(dir, xml, pathsFrom(xml));
    EXPECT_GT(served, 50);
}

TEST(Streaming, GeneratedDocumentsReadAsTheTreeReadsThem) {
    TempDir dir;
    int served = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        DocumentMaker maker(seed);
        const std::string xml = maker.document();
        std::vector<std::string> paths = pathsFrom(xml, 30);
        for (int i = 0; i < 20; ++i)
            paths.push_back(maker.path());
        served += expectSameAsTree(dir, xml, paths);
    }
    EXPECT_GT(served, 3000);
}

// A structured error handler receives reports at once, so a pass that
// might be refused after one would report it twice: it is not served.
TEST(Streaming, NotServedWithAStructuredErrorHandler) {
    TempDir dir;
    const std::string file = dir.file("doc.xml");
    writeWhole(file, "<a><x:b/><b>1</b></a>");
    Values values;
    EXPECT_TRUE(XMLLoader(file).getInOnePass("/a/b", values));
    EXPECT_EQ(values, Values{"1"});
    int reported = 0;
    xmlSetStructuredErrorFunc(&reported,
                              [](void* count, xmlError*) { ++*static_cast<int*>(count); });
    values.clear();
    EXPECT_FALSE(XMLLoader(file).getInOnePass("/a/b", values));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(reported, 0);
}

// The command: the same standard output, standard error and status as the
// tree gives for the same nodes.
void expectCommandSameAsTree(const std::string& file, const std::string& expression) {
    SCOPED_TRACE(file + " " + expression);
    const RunResult pass = runProgram(TREEVAL_BIN, {file, expression});
    const RunResult tree = runProgram(TREEVAL_BIN, {file, "(" + expression + ")"});
    EXPECT_EQ(pass.out, tree.out);
    EXPECT_EQ(pass.err, tree.err);
    EXPECT_EQ(pass.status, tree.status);
}

TEST(Streaming, CommandPrintsWhatTheTreePrints) {
    TempDir dir;
    for (std::size_t i = 0; i < std::size(FIXTURES); ++i) {
        const std::string file = dir.file("f" + std::to_string(i) + ".xml");
        writeWhole(file, FIXTURES[i]);
        for (const char* expression : {"/a", "/a/b", "/a/b[2]", "/a/b/@k"})
            expectCommandSameAsTree(file, expression);
    }
    expectCommandSameAsTree(dir.file("missing.xml"), "/a/b");
    expectCommandSameAsTree(dir.path(), "/a/b");
}

// What the builder refuses while the parser accepts it: depth is refused
// by both; one text run the builder would join beyond its limit is handed
// to the tree, while the same text split by a comment is served.
TEST(Streaming, CommandKeepsTheTreesLimits) {
    TempDir dir;
    const std::string deep = dir.file("deep.xml"), text = dir.file("text.xml");
    for (int depth : {256, 257, 258}) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<a>";
        xml += "x";
        for (int i = 0; i < depth; ++i)
            xml += "</a>";
        writeWhole(deep, xml);
        expectCommandSameAsTree(deep, "/a/a");
        std::string whole;
        for (int i = 0; i < std::min(depth, 256); ++i)
            whole += "/a";
        expectCommandSameAsTree(deep, whole);
    }
    const std::string half(6000000, 'x');
    for (const char* between : {"", "<![CDATA[y]]>", "<!--c-->"}) {
        writeWhole(text, "<a><b>1</b><c>" + half + between + half + "</c></a>");
        expectCommandSameAsTree(text, "/a/b");
    }
}

}  // namespace
