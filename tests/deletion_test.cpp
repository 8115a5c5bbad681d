// Path deletion: what goes, what the result says, and node-sets that hold a
// node together with its descendants, the document node or namespace nodes.
#include <gtest/gtest.h>

#include "store.h"

namespace {

const char* const DOC =
    "<config xmlns:p=\"urn:p\"><a id=\"1\" k=\"v\"><b>x</b></a><i/><i/><i/></config>";

TEST(Deletion, ResultsAndRemainingDocument) {
    struct Case {
        const char* path;
        bool result;
        const char* after;
    } cases[] = {
        {"/config/a", true, "<config xmlns:p=\"urn:p\"><i/><i/><i/></config>"},
        {"/config/a/@id", true,
         "<config xmlns:p=\"urn:p\"><a k=\"v\"><b>x</b></a><i/><i/><i/></config>"},
        {"/config/a/b/text()", true,
         "<config xmlns:p=\"urn:p\"><a id=\"1\" k=\"v\"><b/></a><i/><i/><i/></config>"},
        {"/config/i", false, "<config xmlns:p=\"urn:p\"><a id=\"1\" k=\"v\"><b>x</b></a></config>"},
        {"/config/none", false, DOC},
        {"count(/config/i)", false, DOC},
        {"/config/[", false, DOC},
        // Nested selections: descendants go with their ancestors.
        {"/config/a | /config/a/b", false, "<config xmlns:p=\"urn:p\"><i/><i/><i/></config>"},
        // The document node and the root element stay: no load takes a
        // document without a root element. What lies below the root goes.
        {"/config", false, DOC},
        {"/*", false, DOC},
        {"//*", false, "<config xmlns:p=\"urn:p\"/>"},
        {"//node()", false, "<config xmlns:p=\"urn:p\"/>"},
        {"/", false, DOC},
        {"/ | /config/i[1]", false,
         "<config xmlns:p=\"urn:p\"><a id=\"1\" k=\"v\"><b>x</b></a><i/><i/></config>"},
        // Namespace nodes belong to the result, not the tree; their entries
        // point back to their elements, which may go in the same call.
        {"//namespace::*", false, DOC},
        {"//* | //namespace::*", false, "<config xmlns:p=\"urn:p\"/>"},
        {"/config/a/namespace::* | /config/a", false,
         "<config xmlns:p=\"urn:p\"><i/><i/><i/></config>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        XMLLoader store = storeFrom(DOC);
        EXPECT_EQ(store.deletePath(c.path), c.result);
        EXPECT_EQ(store, storeFrom(c.after));
    }
}

TEST(Deletion, DocumentStaysUsableAfterDeletingEverything) {
    XMLLoader store = storeFrom(DOC);
    store.deletePath("//node()");
    ASSERT_TRUE(store.setOrCreateVector("/config/a", std::vector<std::string>{"v"}));
    EXPECT_EQ(store, storeFrom("<config xmlns:p=\"urn:p\"><a>v</a></config>"));
}

}  // namespace
