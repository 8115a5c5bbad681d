// The one-pass get against the tree: on tricky fixtures, on generated
// documents of every shape (malformed ones included), on the fuzz corpora
// and on the example, every path of the served form gives the same values
// and the same library reports, byte for byte, or is handed to the tree.
// The command is compared the same way, with the tree reached by putting
// the path in parentheses, which selects the same nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <libxml/xmlerror.h>

#include "capture.h"
#include "run.h"
#include "store.h"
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

// Candidate paths read off the document's text: for each start tag (up to
// a limit), the chain of names with positions, with an attribute predicate
// taken from its own attributes, and with each of its attributes at the end.
std::vector<std::string> pathsFrom(const std::string& xml, std::size_t limit = 60) {
    static const std::regex tag(R"(<(/?)([A-Za-z_][\w.-]*)([^<>]*?)(/?)>)");
    static const std::regex attribute(R"re(([A-Za-z_][\w.-]*)\s*=\s*"([ -!#-~]*)")re");
    struct Open {
        std::string name;
        std::vector<std::pair<std::string, int>> counts;
    };
    std::vector<Open> open{{"", {}}};
    std::vector<std::string> chain;
    std::set<std::string> paths;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag);
         it != std::sregex_iterator() && paths.size() < limit; ++it) {
        const std::smatch& m = *it;
        if (m[1] == "/") {
            if (open.size() > 1) open.pop_back(), chain.pop_back();
            continue;
        }
        const std::string name = m[2];
        int position = 1;
        for (auto& count : open.back().counts)
            if (count.first == name) position = ++count.second;
        if (position == 1) open.back().counts.push_back({name, 1});
        std::string base;
        for (const std::string& step : chain)
            base += step;
        paths.insert(base + "/" + name);
        paths.insert(base + "/" + name + "[" + std::to_string(position) + "]");
        const std::string attributes = m[3];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            paths.insert(base + "/" + name + "[@" + (*a)[1].str() + "=\"" + (*a)[2].str() + "\"]");
            paths.insert(base + "/" + name + "/@" + (*a)[1].str());
        }
        if (m[4] != "/") {
            open.push_back({name, {}});
            chain.push_back("/" + name);
        }
    }
    return {paths.begin(), paths.end()};
}

// Documents that reach each place where the tree and a pass could part.
const char* const FIXTURES[] = {
    "<a>1</a>",
    "<a/>",
    "<a><b>1</b><b>2<c>3</c></b><b/></a>",
    "<?xml version=\"1.0\"?>\n<!--c--><?pi x?><a><b> </b><b>  x  </b><b>\n</b></a><!--t-->",
    "<a><b>big</b> <i>world</i></a>",
    "<a><b><c>1</c>  <c>2</c>\n</b><b xml:space=\"preserve\"> <c>3</c> </b></a>",
    "<a><b>x &amp; y &#38; &lt;&#x41;</b><b k=\"a&#38;b\" x=\"&lt;&amp;&quot;\">2</b></a>",
    "<a><b><![CDATA[<x>]]>t<![CDATA[]]><!--c-->u<?p d?></b></a>",
    "<a><b k=\"1\">1</b><b k=\"2\">2</b><b k=\"1\">3</b><b>4</b></a>",
    "<a xmlns=\"urn:d\"><b>1</b></a>",
    "<a><b xmlns=\"urn:d\">1</b><b>2</b><b xmlns=\"\">3</b></a>",
    "<a xmlns:p=\"urn:p\"><p:b>1</p:b><b p:k=\"1\" k=\"2\">2<p:c>3</p:c></b></a>",
    "<a><x:b>1</x:b><b x:k=\"1\">2</b></a>",
    "<a><b>1</b><x:y/><b x:z=\"1\">2</b></a>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b k=\"\xe9\">caf\xe9</b></a>",
    "\xef\xbb\xbf<a><b>bom</b></a>",
    "<a>\r\n<b>x\r\ny</b>\r\n</a>",
    "<a><b>1</b></a><!--after-->\n",
    "<!DOCTYPE a [<!ATTLIST b k CDATA \"d\"><!ENTITY e \"E\">]><a><b>&e;</b></a>",
    "<a><b xml:id=\"i1\">1</b><b xml:id=\"1\">2</b></a>",
    "<a><b>1</b><b>2</a>",
    "<a><b>1</b>",
    "<a><b>1</b></a><a/>",
    "",
    "not xml",
    "<a><b k='1' k='2'>1</b></a>",
    "<?xml version=\"2.0\"?><a><b>1</b></a>",
    "<?xml version=\"1.0\" encoding=\"bogus\"?><a/>",
    "<a><b>\xff</b></a>",
    "<a><b>1</b>&undeclared;</a>",
    "<a xmlns:p=\"foo bar\"><b>1</b></a>",
    "<a><b a=\"1\" b=\"2\" c=\"3\">t</b><b c=\"3\"/></a>",
};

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

// A document of random shape over a few names: attributes, text with
// references, blanks, CDATA, comments, processing instructions, namespaces
// and xml:space, in any mixture.
class DocumentMaker {
public:
    explicit DocumentMaker(unsigned seed) : random_(seed) {}

    std::string document() {
        std::string xml;
        if (pick(3) == 0) xml += "<?xml version=\"1.0\"?>\n";
        if (pick(6) == 0) xml += "<!--lead-->";
        if (pick(25) == 0) xml += "<!DOCTYPE a [<!ATTLIST b k CDATA \"1\">]>";
        element(xml, 0);
        if (pick(5) == 0) xml += "\n<?tail x?>\n";
        if (pick(8) == 0 && !xml.empty()) xml.resize(pick(static_cast<int>(xml.size())));
        if (pick(12) == 0 && !xml.empty())
            xml[pick(static_cast<int>(xml.size()))] = "<>&\"x\xff"[pick(6)];
        return xml;
    }

    std::string path() {
        static const char* const predicates[] = {
            "", "", "[1]", "[2]", "[3]", "[@k=\"1\"]", "[@k=\"a&b\"]", "[@id=\"2\"]", "[@k=\"\"]"};
        std::string text;
        for (int steps = 1 + pick(4); steps > 0; --steps)
            text += std::string("/") + "abc"[pick(3)] + predicates[pick(9)];
        if (pick(3) == 0) text += std::string("/@") + (pick(2) ? "k" : "id");
        return text;
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    void element(std::string& xml, int depth) {
        static const char* const values[] = {"1", "2", "a&amp;b", "a&#38;b", "", " 1 ", "&lt;"};
        static const char* const texts[] = {"t", " ", "  \n  ", "x&amp;y", "&#65;", "1", "\r\n"};
        std::string name(1, "abc"[pick(3)]);
        if (pick(15) == 0) name = "p:" + name;
        xml += "<" + name;
        if (name[0] == 'p' || pick(12) == 0) xml += " xmlns:p=\"urn:p\"";
        if (pick(15) == 0) xml += " xmlns=\"urn:d\"";
        if (pick(3) == 0) xml += std::string(" k=\"") + values[pick(7)] + "\"";
        if (pick(4) == 0) xml += std::string(" id=\"") + values[pick(7)] + "\"";
        if (pick(10) == 0) xml += " p:k=\"1\" xmlns:p=\"urn:q\"";
        if (pick(12) == 0) xml += " xml:space=\"preserve\"";
        if (pick(60) == 0) xml += " xml:id=\"x\"";
        if (pick(5) == 0 && depth > 0) {
            xml += "/>";
            return;
        }
        xml += ">";
        for (int children = pick(depth < 4 ? 6 : 2); children > 0; --children) {
            switch (pick(depth < 4 ? 7 : 4)) {
                case 0:
                    xml += texts[pick(7)];
                    break;
                case 1:
                    xml += "<![CDATA[" + std::string(pick(2) ? "c" : "") + "]]>";
                    break;
                case 2:
                    xml += pick(2) ? "<!--m-->" : "<?q r?>";
                    break;
                default:
                    element(xml, depth + 1);
            }
        }
        xml += "</" + name + ">";
    }

    std::mt19937 random_;
};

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
