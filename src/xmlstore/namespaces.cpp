// The document's own namespace prefixes for paths: finding the prefixes an
// expression uses by its text, finding the namespaces the document binds
// them to in one walk of its elements, and binding them in an XPath
// context. Creating nodes in those namespaces is left to the tree edits.
#include "namespaces.h"

#include <libxml/xmlstring.h>
#include <libxml/xpathInternals.h>

#include <algorithm>

const char* const DEFAULT_PREFIX = "_";

namespace {

bool isAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Every byte of a multi-byte character counts as a name character: the
// scanner only has to find where a name ends, and the evaluator checks
// the names themselves.
bool isNameStart(unsigned char c) {
    return isAsciiLetter(c) || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || isDigit(c) || c == '-' || c == '.';
}

// A prefix the document may bind, and the namespace found for it.
struct Binding {
    std::string prefix;
    const xmlChar* uri = nullptr;
    // The default namespace, found for DEFAULT_PREFIX, which the document
    // does not declare itself.
    bool isDefault = false;
};

// The element that follows node in document order below root, or null.
// Entity references are not entered: their children belong to the entity's
// declaration, and the namespaces they would show are declared in the tree
// anyway.
const xmlNode* firstElement(const xmlNode* node) {
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

const xmlNode* nextElement(const xmlNode* node, const xmlNode* root) {
    const xmlNode* next = firstElement(node->children);
    while (!next && node != root) {
        next = firstElement(node->next);
        if (!next) node = node->parent;
    }
    return next;
}

// Notes the declarations of one element; true once every wanted prefix
// has a declaration of its own.
bool noteDeclarations(const xmlNode* element, std::vector<Binding>& wanted,
                      const xmlChar*& firstDefault) {
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        // An empty namespace name undeclares a default namespace and binds
        // nothing.
        if (!ns->href || !ns->href[0]) continue;
        if (!ns->prefix) {
            if (!firstDefault) firstDefault = ns->href;
            continue;
        }
        for (Binding& binding : wanted)
            if (!binding.uri && xmlStrEqual(ns->prefix, BAD_CAST binding.prefix.c_str()))
                binding.uri = ns->href;
    }
    return std::all_of(wanted.begin(), wanted.end(),
                       [](const Binding& binding) { return binding.uri != nullptr; });
}

// Finds the namespaces of the wanted prefixes in one walk in document
// order, which ends as soon as each has been found. The default prefix is
// only found early when the document declares it; otherwise the whole
// document is read, since a declaration of it could come last.
void findBindings(const xmlDoc* doc, std::vector<Binding>& wanted) {
    const xmlNode* root = xmlDocGetRootElement(doc);
    const xmlChar* firstDefault = nullptr;
    for (const xmlNode* node = root; node; node = nextElement(node, root))
        if (noteDeclarations(node, wanted, firstDefault)) return;
    for (Binding& binding : wanted) {
        if (binding.uri || binding.prefix != DEFAULT_PREFIX) continue;
        binding.uri = firstDefault;
        binding.isDefault = true;
    }
}

}  // namespace

std::vector<std::string> expressionPrefixes(const xmlChar* expression) {
    std::vector<std::string> prefixes;
    const xmlChar* c = expression;
    while (c && *c) {
        if (*c == '"' || *c == '\'') {
            const xmlChar* end = xmlStrchr(c + 1, *c);
            c = end ? end + 1 : c + xmlStrlen(c);
            continue;
        }
        if (!isNameChar(*c)) {
            ++c;
            continue;
        }
        const xmlChar* start = c;
        while (isNameChar(*c))
            ++c;
        // A name followed by one colon is a prefix; by two, an axis.
        if (!isNameStart(*start) || c[0] != ':' || c[1] == ':') continue;
        std::string prefix(reinterpret_cast<const char*>(start), c - start);
        if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
            prefixes.push_back(prefix);
        ++c;
    }
    return prefixes;
}

const xmlChar* documentNamespace(const xmlDoc* doc, const char* prefix) {
    std::vector<Binding> wanted{{prefix}};
    if (doc) findBindings(doc, wanted);
    return wanted[0].uri;
}

bool resolveStepName(const xmlDoc* doc, const xmlChar* name, StepName& step) {
    step = StepName();
    const xmlChar* colon = xmlStrchr(name, ':');
    if (!colon) {
        step.local = reinterpret_cast<const char*>(name);
        return true;
    }
    if (xmlStrchr(colon + 1, ':')) return false;
    step.prefix.assign(reinterpret_cast<const char*>(name), colon - name);
    step.local = reinterpret_cast<const char*>(colon + 1);
    if (step.prefix == "xml") {
        step.uri = reinterpret_cast<const char*>(XML_XML_NAMESPACE);
        return true;
    }
    std::vector<Binding> wanted{{step.prefix}};
    if (doc) findBindings(doc, wanted);
    if (!wanted[0].uri) return false;
    step.uri = reinterpret_cast<const char*>(wanted[0].uri);
    step.declaresDefault = wanted[0].isDefault;
    return true;
}

std::string elementNamespaceRefusal(const xmlNode* parent, const xmlChar* name) {
    if (parent->type != XML_ELEMENT_NODE || xmlStrchr(name, ':')) return std::string();
    const xmlNs* inScope = xmlSearchNs(parent->doc, const_cast<xmlNode*>(parent), nullptr);
    if (!inScope || !inScope->href || !inScope->href[0]) return std::string();
    const std::string local = reinterpret_cast<const char*>(name);
    return "an unprefixed name is in no namespace; write " + std::string(DEFAULT_PREFIX) + ":" +
           local + " for the document's default namespace";
}

void bindDocumentPrefixes(xmlXPathContext* context, const xmlDoc* doc, const xmlChar* expression) {
    std::vector<Binding> wanted;
    for (std::string& prefix : expressionPrefixes(expression))
        // Known already: bound by an earlier call on this context, or the
        // prefix xml, which is bound in every context.
        if (!xmlXPathNsLookup(context, BAD_CAST prefix.c_str()))
            wanted.push_back({std::move(prefix)});
    if (wanted.empty() || !doc) return;
    findBindings(doc, wanted);
    for (const Binding& binding : wanted)
        if (binding.uri) xmlXPathRegisterNs(context, BAD_CAST binding.prefix.c_str(), binding.uri);
}
