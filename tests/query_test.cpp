// Node query: the value each kind of node gives, limits, and how the two
// layers treat the output vector.
#include <gtest/gtest.h>

#include "capture.h"
#include "store.h"
#include "xmlloaderimpl.h"

namespace {

// Root r holds a text-only a, a mixed b with a nested c, an empty e, an attribute on n, five i
// elements and a trailing comment; each case below selects some of these.
const char* const DOC =
    "<r><a>1</a><b>2<c>3</c></b><e/><n x=\"7\"/><i>1</i><i>2</i><i>3</i>"
    "<i>4</i><i>5</i><!--note--></r>";

using Values = std::vector<std::string>;

TEST(Query, ValuesOfEachKindOfNode) {
    struct Case {
        const char* expression;
        Values values;
    } cases[] = {
        {"/r/a", {"1"}},
        {"/r/b", {"2 3"}},
        {"/r/b/text()", {"2"}},
        {"/r/n/@x", {"7"}},
        {"/r/e", {""}},
        {"/r/comment()", {""}},
        {"/r/i", {"1", "2", "3", "4", "5"}},
        {"/r/a | /r/b/c", {"1", "3"}},
        {"/r/missing", {}},
        {"count(/r/i)", {}},
        {"string(/r/a)", {}},
        {"1 = 1", {}},
    };
    XMLLoader store = storeFrom(DOC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // The vector is seeded with "stale" to show that getVector replaces its contents;
        // expressions that give a number, string or boolean rather than nodes still return true
        // but leave it empty.
        Values values{"stale"};
        EXPECT_TRUE(store.getVector(c.expression, values, 0));
        EXPECT_EQ(values, c.values);
    }
}

TEST(Query, RootJoinsChildrenWithOneSpace) {
    XMLLoader store = storeFrom("<r><a>1</a><b>2<c>3</c></b></r>");
    Values values;
    ASSERT_TRUE(store.getVector("/r", values, 0));
    // Only the queried element's direct children are joined by a space, and each child gives its
    // descendants' text run together, so b gives "23" here while "/r/b" gives "2 3".
    EXPECT_EQ(values, Values{"1 23"});
}

TEST(Query, MaximumCountTakesTheFirstNodes) {
    XMLLoader store = storeFrom(DOC);
    // A maximum of 0 means no limit, and a maximum above the five matches, such as 9, still gives
    // five.
    struct Case {
        unsigned int maximum;
        std::size_t size;
    } cases[] = {{0, 5}, {1, 1}, {2, 2}, {5, 5}, {9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        Values values;
        ASSERT_TRUE(store.getVector("/r/i", values, c.maximum));
        ASSERT_EQ(values.size(), c.size);
        for (std::size_t i = 0; i < c.size; ++i)
            EXPECT_EQ(values[i], std::to_string(i + 1));
    }
}

TEST(Query, RejectedExpressionGivesFalseAndNoValues) {
    XMLLoader store = storeFrom(DOC);
    TraceLevel levels(LOG_ERR);
    // Two old entries show that a failed evaluation also empties the vector.
    Values values{"old", "older"};
    bool ok = true;
    std::string out = captureStdout([&] { ok = store.getVector("/r/[", values, 0); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(logLines(out), Values{"   ERR| Failed to evaluate expression /r/["});
}

TEST(Query, ImplementationAppends) {
    XMLLoaderImpl impl;
    // 23 is the byte length of the literal.
    impl.adoptDocument(xmlReadMemory("<r><i>1</i><i>2</i></r>", 23, nullptr, nullptr, 0));
    // This layer appends after the existing entry instead of replacing it.
    std::vector<XString> values{XString("kept")};
    ASSERT_TRUE(impl.getVector(XString("/r/i"), values, 0));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], XString("kept"));
    EXPECT_EQ(values[1], XString("1"));
    EXPECT_EQ(values[2], XString("2"));
}

TEST(Query, NamespaceNodesGiveTheirName) {
    XMLLoader store = storeFrom("<r xmlns:p=\"urn:p\"/>");
    Values values;
    // The value is the namespace name "urn:p", not the prefix.
    ASSERT_TRUE(store.getVector("/r/namespace::p", values, 0));
    EXPECT_EQ(values, Values{"urn:p"});
}

// An entity reference is a child of its own, so it is joined to the text
// before it by one space like any other child.
TEST(Query, EntityReferencesReadAsTheirText) {
    XMLLoader store = storeFrom("<!DOCTYPE r [<!ENTITY e \"ee\">]><r>a&amp;b &e;</r>");
    Values values;
    ASSERT_TRUE(store.getVector("/r", values, 0));
    // &amp; becomes part of the text "a&b", and &e; stays a child of its own, so the space before
    // it plus the joining space give two spaces.
    EXPECT_EQ(values, Values{"a&b  ee"});
}

}  // namespace
