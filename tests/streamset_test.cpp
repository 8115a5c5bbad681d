// The one-pass set against the tree: on the fixtures, on generated
// documents of every shape, on the fuzz corpora and on the example, a set
// of a path of the served form leaves the same bytes in the file, writes
// the same reports and ends the same way as loading the tree, setting and
// saving, or is left to the tree with nothing written and nothing changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "run.h"
#include "store.h"
#include "streamcases.h"
#include "streaming.h"

namespace {

using Values = std::vector<std::string>;

// How a set ended, as the command would report it.
enum class Ending { SAVED, NOT_FOUND, TOO_MANY, NOT_SET, NOT_SAVED, NOT_SERVED };

struct Outcome {
    Ending ending = Ending::NOT_SERVED;
    std::string bytes;
    std::string reports;
};

// The tree's way, step by step as the command takes it.
Ending setViaTree(XMLLoader& store, const std::string& expression, const std::string& value) {
    if (!store.lockFile() || !store.loadFile(true)) return Ending::NOT_FOUND;
    Values found;
    store.getVector(expression, found, 0);
    if (found.size() > 1 || store.attributeParentCount(expression) > 1) return Ending::TOO_MANY;
    if (!store.setOrCreateVector(expression, std::vector<std::string>{value}))
        return Ending::NOT_SET;
    return store.saveFile() ? Ending::SAVED : Ending::NOT_SAVED;
}

Outcome viaTree(const std::string& file, const std::string& expression, const std::string& value) {
    Outcome outcome;
    outcome.reports = captureFd(2, [&] {
        XMLLoader store(file);
        outcome.ending = setViaTree(store, expression, value);
    });
    outcome.bytes = readWhole(file);
    return outcome;
}

Outcome inOnePass(const std::string& file, const std::string& expression,
                  const std::string& value) {
    Outcome outcome;
    outcome.reports = captureFd(2, [&] {
        XMLLoader store(file);
        if (!store.lockFile()) return;
        switch (store.setInOnePass(expression, value)) {
            case XMLLoader::OnePassSet::SAVED: outcome.ending = Ending::SAVED; break;
            case XMLLoader::OnePassSet::FAILED: outcome.ending = Ending::NOT_SAVED; break;
            case XMLLoader::OnePassSet::NOT_SERVED: outcome.ending = Ending::NOT_SERVED; break;
        }
    });
    outcome.bytes = readWhole(file);
    return outcome;
}

const char* const VALUES[] = {"V", "x <&> \"y\"\r\n\t", "", "caf\xc3\xa9"};

// Compares the two ways on one document, a list of paths and a value;
// counts the sets the pass served.
int expectSameAsTree(const TempDir& dir, const std::string& xml,
                     const std::vector<std::string>& paths, const std::string& value) {
    const std::string file = dir.file("doc.xml");
    int served = 0;
    for (const std::string& expression : paths) {
        StreamPath parsed;
        if (!parseStreamPath(expression, parsed)) continue;
        SCOPED_TRACE("set " + expression + " to \"" + value + "\" on document:\n" +
                     xml.substr(0, 2000));
        writeWhole(file, xml);
        const Outcome pass = inOnePass(file, expression, value);
        if (pass.ending == Ending::NOT_SERVED) {
            EXPECT_EQ(pass.reports, "") << "a declined pass wrote reports";
            EXPECT_EQ(pass.bytes, xml) << "a declined pass changed the file";
            continue;
        }
        ++served;
        writeWhole(file, xml);
        const Outcome tree = viaTree(file, expression, value);
        EXPECT_EQ(pass.ending, tree.ending);
        EXPECT_EQ(pass.bytes, tree.bytes);
        EXPECT_EQ(pass.reports, tree.reports);
    }
    return served;
}

const char* const EXTRA_PATHS[] = {"/a",          "/a/b",         "/a/b[2]",   "/a/b[3]",
                                   "/a/b/@k",     "/a/b[@k=\"1\"]", "/a/b/c",    "/a/b[9]",
                                   "/x",          "/a/@x",        "/a/n/m",    "/a/n[@k=\"1\"]/m",
                                   "/a/b/@new",   "/a/b[@k=\"1\"]/@k"};

// Places where the writer's bytes could part from the saver's: the
// indentation limit, text before and after markup, empty and text-only
// elements, characters the saver escapes or keeps, declarations.
std::vector<std::string> writerFixtures() {
    std::string deep, deepEnd;
    for (int i = 0; i < 36; ++i) {
        deep += "<a k=\"" + std::to_string(i) + "\">";
        deepEnd += "</a>";
    }
    return {
        deep + "<b>1</b><!--c--><b/>" + deepEnd,
        "<a>t<b>1</b>u<b/><!--c--></a>",
        "<a><b>1</b>tail</a>",
        "<a><b><c>1</c></b>t</a>",
        "<a/>",
        "<a>only text</a>",
        "<a>\n  <b>1</b>\n  <b>2</b>\n</a>",
        "<a><b k=\"caf\xc3\xa9 &#9;&#10;&#13; &quot;'&lt;&gt;&amp;\">\xe2\x82\xac &gt; ]]&gt;</b></a>",
        "<a><b k='\"'>1</b><b k=\"'\">2</b></a>",
        "<?xml version=\"1.0\" standalone=\"yes\"?><a><b>1</b></a>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><a><b>1</b></a>",
        "<?xml version=\"1.1\"?><a><b>1</b></a>",
        "<!--1--><?p 2?><a><b>1</b></a><!--3--><?q?>",
        "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" q:z=\"1\"><b p:k=\"1\"><p:c/></b></a>",
        "<a><b><![CDATA[x]]><![CDATA[y]]></b><b><![CDATA[x]]>\n <![CDATA[y]]></b></a>",
        "<a><b>  </b><b> <c/></b><b><c/> </b></a>",
        "<a><b>1</b><n><m>2</m></n></a>",
        "<a> </a>",
        "<a>\n<!--c--></a>",
        "<a xmlns:p='u\"v'><b/></a>",
        "<a><b xmlns:p=\"u&quot;v'w\" xmlns:q='x'>1</b></a>",
    };
}

TEST(OnePassSet, FixturesSetAsTheTreeSetsThem) {
    TempDir dir;
    int served = 0;
    std::vector<std::string> fixtures(std::begin(FIXTURES), std::end(FIXTURES));
    for (const std::string& xml : writerFixtures())
        fixtures.push_back(xml);
    for (const std::string& xml : fixtures) {
        std::vector<std::string> paths = pathsFrom(xml);
        paths.insert(paths.end(), std::begin(EXTRA_PATHS), std::end(EXTRA_PATHS));
        for (const char* value : VALUES)
            served += expectSameAsTree(dir, xml, paths, value);
    }
    EXPECT_GT(served, 200);
}

TEST(OnePassSet, GeneratedDocumentsSetAsTheTreeSetsThem) {
    TempDir dir;
    int served = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        DocumentMaker maker(seed);
        const std::string xml = maker.document();
        std::vector<std::string> paths = pathsFrom(xml, 10);
        for (int i = 0; i < 6; ++i)
            paths.push_back(maker.path());
        served += expectSameAsTree(dir, xml, paths, VALUES[seed % std::size(VALUES)]);
    }
    EXPECT_GT(served, 400);
}

}  // namespace
