// The document's own prefixes in paths: which prefixes an expression uses,
// the namespace the document binds each to, and queries that use them on
// documents shaped like real namespaced files.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xpathInternals.h>

#include <cstring>

#include "namespaced.h"
#include "namespaces.h"
#include "store.h"
#include "xmlloaderimpl.h"
#include "xmlptr.h"

namespace {

using Values = std::vector<std::string>;
using Prefixes = std::vector<std::string>;

// Each prefix is listed once, in the order it first appears; "_" in "/_:project/_:version" yields
// a single entry. Text inside string literals is skipped, even an unterminated one. Variable
// prefixes such as $v:w count, and names may hold hyphens, dots and non-ASCII bytes.
TEST(Namespaces, PrefixesAnExpressionUses) {
    struct Case {
        const char* expression;
        Prefixes prefixes;
    } cases[] = {
        {"/config/item[@id=\"7\"]/name", {}},
        {"/_:project/_:version", {"_"}},
        {"/xsd:schema/xsd:element/@name", {"xsd"}},
        {"/_:project/@xsi:schemaLocation", {"_", "xsi"}},
        {"child::p:a/descendant-or-self::node()/q:b", {"p", "q"}},
        {"/a[b=\"p:x\"]/c[d='q:y']", {}},
        {"/*[local-name()=\"project\"]", {}},
        {"count(//p-1:a.b) + $v:w", {"p-1", "v"}},
        {"/a[1.5 > 0]/p:b[\"unterminated", {"p"}},
        {"/caf\xc3\xa9:a", {"caf\xc3\xa9"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(expressionPrefixes(BAD_CAST c.expression), c.prefixes);
    }
}

// Parses the text and looks up the prefix in the parsed document. A null result from
// documentNamespace becomes "(none)", so every case compares plain strings.
std::string boundTo(const char* xml, const char* prefix) {
    XmlDocPtr doc(xmlReadMemory(xml, static_cast<int>(std::strlen(xml)), nullptr, nullptr, 0));
    const xmlChar* uri = documentNamespace(doc.get(), prefix);
    return uri ? reinterpret_cast<const char*>(uri) : "(none)";
}

// "_" resolves to the first default namespace found, starting at the root. When the root has none
// or declares xmlns="", it resolves to the first declaration below. Of two bindings for one
// prefix, the first one found wins.
TEST(Namespaces, WhatTheDocumentBindsEachPrefixTo) {
    struct Case {
        const char* name;
        const char* xml;
        const char* prefix;
        const char* uri;
    } cases[] = {
        {"root default", namespaced::POM, "_", "http://maven.apache.org/POM/4.0.0"},
        {"root prefix", namespaced::POM, "xsi", "http://www.w3.org/2001/XMLSchema-instance"},
        {"prefixed root", namespaced::XSD, "xsd", "http://www.w3.org/2001/XMLSchema"},
        {"no default", namespaced::PREFIXED, "_", "(none)"},
        {"own underscore", namespaced::OWN_UNDERSCORE, "_", "urn:underscore"},
        {"redeclared deeper", namespaced::REDECLARED, "_", "urn:outer"},
        {"first default below the root", namespaced::DEEP_DEFAULT, "_", "urn:s"},
        {"first of two", namespaced::TWO_BINDINGS, "p", "urn:1"},
        {"undeclared", namespaced::POM, "q", "(none)"},
        {"undeclared default", "<a xmlns=\"\"><b xmlns=\"urn:b\"/></a>", "_", "urn:b"},
        {"no namespaces", "<a><b/></a>", "_", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundTo(c.xml, c.prefix), c.uri);
    }
}

// Matches come back in document order, each as its text. An unprefixed step matches only elements
// in no namespace, so /project/version on the POM finds nothing while the query itself still
// succeeds.
TEST(Namespaces, QueriesWithTheDocumentsPrefixes) {
    struct Case {
        const char* xml;
        const char* expression;
        Values values;
    } cases[] = {
        {namespaced::POM, "/_:project/_:version", {"3.12.0"}},
        {namespaced::POM,
         "/_:project/_:dependencies/_:dependency[_:artifactId=\"junit\"]/_:version",
         {"4.13.2"}},
        {namespaced::POM, "/*[local-name()=\"project\"]/*[local-name()=\"version\"]", {"3.12.0"}},
        {namespaced::POM,
         "/_:project/@xsi:schemaLocation",
         {"http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd"}},
        // An unprefixed name is in no namespace, as XPath 1.0 has it.
        {namespaced::POM, "/project/version", {}},
        {namespaced::WEB_XML, "/_:web-app/_:session-config/_:session-timeout", {"30"}},
        {namespaced::WEB_XML, "/_:web-app/@version", {"5.0"}},
        {namespaced::XSD, "/xsd:schema/xsd:element/@name", {"table", "row"}},
        {namespaced::PREFIXED, "/x:conf/x:a", {"1"}},
        {namespaced::OWN_UNDERSCORE, "/*/_:item", {"underscore"}},
        {namespaced::REDECLARED, "/_:config/_:name", {"outer"}},
        {namespaced::REDECLARED, "//_:name", {"outer"}},
        {namespaced::DEEP_DEFAULT, "/doc/_:section/_:title", {"in s"}},
        {namespaced::DEEP_DEFAULT, "/doc/title", {"plain"}},
        {namespaced::TWO_BINDINGS, "//p:x", {"one"}},
        {namespaced::SVG, "/_:svg/_:use/@xlink:href", {"#dot"}},
        {namespaced::SVG, "/_:svg/_:use/@x", {"1"}},
        {namespaced::SVG, "/_:svg/@xml:lang", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        XMLLoader store = storeFrom(c.xml);
        Values values;
        EXPECT_TRUE(store.getVector(c.expression, values, 0));
        EXPECT_EQ(values, c.values);
    }
}

// Each expression uses a prefix its document leaves unbound: q is declared nowhere, and "_" has no
// default namespace to stand for in these documents.
TEST(Namespaces, APrefixTheDocumentDoesNotBindIsRefused) {
    struct Case {
        const char* xml;
        const char* expression;
    } cases[] = {
        {namespaced::POM, "/q:project"},
        {namespaced::PREFIXED, "/_:conf"},
        {"<a><b/></a>", "/_:a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        XMLLoader store = storeFrom(c.xml);
        // The output starts non-empty, so the test can tell that a refused query clears it rather
        // than leaving old values behind.
        Values values{"stale"};
        EXPECT_FALSE(store.getVector(c.expression, values, 0));
        EXPECT_TRUE(values.empty());
    }
}

// The set engine hands its context on to the evaluation of the parent
// path; prefixes bound in it stay bound.
TEST(Namespaces, AContextKeepsTheBindingsItHas) {
    XmlDocPtr doc(xmlReadMemory(namespaced::POM, static_cast<int>(std::strlen(namespaced::POM)),
                                nullptr, nullptr, 0));
    XmlContextPtr context(xmlXPathNewContext(doc.get()));
    // The first call binds "_" to the POM's default namespace. The next line then overwrites that
    // binding with urn:mine.
    bindDocumentPrefixes(context.get(), doc.get(), BAD_CAST "/_:project");
    xmlXPathRegisterNs(context.get(), BAD_CAST "_", BAD_CAST "urn:mine");
    // The second call must add xsi without replacing the "_" already bound. The lookup below shows
    // it keeps urn:mine.
    bindDocumentPrefixes(context.get(), doc.get(), BAD_CAST "/_:project/xsi:x");
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlXPathNsLookup(context.get(), BAD_CAST "_")),
                 "urn:mine");
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlXPathNsLookup(context.get(), BAD_CAST "xsi")),
                 "http://www.w3.org/2001/XMLSchema-instance");
}

}  // namespace
