// The set engine's edit journal: edits made in a scope are undone exactly,
// whatever their mix and order, or kept on success; nested scopes leave the
// decision to the outermost; without a scope edits are final at once.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <functional>
#include <string>

#include "treeedits.h"
#include "xmlloaderimpl.h"

namespace {

// Children of r by index: 0 text t1, 1 a, 2 text t2, 3 b, 4 comment, 5 processing instruction, 6
// e. b carries three plain attributes and an xml:id, which libxml2 enters into the document's ID
// table.
const char* const DOC =
    "<r>t1<a k=\"v\"><i/></a>t2<b x=\"1\" y=\"2\" z=\"3\" xml:id=\"id1\">in</b><!--c--><?p d?>"
    "<e/></r>";

std::string dump(xmlDoc* doc) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    // owner frees the buffer that xmlDocDumpMemory allocated, and only after the returned string
    // has copied it.
    XmlCharPtr owner(text);
    return std::string(reinterpret_cast<const char*>(text), size);
}

XmlDocPtr parse(const char* xml) {
    // XML_PARSE_NOBLANKS drops whitespace-only text, so the indexes given to child count only the
    // nodes written in the source.
    return XmlDocPtr(xmlReadMemory(xml, static_cast<int>(std::string(xml).size()), nullptr, nullptr,
                                   XML_PARSE_NOBLANKS));
}

xmlNode* child(xmlNode* parent, int index) {
    xmlNode* node = parent->children;
    // There is no end check: index must be less than the number of children.
    while (index-- > 0)
        node = node->next;
    return node;
}

xmlNode* attribute(xmlNode* element, const char* name) {
    // xmlHasProp matches the attribute name without its prefix, so xml:id is found as id. The cast
    // lets attributes go to TreeEdits like other nodes, and null means the attribute is absent.
    return reinterpret_cast<xmlNode*>(xmlHasProp(element, BAD_CAST name));
}

// Edits of every kind, touching first, middle and last positions, text
// nodes between which a library insertion would merge, and nodes that
// earlier edits made or moved.
void editEverything(TreeEdits& edits, xmlDoc* doc) {
    xmlNode* r = xmlDocGetRootElement(doc);
    xmlNode* a = child(r, 1);
    xmlNode* b = child(r, 3);
    edits.remove(a);
    edits.remove(attribute(b, "y"));
    edits.remove(attribute(b, "x"));
    EXPECT_TRUE(edits.setText(attribute(b, "z"), XString("&amp; new")));
    EXPECT_TRUE(edits.setText(attribute(b, "id"), XString("id2")));
    EXPECT_TRUE(edits.setText(b, XString("<changed>")));
    EXPECT_TRUE(edits.setText(child(r, 0), XString("t&1")));
    // With a removed, every later child has moved down one, so index 3 is now the comment and 4
    // the processing instruction; t1 and t2 are now neighbours.
    EXPECT_TRUE(edits.setText(child(r, 3), XString("note")));
    EXPECT_TRUE(edits.setText(child(r, 4), XString("data")));
    xmlNode* made = edits.addElement(r, XString("n"), XString("x"));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(edits.addAttribute(made, XString("q"), XString("1")), nullptr);
    ASSERT_NE(edits.addAttribute(b, XString("xml:lang"), XString("en")), nullptr);
    // b already has z, so a second z is refused with null.
    EXPECT_EQ(edits.addAttribute(b, XString("z"), XString("twice")), nullptr);
    edits.remove(made);
    edits.remove(child(r, 0));
    edits.remove(r->last);
    // Setting r's text replaces everything still inside it, which is why the dump after
    // editEverything is <r>all gone</r>.
    EXPECT_TRUE(edits.setText(r, XString("all gone")));
}

TEST(TreeEdits, FailedScopeRestoresTheTreeExactly) {
    XmlDocPtr doc = parse(DOC);
    const std::string before = dump(doc.get());
    TreeEdits edits;
    edits.open();
    editEverything(edits, doc.get());
    EXPECT_EQ(dump(doc.get()), "<?xml version=\"1.0\"?>\n<r>all gone</r>\n");
    // close(false) undoes the scope and returns false; the dump must then match the original byte
    // for byte.
    EXPECT_FALSE(edits.close(false));
    EXPECT_EQ(dump(doc.get()), before);
    // The ID table knows the restored value again.
    xmlAttr* id = xmlGetID(doc.get(), BAD_CAST "id1");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->parent, child(xmlDocGetRootElement(doc.get()), 3));
    // id2 was only ever set inside the undone scope, so the ID table must no longer hold it.
    EXPECT_EQ(xmlGetID(doc.get(), BAD_CAST "id2"), nullptr);
}

TEST(TreeEdits, OnlyTheOutermostScopeDecides) {
    struct Case {
        const char* name;
        std::function<void(TreeEdits&)> closeScopes;
        bool kept;
    } cases[] = {
        {"inner failure, outer success",
         [](TreeEdits& e) {
             e.close(false);
             e.close(true);
         },
         true},
        {"inner success, outer failure",
         [](TreeEdits& e) {
             e.close(true);
             e.close(false);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocPtr doc = parse(DOC);
        const std::string before = dump(doc.get());
        TreeEdits edits;
        edits.open();
        // Two nested scopes: the inner close only ends the inner scope, and the flag given to the
        // outer close alone keeps or undoes all the edits.
        edits.open();
        editEverything(edits, doc.get());
        const std::string after = dump(doc.get());
        c.closeScopes(edits);
        EXPECT_EQ(dump(doc.get()), c.kept ? after : before);
    }
}

// The set engine reuses an evaluation only while the count is unchanged:
// every kind of edit, and an undo, must move it on.
TEST(TreeEdits, EveryEditAndAnUndoGrowTheChangeCount) {
    XmlDocPtr doc = parse("<r><a k=\"v\">t</a></r>");
    xmlNode* r = xmlDocGetRootElement(doc.get());
    xmlNode* a = child(r, 0);
    TreeEdits edits;
    edits.open();
    // The steps run in order inside one open scope, so the undo rolls back the four edits before
    // it, and the final dump must equal the untouched document.
    const struct {
        const char* name;
        std::function<void()> edit;
    } steps[] = {
        {"addElement", [&] { edits.addElement(r, XString("n"), XString("x")); }},
        {"addAttribute", [&] { edits.addAttribute(a, XString("q"), XString("1")); }},
        {"setText", [&] { edits.setText(a, XString("u")); }},
        {"remove", [&] { edits.remove(attribute(a, "k")); }},
        {"undo", [&] { edits.close(false); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const unsigned long before = edits.changeCount();
        step.edit();
        EXPECT_GT(edits.changeCount(), before);
    }
    EXPECT_EQ(dump(doc.get()), dump(parse("<r><a k=\"v\">t</a></r>").get()));
}

TEST(TreeEdits, WithoutAScopeEditsAreFinal) {
    XmlDocPtr doc = parse(DOC);
    TreeEdits edits;
    // With no scope open, each edit is applied at once; the later open and close(false) find no
    // edits of their own to undo.
    editEverything(edits, doc.get());
    EXPECT_EQ(dump(doc.get()), "<?xml version=\"1.0\"?>\n<r>all gone</r>\n");
    edits.open();
    edits.close(false);
    EXPECT_EQ(dump(doc.get()), "<?xml version=\"1.0\"?>\n<r>all gone</r>\n");
}

TEST(TreeEdits, TextTheNodeCannotCarryChangesNothing) {
    XmlDocPtr doc = parse("<r><!--c--><?p d?><![CDATA[x]]></r>");
    const std::string before = dump(doc.get());
    xmlNode* r = xmlDocGetRootElement(doc.get());
    TreeEdits edits;
    edits.open();
    // XML forbids -- inside a comment, a comment ending in -, ?> inside a processing instruction
    // and ]]> inside CDATA, and the document node holds no text of its own; each refusal must
    // leave the node as it was.
    EXPECT_FALSE(edits.setText(child(r, 0), XString("a--b")));
    EXPECT_FALSE(edits.setText(child(r, 0), XString("a-")));
    EXPECT_FALSE(edits.setText(child(r, 1), XString("?>")));
    EXPECT_FALSE(edits.setText(child(r, 2), XString("]]>")));
    EXPECT_FALSE(edits.setText(reinterpret_cast<xmlNode*>(doc.get()), XString("x")));
    // A scope whose edits were all refused still closes with success, and the dump is unchanged.
    EXPECT_TRUE(edits.close(true));
    EXPECT_EQ(dump(doc.get()), before);
}

// The node a plain XPath expression selects, for tests that need no
// namespace in their paths.
xmlNode* selected(xmlDoc* doc, const char* expression) {
    XmlContextPtr context(xmlXPathNewContext(doc));
    XmlObjectPtr result(xmlXPathEvalExpression(BAD_CAST expression, context.get()));
    // Only the first selected node is used; an expression that selects nothing gives null.
    return nodeCount(result.get()) > 0 ? result->nodesetval->nodeTab[0] : nullptr;
}

// New nodes take the namespace their prefix names, through a declaration
// in scope where there is one; the document, saved and read again, holds
// them in the namespaces they were made in. Each edit is then undone.
TEST(TreeEdits, NewNodesTakeTheNamespaceTheirPrefixNames) {
    // The prefix _ asks for the default namespace in scope, unless the document binds _ itself. An
    // unprefixed attribute is in no namespace, so for an attribute the default namespace is
    // declared again under the prefix _.
    struct Case {
        const char* name;
        const char* xml;
        const char* parent;
        bool attribute;
        const char* node;
        const char* expected;  // the root element afterwards; null: refused
    } cases[] = {
        {"unprefixed under a prefixed parent", "<x:c xmlns:x=\"urn:x\"/>", "/*", false, "b",
         "<x:c xmlns:x=\"urn:x\"><b>v</b></x:c>"},
        {"default namespace in scope", "<p xmlns=\"urn:p\"/>", "/*", false, "_:q",
         "<p xmlns=\"urn:p\"><q>v</q></p>"},
        {"prefix in scope", "<x:c xmlns:x=\"urn:x\"/>", "/*", false, "x:b",
         "<x:c xmlns:x=\"urn:x\"><x:b>v</x:b></x:c>"},
        {"in scope as the default namespace", "<r xmlns:p=\"urn:p\"><s xmlns=\"urn:p\"/></r>",
         "/*/*", false, "p:t", "<r xmlns:p=\"urn:p\"><s xmlns=\"urn:p\"><t>v</t></s></r>"},
        {"in scope with another prefix", "<r xmlns:p=\"urn:p\"><s xmlns:q=\"urn:p\"/></r>", "/r/s",
         false, "p:t", "<r xmlns:p=\"urn:p\"><s xmlns:q=\"urn:p\"><q:t>v</q:t></s></r>"},
        {"no default namespace for _", "<a><b/></a>", "/a", false, "_:t", nullptr},
        {"declared on the new element", "<a><b xmlns:p=\"urn:1\"/><c/></a>", "/a/c", false, "p:x",
         "<a><b xmlns:p=\"urn:1\"/><c><p:x xmlns:p=\"urn:1\">v</p:x></c></a>"},
        {"default declared on the new element", "<d><s xmlns=\"urn:s\"/><o/></d>", "/d/o", false,
         "_:t", "<d><s xmlns=\"urn:s\"/><o><t xmlns=\"urn:s\">v</t></o></d>"},
        {"the document's own _", "<r xmlns=\"urn:d\" xmlns:_=\"urn:u\"/>", "/*", false, "_:i",
         "<r xmlns=\"urn:d\" xmlns:_=\"urn:u\"><_:i>v</_:i></r>"},
        {"unbound prefix", "<a/>", "/a", false, "q:x", nullptr},
        {"attribute, prefix in scope", "<p xmlns=\"urn:p\" xmlns:xsi=\"urn:i\"/>", "/*", true,
         "xsi:nil", "<p xmlns=\"urn:p\" xmlns:xsi=\"urn:i\" xsi:nil=\"v\"/>"},
        {"attribute, prefix declared on the element", "<a><b xmlns:p=\"urn:1\"/><c/></a>", "/a/c",
         true, "p:k", "<a><b xmlns:p=\"urn:1\"/><c xmlns:p=\"urn:1\" p:k=\"v\"/></a>"},
        {"attribute, default namespace needs a prefix", "<r xmlns=\"urn:a\"/>", "/*", true, "_:k",
         "<r xmlns=\"urn:a\" xmlns:_=\"urn:a\" _:k=\"v\"/>"},
        {"attribute without prefix", "<r xmlns=\"urn:a\"/>", "/*", true, "k",
         "<r xmlns=\"urn:a\" k=\"v\"/>"},
        {"attribute, prefix taken on the element",
         "<a><b xmlns:p=\"urn:1\"/><c xmlns:p=\"urn:2\"/></a>", "/a/c", true, "p:k", nullptr},
        {"attribute, unbound prefix", "<a/>", "/a", true, "q:k", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocPtr doc = parse(c.xml);
        const std::string before = dump(doc.get());
        xmlNode* parent = selected(doc.get(), c.parent);
        // ASSERT returns from the test body, so a failure here also skips the remaining cases.
        ASSERT_NE(parent, nullptr);
        TreeEdits edits;
        edits.open();
        xmlNode* made = c.attribute ? edits.addAttribute(parent, XString(c.node), XString("v"))
                                    : edits.addElement(parent, XString(c.node), XString("v"));
        if (!c.expected) {
            EXPECT_EQ(made, nullptr);
        } else {
            ASSERT_NE(made, nullptr);
            const std::string after = dump(doc.get());
            // The exact dump, XML declaration line included, shows where a namespace declaration
            // was added: on the new node, or nowhere new.
            EXPECT_EQ(after, std::string("<?xml version=\"1.0\"?>\n") + c.expected + "\n");
            // What the file holds is what was made: read back, the node is
            // in the namespace it was made in.
            XmlDocPtr reread = parse(after.c_str());
            const xmlNode* found =
                selected(reread.get(), c.attribute ? "(//@*)[last()]" : "(//*)[last()]");
            ASSERT_NE(found, nullptr);
            const xmlChar* uri = made->ns ? made->ns->href : nullptr;
            // Both sides give null when the node has no namespace, and xmlStrEqual treats two
            // nulls as equal, so no namespace before and after counts as a match.
            EXPECT_TRUE(xmlStrEqual(found->ns ? found->ns->href : nullptr, uri));
        }
        // Each case is undone, refused or not: close(false) must return false and bring back the
        // original dump, namespace declarations included.
        EXPECT_FALSE(edits.close(false));
        EXPECT_EQ(dump(doc.get()), before);
    }
}

}  // namespace
