// The parser options of every load, shared with the check that a saved
// document reads back and with the one-pass reader: what a save proves and
// what a one-pass get reads must be what the next load does.
#ifndef TREEVAL_PARSEOPTIONS_H
#define TREEVAL_PARSEOPTIONS_H

#include <libxml/parser.h>
#include <libxml/tree.h>

// Blank text is dropped, as the library's default set at start-up says; no
// entity substitution, no DTD loading and no network: a file must not make
// the parser read other files or hosts.
constexpr int PARSE_OPTIONS = XML_PARSE_NOBLANKS | XML_PARSE_COMPACT | XML_PARSE_NONET;

// The parser takes a NUL byte after the root element for the end of the
// input and reports nothing, so a file holding a document, a NUL and
// anything after it would load, and the next save would drop the rest. True
// when the parser, done, left no byte of its input unread.
inline bool readToTheEnd(const xmlParserCtxt* parser) {
    const xmlParserInput* input = parser->input;
    if (!input) return true;
    if (input->cur && input->cur < input->end) return false;
    return !input->buf || !input->buf->raw || xmlBufUse(input->buf->raw) == 0;
}

#endif
