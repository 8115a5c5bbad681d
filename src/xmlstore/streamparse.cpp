// The pieces both one-pass readers of a file use: held reports and the
// tests of an element against a path step.
#include "streamparse.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <libxml/xmlerror.h>

#include "xmlptr.h"

// Saves the library's current generic error function and context, then routes every generic report
// into this object's text until release or destruction.
HeldReports::HeldReports() : function_(xmlGenericError), context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(this, hold);
}

// Restores the saved handler without writing anything, so reports still held when release was
// never called are dropped.
HeldReports::~HeldReports() { xmlSetGenericErrorFunc(context_, function_); }

void HeldReports::release() {
    xmlSetGenericErrorFunc(context_, function_);
    // The whole held text goes out in one call, passed through "%s" so that any percent signs in
    // it are not read as a format.
    if (!text_.empty()) function_(context_, "%s", text_.c_str());
    text_.clear();
}

// Measures the formatted size first, then formats into a buffer of size plus one for the
// terminator; the copy is needed because the first vsnprintf uses up args. A size of zero or an
// error appends nothing.
void appendFormatted(std::string& text, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    if (size > 0) {
        std::vector<char> formatted(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(formatted.data(), formatted.size(), format, again);
        text.append(formatted.data(), static_cast<std::size_t>(size));
    }
    va_end(again);
}

// The context is the HeldReports that the constructor installed.
void HeldReports::hold(void* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(static_cast<HeldReports*>(context)->text_, format, args);
    va_end(args);
}

bool hasXmlAttribute(int attributes, const xmlChar** values, const char* name) {
    for (int i = 0; i < attributes; ++i) {
        // Each attribute takes five entries: local name, prefix, URI, then the start and end of
        // its raw value.
        const xmlChar* const* attribute = values + 5 * i;
        if (attribute[1] && xmlStrEqual(attribute[1], BAD_CAST "xml") &&
            xmlStrEqual(attribute[0], BAD_CAST name))
            return true;
    }
    return false;
}

bool hasStepName(const StreamStep& step, const xmlChar* localname, const xmlChar* prefix,
                 const xmlChar* uri) {
    // Only an element with no prefix and no namespace URI matches, so one in a default namespace
    // fails.
    return !prefix && !uri && xmlStrEqual(localname, BAD_CAST step.name.c_str());
}

bool mayMatchAttribute(const StreamStep& step, int attributes, const xmlChar** values) {
    if (step.predicate != StreamStep::Predicate::ATTRIBUTE) return true;
    for (int i = 0; i < attributes; ++i) {
        const xmlChar* const* attribute = values + 5 * i;
        if (attribute[1] || !xmlStrEqual(attribute[0], BAD_CAST step.key.c_str())) continue;
        const auto length = static_cast<std::size_t>(attribute[4] - attribute[3]);
        // A reference in the raw value could decode to the literal (for example "&#97;" against
        // "a"), so the element is kept and matchesPredicate decides on the built node.
        if (std::memchr(attribute[3], '&', length)) return true;
        return length == step.literal.size() &&
               std::memcmp(attribute[3], step.literal.data(), length) == 0;
    }
    return false;
}

xmlAttr* unprefixedAttribute(xmlNode* element, const std::string& name) {
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
        if (!attribute->ns && xmlStrEqual(attribute->name, BAD_CAST name.c_str())) return attribute;
    return nullptr;
}

bool matchesPredicate(xmlNode* element, const StreamStep& step) {
    if (step.predicate != StreamStep::Predicate::ATTRIBUTE) return true;
    xmlAttr* attribute = unprefixedAttribute(element, step.key);
    if (!attribute) return false;
    // Compares the decoded content; if no content can be read, the predicate fails.
    XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)));
    return value && xmlStrEqual(value.get(), BAD_CAST step.literal.c_str());
}
