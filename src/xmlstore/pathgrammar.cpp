// The path grammar: splitting a path at its last "/" into parent path and
// last step, a final equality condition "[key=value]" into the path before
// it, its key and its value, a plain path into its steps, and telling the
// paths the library would stream. Plain byte scanners, each a fixed number
// of linear passes; evaluating XPath is left to evaluation.
#include "pathgrammar.h"

#include <string>

#include <libxml/pattern.h>
#include <libxml/xmlstring.h>

#include "xmlloaderimpl.h"
#include "xmltext.h"

namespace {

constexpr int MAX_PATH_STEPS = 256;

char const* const ENOSLASH = "'/' not found in string: ";
char const* const ENOOPENING = "']' found with no matching '[' in ";
char const* const ENONEQUALITY = "Non-equality condition found in 'set' path: ";

bool isBlank(unsigned char c) {
    return c == ' ';
}

// Users quote XPath literals either way, and '7' and "7" are one literal.
bool isQuote(unsigned char c) {
    return c == '"' || c == '\'';
}

// The key without the blanks around it.
XString trimKey(XString const& key) {
    unsigned long end = key.length();
    while (end > 0 && isBlank(key[end - 1]))
        --end;
    unsigned long begin = 0;
    while (begin < end && isBlank(key[begin]))
        ++begin;
    return key.substr(begin, end - begin);
}

// The value without the blanks around it and without at most one quote at
// each end, wherever that quote stands among the blanks. A quote inside the
// outer pair stays, so "'x'" keeps its single quotes.
XString trimValue(XString const& value) {
    unsigned long end = value.length();
    unsigned long begin = 0;
    for (bool quoteSeen = false; begin < end;) {
        if (!quoteSeen && isQuote(value[begin])) {
            quoteSeen = true;
            ++begin;
            continue;
        }
        if (!isBlank(value[begin])) break;
        ++begin;
    }
    for (bool quoteSeen = false; end > begin;) {
        if (!quoteSeen && isQuote(value[end - 1])) {
            quoteSeen = true;
            --end;
            continue;
        }
        if (!isBlank(value[end - 1])) break;
        --end;
    }
    return value.substr(begin, end - begin);
}

}  // namespace

bool isAttributeStep(const XString& step) {
    return step.length() > 0 && step[0] == '@';
}

bool isTextKey(const XString& key) {
    return key == XString(".") || key == XString("text()");
}

bool endsInTextCondition(const XString& path) {
    const unsigned long length = path.length();
    if (length == 0 || path[length - 1] != ']') return false;
    const unsigned long opening = path.rfind("[", XString::npos);
    if (opening == XString::npos) return false;
    const XString condition = path.substr(opening + 1, length - opening - 2);
    const unsigned long equals = condition.rfind("=", XString::npos);
    return equals != XString::npos && isTextKey(trimKey(condition.substr(0, equals)));
}

std::vector<XString> childSteps(const XString& path) {
    const std::string whole = path.stringValue("");
    std::vector<XString> steps;
    if (whole.empty() || whole[0] != '/') return steps;
    for (std::size_t start = 1;;) {
        const std::size_t slash = whole.find('/', start);
        const XString step(whole.substr(start, slash == std::string::npos ? slash : slash - start));
        if (!isXmlName(step)) return {};
        steps.push_back(step);
        if (slash == std::string::npos) return steps;
        start = slash + 1;
    }
}

XString stepsPath(const std::vector<XString>& steps, std::size_t count) {
    XString path;
    for (std::size_t i = 0; i < count; ++i)
        path += XString("/") + steps[i];
    return path;
}

// The library streams a plain child path over every node of the document
// down to the path's depth, where the ordinary evaluator follows only the
// children on the path. Descendant paths (//) are faster streamed and are
// left out, and so is anything the pattern compiler rejects, so that the
// library reports errors in the text as given, and paths of more steps than
// a document read from a file can have, which the ordinary evaluator's
// recursion limit would refuse.
bool isStreamedChildPath(const XString& expression) {
    const xmlChar* text = expression;
    if (xmlStrchr(text, '[') || xmlStrchr(text, '(') || xmlStrchr(text, '@') ||
        xmlStrstr(text, BAD_CAST "//"))
        return false;
    int steps = 0;
    for (const xmlChar* c = text; *c; ++c)
        if (*c == '/' && ++steps > MAX_PATH_STEPS) return false;
    xmlPatternPtr pattern = xmlPatterncompile(text, nullptr, XML_PATTERN_XPATH, nullptr);
    bool streamed = pattern && xmlPatternStreamable(pattern) == 1;
    xmlFreePattern(pattern);
    return streamed;
}

// The pieces are taken before any output is assigned, so an output may be
// the path itself.
bool XMLLoaderImpl::splitPath(XString const& path, XString& parent, XString& last) {
    unsigned long slash = path.rfind("/", XString::npos);
    if (slash == XString::npos) {
        logger.trace("splitPath", LOG_ERR, ENOSLASH, path);
        return false;
    }
    XString parentPart = path.substr(0, slash);
    XString lastPart = path.substr(slash + 1, XString::npos);
    parent = parentPart;
    last = lastPart;
    return true;
}

// Messages are written before the outputs are assigned, so that they show
// the path even when an output is the path itself.
bool XMLLoaderImpl::splitCondition(XString const& path, XString& name, XString& key,
                                   XString& value) {
    auto trace = logger.getFunctor<Logger::Id>("splitCondition");
    unsigned long length = path.length();
    if (length == 0) return false;
    if (path[length - 1] != ']') return false;

    unsigned long opening = path.rfind("[", XString::npos);
    if (opening == XString::npos) {
        trace(LOG_ERR, ENOOPENING, path);
        value = XString();
        return false;
    }
    XString namePart = path.substr(0, opening);
    XString condition = path.substr(opening + 1, length - opening - 2);

    unsigned long equals = condition.rfind("=", XString::npos);
    if (equals == XString::npos) {
        trace(LOG_ERR, ENONEQUALITY, path);
        name = namePart;
        value = XString();
        return false;
    }
    name = namePart;
    key = trimKey(condition.substr(0, equals));
    value = trimValue(condition.substr(equals + 1, XString::npos));
    return true;
}
