// What the one-pass reader and the one-pass writer share: the served path
// form, the parser run over a file with the library's reports held back,
// and the tests that decide, from the parser's events alone, whether an
// element is one a path step names.
#ifndef TREEVAL_STREAMPARSE_H
#define TREEVAL_STREAMPARSE_H

#include <cstdarg>
#include <memory>
#include <string>

#include <libxml/parser.h>

#include "streaming.h"

struct ParserContextFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

// The library's reports, held back while a pass runs: the library writes
// each through its generic error function, which is pointed here for the
// pass and restored when the reports are released or dropped. A pass that
// is not served drops them: the tree reads the file again and reports it
// itself.
class HeldReports {
public:
    HeldReports();
    ~HeldReports();
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;

    // Writes the held reports where the library would have written them.
    void release();

private:
    static void hold(void* context, const char* format, ...);

    xmlGenericErrorFunc function_;
    void* context_;
    std::string text_;
};

// Appends what a printf-style format and its arguments make, whole.
void appendFormatted(std::string& text, const char* format, va_list args);

// Whether one of the parser's attributes is xml:NAME. The builder
// registers, and checks, every xml:id: only the tree sees them all.
bool hasXmlAttribute(int attributes, const xmlChar** values, const char* name);

// Points the parser's events at a pass, which the parser context carries
// as its private data and which has a member function of the same name for
// each event; the library's own handlers stay for the rest.
template <typename Pass>
struct PassEvents {
    static Pass& of(void* ctx) {
        return *static_cast<Pass*>(static_cast<xmlParserCtxt*>(ctx)->_private);
    }
    static void start(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                      const xmlChar* uri, int namespaces, const xmlChar** declarations,
                      int attributes, int defaulted, const xmlChar** values) {
        of(ctx).start(localname, prefix, uri, namespaces, declarations, attributes, defaulted,
                      values);
    }
    static void end(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* uri) {
        of(ctx).end(localname, prefix, uri);
    }
    static void characters(void* ctx, const xmlChar* text, int length) {
        of(ctx).characters(text, length);
    }
    static void cdata(void* ctx, const xmlChar* text, int length) { of(ctx).cdata(text, length); }
    static void comment(void* ctx, const xmlChar* text) { of(ctx).comment(text); }
    static void instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
        of(ctx).instruction(target, data);
    }
    static void reference(void* ctx, const xmlChar* name) { of(ctx).reference(name); }
    static void documentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        of(ctx).documentType();
    }
    static void install(xmlSAXHandler& sax) {
        sax.startElementNs = start;
        sax.endElementNs = end;
        sax.characters = characters;
        sax.cdataBlock = cdata;
        sax.comment = comment;
        sax.processingInstruction = instruction;
        sax.reference = reference;
        sax.internalSubset = documentType;
        sax.externalSubset = documentType;
    }
};

// Whether an element named so by the parser has the name a step tests: an
// unprefixed name test only matches an element in no namespace.
bool hasStepName(const StreamStep& step, const xmlChar* localname, const xmlChar* prefix,
                 const xmlChar* uri);

// Whether an element may pass an attribute predicate, judged from the
// parser's attributes before anything is built. A value without "&" is
// stored exactly as the parser gives it; one with a reference is decided
// on the built attribute (matchesPredicate).
bool mayMatchAttribute(const StreamStep& step, int attributes, const xmlChar** values);

// As the XPath comparison of an attribute with a string: the attribute of
// the step's key in no namespace, read as a string, equals the literal.
// True for a step without an attribute predicate.
bool matchesPredicate(xmlNode* element, const StreamStep& step);

// The attribute of that name in no namespace, or null.
xmlAttr* unprefixedAttribute(xmlNode* element, const std::string& name);

#endif
