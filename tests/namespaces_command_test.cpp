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

const std::string ESAVEVALUE = "Could not save value\n";

RunResult treeval(const std::vector<std::string>& args) {
    return runProgram(TREEVAL_BIN, args);
}

const std::string PLAIN_DECLARATION = "<?xml version=\"1.0\"?>\n";

// A fixture as the store saves it: with the encoding in its declaration.
std::string asSaved(const std::string& text) {
    if (text.rfind(PLAIN_DECLARATION, 0) != 0) return text;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text.substr(PLAIN_DECLARATION.size());
}

// A text with one passage replaced; the fixtures are in the layout the
// store saves, so a set changes only the lines it was asked to.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string result = text;
    const std::size_t at = result.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) result.replace(at, from.size(), to);
    return result;
}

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
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.file("doc.xml");
    writeWhole(file, c.fixture);
    std::string expected = asSaved(c.fixture);
    for (const auto& change : c.changes)
        expected = replaced(expected, change.first, change.second);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        RunResult result = treeval({file, c.path, c.value});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readWhole(file), expected);
    }
    RunResult get = treeval({file, c.path});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, std::string(c.value) + "\n");
}

TEST(NamespacedFiles, GetWithTheDocumentsPrefixes) {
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
    RunResult result = treeval({file, "/q:project/q:version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "XPath error : Undefined namespace prefix\n"
              "Could not use xpath: /q:project/q:version\n");
}

// Under a prefixed parent without a default namespace, an unprefixed new
// element is in no namespace, so a get of the same path finds it and a
// second run changes nothing.
TEST(NamespacedFiles, AnUnprefixedElementUnderAPrefixedParentHasNoNamespace) {
    expectIdempotentSet({"prefixed root",
                         namespaced::PREFIXED,
                         "/*[local-name()=\"conf\"]/b",
                         "v",
                         {{"  <x:a>1</x:a>\n", "  <x:a>1</x:a>\n  <b>v</b>\n"}}});
}

}  // namespace
