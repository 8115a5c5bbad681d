// The document's own namespace prefixes: which prefixes an expression uses,
// the namespace the document binds each of them to, and binding them in an
// XPath context so that paths can name elements and attributes in
// namespaces. Placing new nodes into a namespace is left to the tree edits.
#ifndef TREEVAL_NAMESPACES_H
#define TREEVAL_NAMESPACES_H

#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xpath.h>

// The prefix that names the document's default namespace in paths, since
// XPath 1.0 has no way to write an element in a default namespace.
extern const char* const DEFAULT_PREFIX;

// The prefixes of the qualified names in an XPath expression (name tests,
// function names and variables), each once, in order of appearance; string
// literals and axis names are skipped. Empty for an expression without a
// prefix, which is then found without any walk of the document.
std::vector<std::string> expressionPrefixes(const xmlChar* expression);

// The namespace the document binds prefix to: the URI of the first
// declaration of that prefix in document order. For DEFAULT_PREFIX, unless
// the document declares that prefix itself: the first non-empty default
// namespace in document order (the root element's when it has one). Null
// when the document binds no such namespace. The text belongs to the
// declaration in the tree.
const xmlChar* documentNamespace(const xmlDoc* doc, const char* prefix);

// A name as a path step writes it ("name", "p:name"), taken apart for a
// new node: its local part, and the namespace its prefix names (none
// without a prefix; the XML namespace for "xml"). When no declaration of
// that namespace is in scope where the node goes, one is made with the
// prefix as written, or as the default namespace when the prefix is
// DEFAULT_PREFIX standing for the document's default namespace.
struct StepName {
    std::string local;
    std::string prefix;
    std::string uri;  // empty: no namespace
    bool declaresDefault = false;
};

// False when the name has a prefix the document does not bind (the path's
// evaluation has failed then already), or more than one colon.
bool resolveStepName(const xmlDoc* doc, const xmlChar* name, StepName& step);

// Why a new element named by a path step cannot go under parent, or empty
// when it can. An unprefixed name means no namespace; where a default
// namespace is in scope the saved file would read the element back in
// that namespace, which is not what the path names and not what the user
// meant. The text is the reason the caller gives.
std::string elementNamespaceRefusal(const xmlNode* parent, const xmlChar* name);

// Binds in context every prefix that the expression uses and the context
// cannot resolve yet, to the namespace the document binds it to; prefixes
// the document does not bind stay unknown, and the evaluation then fails
// as for any undefined prefix. Reads no node when the expression has no
// prefix, and walks the document at most once otherwise.
void bindDocumentPrefixes(xmlXPathContext* context, const xmlDoc* doc, const xmlChar* expression);

#endif
