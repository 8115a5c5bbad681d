// What the one-pass reader and the one-pass writer share: the served path
// form, the parser run over a file with the library's reports held back,
// and the tests that decide, from the parser's events alone, whether an
// element is one a path step names.
#ifndef TREEVAL_STREAMPARSE_H
#define TREEVAL_STREAMPARSE_H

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

// Whether one of the parser's attributes is xml:id. The builder registers,
// and checks, every one of them: only the tree sees them all.
bool hasXmlId(int attributes, const xmlChar** values);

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
