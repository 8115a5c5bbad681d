// The bytes a save writes: those of the library's own formatted save for
// every ordinary document, the subtree of an element with
// xml:space="preserve" as it was, and an XHTML document without anything the
// library's XHTML writer would add; the document itself never changes.
#include "serialise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include "parseoptions.h"
#include "run.h"
#include "store.h"
#include "xmlptr.h"

namespace {

const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

int appendTo(void* context, const char* data, int size) {
    static_cast<std::string*>(context)->append(data, size);
    return size;
}

XmlDocPtr parse(const std::string& xml) {
    return XmlDocPtr(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "mem", nullptr, PARSE_OPTIONS));
}

std::string libraryFileSave(xmlDoc* doc) {
    std::string bytes;
    xmlOutputBuffer* out =
        xmlOutputBufferCreateIO(appendTo, nullptr, &bytes, xmlFindCharEncodingHandler("UTF-8"));
    xmlSaveFormatFileTo(out, doc, "UTF-8", 1);
    return bytes;
}

std::string serialised(xmlDoc* doc) {
    std::string bytes;
    Sink sink;
    sink.memory = &bytes;
    EXPECT_TRUE(serialise(doc, sink));
    return bytes;
}

// Both settings of the saver's formatting depend on this process-wide
// default, which the store sets at start-up.
class Serialise : public ::testing::Test {
protected:
    void SetUp() override { xmlKeepBlanksDefault(0); }
};

TEST_F(Serialise, OrdinaryDocumentsGetTheLibrarysOwnBytes) {
    const char* documents[] = {
        "<r/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xe9</r>",
        "<r xmlns:p=\"urn:p\"><p:a k=\"x y\" p:q=\"&lt;&amp;&quot;\">t</p:a><b/><c></c></r>",
        "<!DOCTYPE r [<!ENTITY e \"ent\"><!ATTLIST a k CDATA \"d\">]>\n"
        "<!-- top --><r><a>&e;</a><?pi data?><![CDATA[ <x> ]]><b> mixed <i>in</i> text </b></r>",
        "<!DOCTYPE r SYSTEM \"r.dtd\"><r><a><b><c>deep</c></b></a><sp>   </sp></r>",
        "<r><a xml:space=\"default\"><b/></a><c xml:lang=\"en\">x</c></r>",
        "<html><head><title>no document type, no XHTML</title></head><body><p/></body></html>",
    };
    for (const char* xml : documents) {
        SCOPED_TRACE(xml);
        XmlDocPtr doc = parse(xml);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(serialised(doc.get()), libraryFileSave(doc.get()));
    }
}

// Within such an element nothing is indented, however deep; outside it the
// usual indentation goes on. Its values and the document stay as they were.
TEST_F(Serialise, WhiteSpaceDeclaredSignificantIsKept) {
    const struct {
        const char* xml;
        const char* saved;
    } cases[] = {
        {"<r><v xml:space=\"preserve\"><a>1</a> <b>2</b></v><w/></r>",
         "<r>\n  <v xml:space=\"preserve\"><a>1</a> <b>2</b></v>\n  <w/>\n</r>\n"},
        {"<r><v xml:space=\"preserve\"><a><c>1</c></a><b>2</b></v><w><x/></w></r>",
         "<r>\n  <v xml:space=\"preserve\"><a><c>1</c></a><b>2</b></v>\n  <w>\n    <x/>\n  "
         "</w>\n</r>\n"},
        {"<r xml:space=\"preserve\"><a><b/></a><c><!-- c --></c></r>",
         "<r xml:space=\"preserve\"><a><b/></a><c><!-- c --></c></r>\n"},
        {"<r><s xml:space=\"preserve\">\n  <k><m/></k>\n</s><e xml:space=\"preserve\"/></r>",
         "<r>\n  <s xml:space=\"preserve\">\n  <k><m/></k>\n</s>\n  <e xml:space=\"preserve\"/>\n"
         "</r>\n"},
        // A nested "default" cannot bring indentation back inside: adding
        // white space there would still change the outer element's value.
        {"<r xml:space=\"preserve\"><a xml:space=\"default\"><b><c/></b></a></r>",
         "<r xml:space=\"preserve\"><a xml:space=\"default\"><b><c/></b></a></r>\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XMLLoader store = storeFrom(c.xml, dir.file("doc.xml"));
        std::vector<std::string> before, after;
        ASSERT_TRUE(store.getVector("//node()", before, 0));
        ASSERT_TRUE(store.saveFile());
        EXPECT_EQ(readWhole(dir.file("doc.xml")), DECLARATION + c.saved);
        ASSERT_TRUE(store.getVector("//node()", after, 0));
        EXPECT_EQ(after, before);
        EXPECT_EQ(store, storeFrom(c.xml));
        XMLLoader reloaded(dir.file("doc.xml"));
        ASSERT_TRUE(reloaded.loadFile(false));
        after.clear();
        ASSERT_TRUE(reloaded.getVector("//node()", after, 0));
        EXPECT_EQ(after, before) << "the saved file reads back with the same values";
    }
}

// The library's XHTML writer would add a Content-Type meta element, lang
// beside xml:lang, id beside name, a namespace declaration on the root, and
// write empty elements as "<br />" or "<p></p>": none of that is asked for.
TEST_F(Serialise, XhtmlDocumentsGainNothing) {
    const std::string doctype =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";
    const std::string xml =
        doctype +
        "<html><head><meta http-equiv=\"Refresh\" content=\"5\"/><title>T</title>"
        "</head><body xml:lang=\"en\"><a name=\"n\">x</a><br/><p></p></body>"
        "</html>";
    TempDir dir;
    XMLLoader store = storeFrom(xml, dir.file("page.xhtml"));
    ASSERT_TRUE(store.saveFile());
    EXPECT_EQ(readWhole(dir.file("page.xhtml")),
              DECLARATION + doctype +
                  "<html>\n  <head>\n    <meta http-equiv=\"Refresh\" content=\"5\"/>\n"
                  "    <title>T</title>\n  </head>\n  <body xml:lang=\"en\">\n"
                  "    <a name=\"n\">x</a>\n    <br/>\n    <p/>\n  </body>\n</html>\n");
    std::vector<std::string> metas;
    XMLLoader reloaded(dir.file("page.xhtml"));
    ASSERT_TRUE(reloaded.loadFile(false));
    ASSERT_TRUE(reloaded.getVector("//meta/@http-equiv", metas, 0));
    EXPECT_EQ(metas, std::vector<std::string>{"Refresh"});
}

}  // namespace
