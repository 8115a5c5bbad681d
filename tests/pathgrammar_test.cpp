// Tests of the path grammar: splitting a path into parent path and last step,
// and a final equality condition into name, key and value, with the
// diagnostics each failure writes to the class logger; taking a plain path
// apart into its steps, and telling the paths the library would stream.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "pathgrammar.h"
#include "xmlloaderimpl.h"

namespace {

// Marks an expected output that the call must leave as it was.
char const* const UNCHANGED = "(unchanged)";
// What outputs hold before a call, so that "unchanged" can be told apart.
char const* const PRESET = "preset";

// splitCondition logs these two trace lines around its work, while splitPath logs nothing on
// success.
std::string const STARTING = "     T| ...starting";
std::string const EXITING = "     T| ...exiting";

// Expected text of an output: null for a blank string.
void expectOutput(XString const& actual, char const* expected, char const* what) {
    // UNCHANGED is matched by address, not by text, so only that constant means "untouched". It
    // maps to PRESET because every output starts out holding PRESET.
    SCOPED_TRACE(what);
    if (expected == UNCHANGED) expected = PRESET;
    // A null expectation means the output is blank, and its text is then read as "".
    EXPECT_EQ(actual.blank(), expected == nullptr);
    EXPECT_EQ(actual.stringValue(""), expected ? expected : "");
}

class PathGrammar : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns on the ERR and T levels of the class logger, so that errors and the starting and
        // exiting traces reach the captured output.
        XMLLoaderImpl::logger.setClassLevel(LOG_LEVEL(LOG_ERR | LOG_T), false);
    }
};

struct SplitPathCase {
    char const* path;
    bool ok;
    char const* parent;
    char const* last;
};

TEST_F(PathGrammar, SplitPathCutsAtTheLastSlash) {
    // The cut falls at the last slash, even inside a bracket: "/a/b[c='x/y']" gives parent
    // "/a/b[c='x" and last "y']". A slash at position 0 leaves the parent blank ("/a"). A trailing
    // slash leaves last blank.
    SplitPathCase const cases[] = {
        {"/a/b/c", true, "/a/b", "c"},
        {"/a", true, nullptr, "a"},
        {"//a", true, "/", "a"},
        {"/a/", true, "/a", nullptr},
        {"/", true, nullptr, nullptr},
        {"/a/@id", true, "/a", "@id"},
        {"/a/b[c='x/y']", true, "/a/b[c='x", "y']"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start as PRESET, so a blank result shows that the call wrote it.
        XString parent(PRESET);
        XString last(PRESET);
        bool ok = false;
        std::string out =
            captureStdout([&] { ok = XMLLoaderImpl::splitPath(XString(c.path), parent, last); });
        EXPECT_EQ(ok, c.ok);
        expectOutput(parent, c.parent, "parent");
        expectOutput(last, c.last, "last");
        EXPECT_EQ(out, "");
    }
}

TEST_F(PathGrammar, SplitPathWithoutSlashLogsAndKeepsTheOutputs) {
    // A path with no slash at all, including the empty one, fails with one ERR line and leaves
    // both outputs untouched.
    for (char const* path : {"a", "", "a[b='c']"}) {
        SCOPED_TRACE(path);
        XString parent(PRESET);
        XString last(PRESET);
        bool ok = true;
        std::string out =
            captureStdout([&] { ok = XMLLoaderImpl::splitPath(XString(path), parent, last); });
        EXPECT_FALSE(ok);
        expectOutput(parent, UNCHANGED, "parent");
        expectOutput(last, UNCHANGED, "last");
        EXPECT_EQ(logLines(out), std::vector<std::string>{
                                     std::string("   ERR| '/' not found in string: ") + path});
    }
}

struct SplitConditionCase {
    char const* path;
    bool ok;
    char const* name;
    char const* key;
    char const* value;
    char const* error;  // the ERR message before the path, or null
};

char const* const NO_OPENING = "']' found with no matching '[' in ";
char const* const NON_EQUALITY = "Non-equality condition found in 'set' path: ";

void checkSplitCondition(SplitConditionCase const& c) {
    SCOPED_TRACE(c.path);
    XString name(PRESET);
    XString key(PRESET);
    XString value(PRESET);
    // ok starts as the opposite of the expected result, so a call that never assigns it fails the
    // check.
    bool ok = !c.ok;
    std::string out = captureStdout(
        [&] { ok = XMLLoaderImpl::splitCondition(XString(c.path), name, key, value); });
    EXPECT_EQ(ok, c.ok);
    expectOutput(name, c.name, "name");
    expectOutput(key, c.key, "key");
    expectOutput(value, c.value, "value");
    // The expected log is STARTING, then at most one ERR line made of the message and the whole
    // path, then EXITING.
    std::vector<std::string> expected{STARTING};
    if (c.error) expected.push_back(std::string("   ERR| ") + c.error + c.path);
    expected.push_back(EXITING);
    EXPECT_EQ(logLines(out), expected);
}

TEST_F(PathGrammar, SplitConditionTakesAFinalEqualityApart) {
    // The path is cut at the last '[' and the condition at its last '='. So "[c=a=b]" gives key
    // "c=a" and value "b", and "/a/b[1][c=\"x\"]" keeps "[1]" in the name. The value ends at the
    // final ']', so a ']' inside quotes stays. Blanks around the key and value are trimmed.
    SplitConditionCase const cases[] = {
        {"/a/b[c=\"x\"]", true, "/a/b", "c", "x", nullptr},
        {"/a/b[ @id = \"7\" ]", true, "/a/b", "@id", "7", nullptr},
        {"/a/b[c = \"x\" ]", true, "/a/b", "c", "x", nullptr},
        {"/a/b[c=a=b]", true, "/a/b", "c=a", "b", nullptr},
        {"/a/b[1][c=\"x\"]", true, "/a/b[1]", "c", "x", nullptr},
        {"/a/b[c=x y]", true, "/a/b", "c", "x y", nullptr},
        {"/a/b[c=\"x]\"]", true, "/a/b", "c", "x]", nullptr},
        {"b[c=x]", true, "b", "c", "x", nullptr},
    };
    for (auto const& c : cases)
        checkSplitCondition(c);
}

// Single quotes delimit a literal just as double quotes do; one quote of
// either kind goes at each end, and quotes inside that pair stay.
TEST_F(PathGrammar, SplitConditionRemovesOneQuoteOfEitherKindAtEachEnd) {
    // Only the outermost quote at each end goes: "''x''" keeps 'x'. A lone closing quote, as in
    // x', is removed even with no opening quote.
    SplitConditionCase const cases[] = {
        {"/a/b[c='x']", true, "/a/b", "c", "x", nullptr},
        {"/a/b[c = ' x ' ]", true, "/a/b", "c", "x", nullptr},
        {"/a/b[c=\"'x'\"]", true, "/a/b", "c", "'x'", nullptr},
        {"/a/b[c='\"x\"']", true, "/a/b", "c", "\"x\"", nullptr},
        {"/a/b[c=''x'']", true, "/a/b", "c", "'x'", nullptr},
        {"/a/b[c=x']", true, "/a/b", "c", "x", nullptr},
        {"/a/b[c=it's]", true, "/a/b", "c", "it's", nullptr},
    };
    for (auto const& c : cases)
        checkSplitCondition(c);
}

TEST_F(PathGrammar, SplitConditionGivesBlankPiecesForEmptyKeysAndValues) {
    // An empty or all-blank key or value comes out blank. Blanks inside quotes are trimmed too, so
    // " \" \" " becomes blank. A lone double quote counts as both ends and leaves nothing, and
    // "[=]" yields three blank outputs.
    SplitConditionCase const cases[] = {
        {"/a/b[=x]", true, "/a/b", nullptr, "x", nullptr},
        {"/a/b[ =x]", true, "/a/b", nullptr, "x", nullptr},
        {"/a/b[   = x]", true, "/a/b", nullptr, "x", nullptr},
        {"/a/b[c=]", true, "/a/b", "c", nullptr, nullptr},
        {"/a/b[c= ]", true, "/a/b", "c", nullptr, nullptr},
        {"/a/b[c=\"\"]", true, "/a/b", "c", nullptr, nullptr},
        {"/a/b[c='']", true, "/a/b", "c", nullptr, nullptr},
        {"/a/b[c=\"]", true, "/a/b", "c", nullptr, nullptr},
        {"/a/b[c= \" \" ]", true, "/a/b", "c", nullptr, nullptr},
        {"[=]", true, nullptr, nullptr, nullptr, nullptr},
    };
    for (auto const& c : cases)
        checkSplitCondition(c);
}

TEST_F(PathGrammar, SplitConditionRefusesWhatIsNoFinalEquality) {
    // The name is written before the equality test. So "/a/b[2]" still sets name to "/a/b" and
    // blanks value, while key stays as it was. A path that does not end in ']' fails with no ERR
    // line and writes no output, even with only a trailing blank after the bracket.
    SplitConditionCase const cases[] = {
        {"/a/b[2]", false, "/a/b", UNCHANGED, nullptr, NON_EQUALITY},
        {"/a/b[]", false, "/a/b", UNCHANGED, nullptr, NON_EQUALITY},
        {"[]", false, nullptr, UNCHANGED, nullptr, NON_EQUALITY},
        {"/a/b[c='x[y']", false, "/a/b[c='x", UNCHANGED, nullptr, NON_EQUALITY},
        {"/a/b]", false, UNCHANGED, UNCHANGED, nullptr, NO_OPENING},
        {"]", false, UNCHANGED, UNCHANGED, nullptr, NO_OPENING},
        {"/a/b[c=\"x\"]/d", false, UNCHANGED, UNCHANGED, UNCHANGED, nullptr},
        {"/a/b[c=\"x\"] ", false, UNCHANGED, UNCHANGED, UNCHANGED, nullptr},
        {"", false, UNCHANGED, UNCHANGED, UNCHANGED, nullptr},
    };
    for (auto const& c : cases)
        checkSplitCondition(c);
}

// The set engine passes the parent output of splitPath as the name output of
// splitCondition, and may pass a path as an output of its own split.
TEST_F(PathGrammar, OutputsMayBeThePathItself) {
    XString path("/a/b/c");
    XString last;
    // The path is read in full before the parent output overwrites it. Passing the same object as
    // input and output therefore leaves the parent in it.
    ASSERT_TRUE(XMLLoaderImpl::splitPath(path, path, last));
    expectOutput(path, "/a/b", "parent");
    expectOutput(last, "c", "last");

    XString conditioned("/a/b[c='x']");
    XString key;
    XString value;
    captureStdout(
        [&] { ASSERT_TRUE(XMLLoaderImpl::splitCondition(conditioned, conditioned, key, value)); });
    expectOutput(conditioned, "/a/b", "name");
    expectOutput(key, "c", "key");
    expectOutput(value, "x", "value");

    XString positional("/a/b[2]");
    XString unused;
    std::string out = captureStdout([&] {
        EXPECT_FALSE(XMLLoaderImpl::splitCondition(positional, positional, unused, unused));
    });
    expectOutput(positional, "/a/b", "name");
    EXPECT_EQ(logLines(out)[1], std::string("   ERR| ") + NON_EQUALITY + "/a/b[2]");
}

// Paths may be long; every scan is a single pass and nothing recurses.
TEST_F(PathGrammar, LongPathsSplitWhole) {
    // Each string is 100000 characters long, so any nested or quadratic scan would show up as a
    // crash or a very slow test.
    std::string const text(100000, 'x');
    std::string const blanks(100000, ' ');
    std::string const brackets(100000, '[');
    XString name, key, value, parent, last;

    captureStdout([&] {
        EXPECT_TRUE(
            XMLLoaderImpl::splitCondition(XString("/r/i[@k=\"" + text + "\"]"), name, key, value));
    });
    expectOutput(name, "/r/i", "name");
    expectOutput(key, "@k", "key");
    expectOutput(value, text.c_str(), "value");

    captureStdout([&] {
        EXPECT_TRUE(XMLLoaderImpl::splitCondition(XString("/r/i[" + blanks + "=" + blanks + "]"),
                                                  name, key, value));
    });
    EXPECT_TRUE(key.blank());
    EXPECT_TRUE(value.blank());

    captureStdout([&] {
        // The last '[' is the final one before ']', so the name is the 99999 brackets before it.
        // The empty condition holds no '=', so the call fails.
        EXPECT_FALSE(XMLLoaderImpl::splitCondition(XString(brackets + "]"), name, key, value));
    });
    expectOutput(name, brackets.substr(1).c_str(), "name");

    EXPECT_TRUE(XMLLoaderImpl::splitPath(XString(text + "/" + text), parent, last));
    expectOutput(parent, text.c_str(), "parent");
    expectOutput(last, text.c_str(), "last");
}

// A plain path of child steps is taken apart into its element names and put
// together again; any other path has no steps.
TEST(PathSteps, ChildStepsOfPlainPathsOnly) {
    struct Case {
        // Only an absolute path of single-slash element steps gives steps, and a name may carry
        // one prefix. stepsPath rebuilds the path from the first n steps; with all of them it
        // gives back the original text, and with 0 it gives a blank.
        const char* path;
        std::vector<std::string> steps;
    } const cases[] = {
        {"/config", {"config"}},
        {"/config/a/b", {"config", "a", "b"}},
        {"/config/a/", {}},
        {"config/a", {}},
        {"", {}},
        {"//a", {}},
        {"/config/a[1]", {}},
        {"/config/@id", {}},
        {"/config/text()", {}},
        {"/config/x:a", {"config", "x:a"}},
        {"/config/x:a:b", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<XString> steps = childSteps(XString(c.path));
        std::vector<std::string> names;
        for (const XString& step : steps)
            names.push_back(step.stringValue(""));
        EXPECT_EQ(names, c.steps);
        if (!steps.empty()) {
            EXPECT_EQ(stepsPath(steps, steps.size()).stringValue(""), std::string(c.path));
        }
    }
    const std::vector<XString> steps = childSteps(XString("/config/a/b"));
    EXPECT_EQ(stepsPath(steps, 2).stringValue(""), "/config/a");
    EXPECT_TRUE(stepsPath(steps, 0).blank());
}

TEST(PathSteps, AttributeSteps) {
    // A leading '@' alone makes an attribute step, even "@" with no name. Empty and blank steps
    // are not attribute steps.
    EXPECT_TRUE(isAttributeStep(XString("@id")));
    EXPECT_TRUE(isAttributeStep(XString("@")));
    EXPECT_FALSE(isAttributeStep(XString("id")));
    EXPECT_FALSE(isAttributeStep(XString("")));
    EXPECT_FALSE(isAttributeStep(XString()));
}

// Only plain child paths the pattern compiler takes are streamed; everything
// else, errors included, reaches the ordinary evaluator as given.
TEST(PathSteps, StreamedChildPaths) {
    struct Case {
        std::string path;
        bool streamed;
    } const cases[] = {
        {"/config/a", true},
        {"/config", true},
        {"/config/a[1]", false},
        {"/config/@id", false},
        {"//a", false},
        {"/config//a", false},
        {"count(/config)", false},
        {"/config/a/", false},
        {"/config/" + std::string(300, 'a'), true},
        {[] {
             std::string deep;
             for (int i = 0; i < 257; ++i)
                 deep += "/a";
             return deep;
         }(),
         false},
    };
    // The trace shows at most the first 40 characters, which keeps long generated paths readable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        EXPECT_EQ(isStreamedChildPath(XString(c.path)), c.streamed);
    }
}

}  // namespace
