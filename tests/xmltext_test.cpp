// What the tree may hold: names, text and raw text that a saved file reads
// back as they were made.
#include <gtest/gtest.h>

#include <string>

#include "xmltext.h"

namespace {

// A prefix is allowed: the document says which namespace it stands for.
TEST(XmlText, NamesAreXmlNamesWithAtMostOnePrefix) {
    // Each case gives the expected answer for both checks, so one name exercises the element rule
    // and the attribute rule side by side; the xmlns rows are the ones where the two answers
    // differ.
    struct Case {
        std::string name;
        bool element;
        bool attribute;
    };
    const Case cases[] = {
        {"item", true, true},
        {"caf\xc3\xa9", true, true},
        {"my.prop", true, true},
        {"ns:a", true, true},
        {"xml:lang", true, true},
        {"a:b:c", false, false},
        {":a", false, false},
        {"xmlns", true, false},
        {"xmlns:p", true, false},
        {"1a", false, false},
        {"a b", false, false},
        {"", false, false},
        {"item[2]", false, false},
        {"caf\xe9", false, false},
        {std::string(50000, 'n'), true, true},
        {std::string(50001, 'n'), false, false},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters label a failure, which keeps the 50000- and 50001-character
        // rows readable in test output.
        SCOPED_TRACE(c.name.substr(0, 20));
        EXPECT_EQ(isXmlName(XString(c.name)), c.element);
        EXPECT_EQ(isAttributeName(XString(c.name)), c.attribute);
    }
}

// The empty string is expected to count as valid text, while the row with a \x01 byte between
// letters is expected to fail.
TEST(XmlText, TextIsXmlCharactersInUtf8) {
    struct Case {
        std::string text;
        bool holds;
    };
    const Case cases[] = {
        {"AT&T <x>", true},
        {"tab\tline\nreturn\r", true},
        {"caf\xc3\xa9", true},
        {"", true},
        {"a\x01"
         "b",
         false},
        {"caf\xe9", false},
        {"\xc0\xaf", false},
        {"\xef\xbf\xbe", false},
        {"\xed\xa0\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isXmlText(XString(c.text)), c.holds);
    }
}

// Each false row holds a sequence that would end or break that node kind, such as "--" or a
// trailing "-" in a comment, "?>" in a processing instruction and "]]>" in CDATA.
TEST(XmlText, RawTextKeepsItsNodeWhole) {
    struct Case {
        xmlElementType type;
        const char* text;
        bool carries;
    };
    const Case cases[] = {
        {XML_COMMENT_NODE, "a - b", true},
        {XML_COMMENT_NODE, "a--b", false},
        {XML_COMMENT_NODE, "ends-", false},
        {XML_PI_NODE, "x ? >", true},
        {XML_PI_NODE, "x?>", false},
        {XML_CDATA_SECTION_NODE, "]] >", true},
        {XML_CDATA_SECTION_NODE, "a]]>b", false},
        {XML_TEXT_NODE, "--?>]]>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The node type is passed along with the text, so the same characters can pass for one
        // type and fail for another, as the text-node row shows.
        EXPECT_EQ(canCarryRawText(c.type, XString(c.text)), c.carries);
    }
}

}  // namespace
