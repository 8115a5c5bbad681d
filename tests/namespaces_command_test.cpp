// The treeval command on namespaced files shaped like real ones: reading,
// updating and creating with the document's own prefixes, run twice where
// a provisioning job would, with every saved file compared whole and every
// refused set leaving the file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "namespaced.h"
#include "run.h"

namespace {

// The last line of standard error on every refused set. A case's reason line, when it has one,
// comes before it.
const std::string ESAVEVALUE = "Could not save value\n";

// Two arguments (file, path) read the value at the path, and three (file, path, value) set it.
RunResult treeval(const std::vector<std::string>& args) {
    return runProgram(TREEVAL_BIN, args);
}

// asSaved rewrites a text only when it starts with exactly this declaration.
const std::string PLAIN_DECLARATION = "<?xml version=\"1.0\"?>\n";

// A fixture as the store saves it: with the encoding in its declaration.
std::string asSaved(const std::string& text) {
    // rfind with a start position of 0 can only match at the beginning, so this is a starts-with
    // test. A fixture with any other first line is returned as it is.
    if (text.rfind(PLAIN_DECLARATION, 0) != 0) return text;
    // Only the first line changes; everything after the plain declaration is kept byte for byte.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text.substr(PLAIN_DECLARATION.size());
}

// A text with one passage replaced; the fixtures are in the layout the
// store saves, so a set changes only the lines it was asked to.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string result = text;
    // Only the first occurrence of the passage is replaced, so a passage that appears twice
    // changes where it first appears.
    const std::size_t at = result.find(from);
    // A missing passage is reported with the passage itself as the message. The text then comes
    // back unreplaced, so the whole-file comparison fails as well.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) result.replace(at, from.size(), to);
    return result;
}

// name labels the failure trace, fixture is written to the file as it is, and path and value
// become the second and third arguments of treeval.
struct SetCase {
    const char* name;
    const char* fixture;
    const char* path;
    const char* value;
    // The whole file afterwards, as the fixture with these lines replaced.
    std::vector<std::pair<std::string, std::string>> changes;
};

// Runs the set twice: both runs succeed, the file holds the expected text
// after the first and is the same after the second, and a get of the path
// prints the value.
void expectIdempotentSet(const SetCase& c) {
    // This helper is called in a loop, so the trace names the case behind any failure inside it.
    SCOPED_TRACE(c.name);
    // Each case gets a fresh directory, so the second run sees only what the first run wrote.
    TempDir dir;
    const std::string file = dir.file("doc.xml");
    writeWhole(file, c.fixture);
    // The expected text starts from the saved form of the fixture. Each change then applies to the
    // result of the one before, in order.
    std::string expected = asSaved(c.fixture);
    for (const auto& change : c.changes)
        expected = replaced(expected, change.first, change.second);
    // The second run must succeed silently and leave the same bytes. If a keyed item were created
    // again, or a value appended twice, the comparison after the second run would fail.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        RunResult result = treeval({file, c.path, c.value});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readWhole(file), expected);
    }
    // A get prints every match on its own line (for example "table\nrow\n" for two matches).
    // Expecting the value plus one newline means the path now selects exactly one node.
    RunResult get = treeval({file, c.path});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, std::string(c.value) + "\n");
}

TEST(NamespacedFiles, GetWithTheDocumentsPrefixes) {
    // out is every match, one per line. In these paths "_" names the document's default namespace,
    // and the local-name() filter reaches the same element without any prefix.
    struct Case {
        const char* fixture;
        const char* path;
        std::string out;
    } cases[] = {
        {namespaced::POM, "/_:project/_:version", "3.12.0\n"},
        {namespaced::POM, "/*[local-name()=\"project\"]/*[local-name()=\"version\"]", "3.12.0\n"},
        {namespaced::XSD, "/xsd:schema/xsd:element/@name", "table\nrow\n"},
        {namespaced::WEB_XML, "/_:web-app/_:servlet/_:servlet-name", "default\n"},
    };
    // Each case writes its fixture into its own temporary directory, so no case reads a file
    // another case left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        const std::string file = dir.file("doc.xml");
        writeWhole(file, c.fixture);
        RunResult result = treeval({file, c.path});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST(NamespacedFiles, APrefixTheDocumentDoesNotDeclareIsABadPath) {
    TempDir dir;
    const std::string file = dir.file("pom.xml");
    writeWhole(file, namespaced::POM);
    // q is bound nowhere in the POM fixture. The run fails with status 1 and prints nothing on
    // standard output. Standard error gets the XPath library's own line, then the program's line
    // naming the path.
    RunResult result = treeval({file, "/q:project/q:version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "XPath error : Undefined namespace prefix\n"
              "Could not use xpath: /q:project/q:version\n");
}

TEST(NamespacedFiles, SetsThatTwoRunsLeaveAsTheFirstMadeThem) {
    // New nodes appear right after the quoted passage, indented two spaces per level. A keyed path
    // creates its item with the key child first, then the requested child. Names written as _:
    // appear without a prefix where they fall into the default namespace. Under a redeclared
    // default, the new element carries its own xmlns="urn:outer" so it keeps the outer namespace.
    const SetCase cases[] = {
        // Under a prefixed parent without a default namespace an unprefixed
        // new element is in no namespace, as the path says.
        {"unprefixed under a prefixed root",
         namespaced::PREFIXED,
         "/*[local-name()=\"conf\"]/b",
         "v",
         {{"  <x:a>1</x:a>\n", "  <x:a>1</x:a>\n  <b>v</b>\n"}}},
        {"update in the default namespace",
         namespaced::POM,
         "/_:project/_:version",
         "3.12.1",
         {{"<version>3.12.0</version>", "<version>3.12.1</version>"}}},
        {"create nested, reusing the default namespace",
         namespaced::POM,
         "/_:project/_:properties/_:my.prop",
         "42",
         {{"  </dependencies>\n",
           "  </dependencies>\n  <properties>\n    <my.prop>42</my.prop>\n  </properties>\n"}}},
        {"keyed dependency",
         namespaced::POM,
         "/_:project/_:dependencies/_:dependency[_:artifactId=\"x\"]/_:version",
         "1.0",
         {{"    </dependency>\n",
           "    </dependency>\n    <dependency>\n      <artifactId>x</artifactId>\n"
           "      <version>1.0</version>\n    </dependency>\n"}}},
        {"a filter selecting the node",
         namespaced::POM,
         "/*[local-name()=\"project\"]/*[local-name()=\"version\"]",
         "3.12.1",
         {{"<version>3.12.0</version>", "<version>3.12.1</version>"}}},
        {"keyed entry in a web application descriptor",
         namespaced::WEB_XML,
         "/_:web-app/_:context-param[_:param-name=\"mode\"]/_:param-value",
         "production",
         {{"  </session-config>\n",
           "  </session-config>\n  <context-param>\n    <param-name>mode</param-name>\n"
           "    <param-value>production</param-value>\n  </context-param>\n"}}},
        {"prefixed root, keyed by attribute",
         namespaced::XSD,
         "/xsd:schema/xsd:element[@name=\"col\"]/@type",
         "xsd:string",
         {{"  <xsd:element name=\"row\" type=\"xsd:int\"/>\n",
           "  <xsd:element name=\"row\" type=\"xsd:int\"/>\n"
           "  <xsd:element name=\"col\" type=\"xsd:string\"/>\n"}}},
        {"prefixed element under a prefixed root",
         namespaced::PREFIXED,
         "/x:conf/x:b/@x:k",
         "5",
         {{"  <x:a>1</x:a>\n", "  <x:a>1</x:a>\n  <x:b x:k=\"5\"/>\n"}}},
        {"the document's own _",
         namespaced::OWN_UNDERSCORE,
         "/*/_:extra",
         "u",
         {{"  <item>default</item>\n", "  <item>default</item>\n  <_:extra>u</_:extra>\n"}}},
        {"outer namespace under a redeclared default",
         namespaced::REDECLARED,
         "/_:config/*[local-name()=\"plugin\"]/_:enabled",
         "true",
         {{"    <name>inner</name>\n",
           "    <name>inner</name>\n    <enabled xmlns=\"urn:outer\">true</enabled>\n"}}},
        {"first default namespace below the root",
         namespaced::DEEP_DEFAULT,
         "/doc/_:section/_:title",
         "in s, renamed",
         {{"<title>in s</title>", "<title>in s, renamed</title>"}}},
        {"attribute in a namespace, in place",
         namespaced::SVG,
         "/_:svg/_:use/@xlink:href",
         "#ring",
         {{"xlink:href=\"#dot\"", "xlink:href=\"#ring\""}}},
        {"new attribute in a namespace",
         namespaced::SVG,
         "/_:svg/_:use/@xlink:title",
         "dot",
         {{"x=\"1\"/>", "x=\"1\" xlink:title=\"dot\"/>"}}},
        {"one more of a list of same-named siblings",
         "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/usr/share/fonts</dir>\n"
         "  <dir>~/.fonts</dir>\n</fontconfig>\n",
         "/fontconfig/dir[.=\"/opt/fonts\"]",
         "/opt/fonts",
         {{"  <dir>~/.fonts</dir>\n", "  <dir>~/.fonts</dir>\n  <dir>/opt/fonts</dir>\n"}}},
    };
    // Each case runs in its own temporary directory, with its own trace.
    for (const SetCase& c : cases)
        expectIdempotentSet(c);
}

// Refused sets: the file stays as it was, byte for byte, and the reason
// comes on the line before the message.
TEST(NamespacedFiles, RefusedSetsSayWhy) {
    struct Case {
        const char* fixture;
        const char* path;
        const char* value;
        std::string reason;  // empty: no reason line
    } cases[] = {
        {namespaced::POM, "/_:project/newthing", "v",
         "an unprefixed name is in no namespace; write _:newthing for the document's default "
         "namespace"},
        {namespaced::POM, "/_:project/_:build/plugins/plugin", "v",
         "an unprefixed name is in no namespace; write _:plugins for the document's default "
         "namespace"},
        {namespaced::POM, "/_:project/_:dependencies/_:dependency[artifactId=\"x\"]", "v",
         "the value would replace the key child; set a child of the item instead, e.g. "
         "_:dependency[artifactId=\"x\"]/value"},
        {namespaced::POM, "/_:project/_:dependencies/_:dependency[_:artifactId=\"x\"]/version",
         "1.0",
         "an unprefixed name is in no namespace; write _:version for the document's default "
         "namespace"},
        {namespaced::POM, "/_:project/_:dependencies/_:dependency[_:artifactId=\"junit\"]", "v",
         "the value would replace the key child; set a child of the item instead, e.g. "
         "_:dependency[_:artifactId=\"junit\"]/value"},
        {namespaced::POM, "/*[local-name()=\"project\"]/*[local-name()=\"name\"]", "demo",
         "nothing matches the condition, and it names nothing to create"},
        {namespaced::POM, "/_:project/_:dependencies/_:dependency[.=\"x\"]", "y",
         "the value must be the one the condition names (x), or the path would no longer "
         "select it"},
        {namespaced::POM, "/_:project/_:dependencies/_:dependency[.=\"x\"]/_:scope", "test",
         "a condition on an element's text can only end a path"},
    };
    // The file name is the same for every fixture, so the expected message below always ends its
    // prefix with that path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        const std::string file = dir.file("pom.xml");
        writeWhole(file, c.fixture);
        // The file's state is recorded before the run so that expectUnchanged can compare against
        // it after the refusal.
        const FileState before = stateOf(file);
        RunResult result = treeval({file, c.path, c.value});
        EXPECT_EQ(result.status, 1);
        // With a reason, the expected text is "treeval: " + file + ": " + reason + "\n" followed
        // by ESAVEVALUE. With an empty reason it is ESAVEVALUE alone.
        EXPECT_EQ(
            result.err,
            (c.reason.empty() ? "" : "treeval: " + file + ": " + c.reason + "\n") + ESAVEVALUE);
        expectUnchanged(file, before);
    }
}

}  // namespace
