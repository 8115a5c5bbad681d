// The read-back check of a save: it accepts exactly what a load accepts,
// from memory and from a descriptor at any offset, says why it refuses, and
// prints nothing; and it refuses the values the serialiser cannot write.
#include "readback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <libxml/parser.h>

#include "capture.h"
#include "documents.h"
#include "parseoptions.h"
#include "run.h"
#include "serialise.h"
#include "xmlptr.h"

namespace {

const std::string NOT_READ_BACK = "the saved document would not read back: ";

// Whether a load of the bytes from a file, as the store loads, succeeds.
bool loads(const std::string& bytes) {
    TempDir dir;
    writeWhole(dir.file("doc.xml"), bytes);
    const int fd = open(dir.file("doc.xml").c_str(), O_RDONLY | O_CLOEXEC);
    XmlDocPtr doc;
    // The library reports an over-long text node even when asked not to.
    captureFd(2, [&] {
        doc.reset(xmlReadFd(fd, "doc.xml", nullptr,
                            PARSE_OPTIONS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    });
    close(fd);
    return doc != nullptr;
}

struct Case {
    const char* name;
    std::string bytes;
    bool readsBack;
};

const Case CASES[] = {
    {"plain document", "<?xml version=\"1.0\"?>\n<r>\n  <a k=\"v\">1</a>\n</r>\n", true},
    {"declared entities in text and attribute",
     "<!DOCTYPE r [<!ENTITY e \"x\"><!ATTLIST r d CDATA \"1\">]>\n<r a=\"&e;\">&e;</r>\n", true},
    {"undeclared entity", "<r>&e;</r>\n", false},
    {"markup in an attribute default", "<!DOCTYPE r [<!ATTLIST r d CDATA \"x<y\">]>\n<r/>\n",
     false},
    {"raw < in an attribute", "<r xmlns:p=\"urn:a<b\"/>\n", false},
    {"no root element", "<?xml version=\"1.0\"?>\n", false},
    {"two root elements", "<r/><r/>\n", false},
    {"unbound prefix (a namespace error a load accepts)", "<p:r/>\n", true},
    {"deepest nesting a load takes", nested(257), true},
    {"one level deeper", nested(258), false},
    {"text beyond the root", "<r/>x\n", false},
    {"longest text node a load takes", "<r>" + std::string(10000000, 't') + "</r>", true},
    {"one byte longer", "<r>" + std::string(10000001, 't') + "</r>", false},
};

TEST(ReadBack, AcceptsFromMemoryWhatALoadAccepts) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loads(c.bytes), c.readsBack) << "the table disagrees with the load";
        std::string reason;
        bool result = true;
        const std::string err = captureFd(2, [&] { result = readsBack(c.bytes, reason); });
        EXPECT_EQ(result, c.readsBack);
        EXPECT_EQ(err, "");
        if (c.readsBack) continue;
        EXPECT_EQ(reason.rfind(NOT_READ_BACK, 0), 0u) << reason;
        EXPECT_GT(reason.size(), NOT_READ_BACK.size());
    }
}

// The descriptor is read from its start with pread, whatever its offset,
// which it keeps.
TEST(ReadBack, AcceptsFromADescriptorAtAnyOffset) {
    TempDir dir;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        writeWhole(dir.file("saved.xml"), c.bytes);
        const int fd = open(dir.file("saved.xml").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const off_t end = lseek(fd, 0, SEEK_END);
        std::string reason;
        bool result = true;
        const std::string err = captureFd(2, [&] { result = readsBack(fd, reason); });
        EXPECT_EQ(result, c.readsBack) << reason;
        EXPECT_EQ(err, "");
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), end);
        close(fd);
    }
}

// Beside a writer: the same verdicts and reasons whatever the pieces the
// bytes come in (one byte, a few, more than the queue holds at once), with
// nothing printed; and a parse abandoned halfway, or one that stopped early
// while the writer keeps feeding, neither hangs nor leaks.
TEST(ReadBack, BesideAWriterGivesTheSameVerdicts) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::string expected;
        readsBack(c.bytes, expected);
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
            // Small pieces of a large document would only cost time.
            if (piece < 65536 && c.bytes.size() > piece * 10000) continue;
            std::string reason;
            bool result = true;
            const std::string err = captureFd(2, [&] {
                ReadBackBeside beside;
                ASSERT_TRUE(beside.running());
                for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                    beside.feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
                result = beside.finish(reason);
            });
            EXPECT_EQ(result, c.readsBack) << "pieces of " << piece;
            EXPECT_EQ(reason, expected);
            EXPECT_EQ(err, "");
        }
    }
    const std::string large = largeDocument(20000, "");
    ReadBackBeside abandoned;
    abandoned.feed(large.data(), large.size() / 2);
    ReadBackBeside stopped;
    for (int i = 0; i < 100; ++i)
        stopped.feed("<r/><r/>", 8);
    std::string reason;
    EXPECT_FALSE(stopped.finish(reason));
}

TEST(ReadBack, AReadErrorIsTheReason) {
    TempDir dir;
    const int fd = open(dir.file("saved.xml").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "<r/>", 4), 4);
    std::string reason;
    EXPECT_FALSE(readsBack(fd, reason));
    EXPECT_EQ(reason, "cannot read the saved document back: " + std::string(std::strerror(EBADF)));
    close(fd);
}

// What the serialiser writes unescaped: namespace names and attribute
// defaults with "<", "&", tab, line feed or carriage return. Everything
// else, quotes included, it writes faithfully.
TEST(ReadBack, RefusesWhatTheSerialiserCannotWrite) {
    const struct {
        const char* xml;
        const char* reason;
    } cases[] = {
        {"<r xmlns:p=\"a&lt;b\"/>",
         "the namespace name \"a<b\" cannot be saved as it is: it holds a markup or line-break "
         "character"},
        {"<r><s><t xmlns=\"a&amp;b\"/></s><u/></r>",
         "the namespace name \"a&#38;b\" cannot be saved as it is: it holds a markup or line-break "
         "character"},
        {"<r xmlns:p=\"a&#9;b\"/>",
         "the namespace name \"a\\tb\" cannot be saved as it is: it holds a markup or line-break "
         "character"},
        {"<!DOCTYPE r [<!ATTLIST r d CDATA \"a&#10;b\">]><r/>",
         "the default value \"a\\nb\" of attribute d cannot be saved as it is: it holds a markup "
         "or line-break character"},
        {"<!DOCTYPE r [<!ATTLIST r d CDATA #FIXED \"a&#38;#13;b\">]><r/>",
         "the default value \"a&#38;#13;b\" of attribute d cannot be saved as it is: it holds a "
         "markup or line-break character"},
        {"<r xmlns:p='a\"b' xmlns=\"urn:x>y\"><s xmlns:q=\"urn:q\"/></r>", ""},
        {"<!DOCTYPE r [<!ATTLIST r d CDATA 'a\"b&gt;c'>]><r/>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocPtr doc(xmlReadMemory(c.xml, static_cast<int>(std::strlen(c.xml)), "mem", nullptr,
                                    PARSE_OPTIONS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        ASSERT_NE(doc, nullptr);
        std::string reason;
        EXPECT_EQ(serialisable(doc.get(), reason), *c.reason == '\0');
        EXPECT_EQ(reason, c.reason);
    }
}

// A text of only white space that the set engine put between other nodes:
// the verdict agrees with what a save and a load really do to it.
TEST(ReadBack, RefusesWhiteSpaceTheNextLoadWouldDrop) {
    const struct {
        const char* xml;
        bool kept;
    } cases[] = {
        {"<r><a/>x<b/></r>", false},
        {"<r><a/>x</r>", false},
        {"<r>x<a/></r>", false},
        {"<r>x</r>", true},
        {"<r xml:space=\"preserve\"><a/>x<b/></r>", true},
        {"<!DOCTYPE r [<!ELEMENT r (#PCDATA|a|b)*>]><r><a/>x<b/></r>", true},
        {"<!DOCTYPE r [<!ELEMENT r (a,b)>]><r>x</r>", false},
        {"<!DOCTYPE r [<!ENTITY e \"E\">]><r><a/>x&e;</r>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocPtr doc(xmlReadMemory(c.xml, static_cast<int>(std::strlen(c.xml)), "mem", nullptr,
                                    PARSE_OPTIONS));
        ASSERT_NE(doc, nullptr);
        xmlNode* text = xmlDocGetRootElement(doc.get())->children;
        while (text && !xmlNodeIsText(text))
            text = text->next;
        ASSERT_NE(text, nullptr);
        xmlNodeSetContent(text, BAD_CAST " \n ");

        std::string bytes;
        Sink sink;
        sink.memory = &bytes;
        ASSERT_TRUE(serialise(doc.get(), sink));
        XmlDocPtr again(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "mem", nullptr,
                                      PARSE_OPTIONS));
        ASSERT_NE(again, nullptr);
        XmlCharPtr before(xmlNodeGetContent(xmlDocGetRootElement(doc.get())));
        XmlCharPtr after(xmlNodeGetContent(xmlDocGetRootElement(again.get())));
        ASSERT_EQ(xmlStrEqual(before.get(), after.get()) == 1, c.kept) << bytes;

        std::string reason;
        EXPECT_EQ(serialisable(doc.get(), reason), c.kept);
        if (c.kept) continue;
        EXPECT_EQ(reason,
                  "a text of only white space beside other nodes of r would be dropped by the "
                  "next load");
    }
}

}  // namespace
