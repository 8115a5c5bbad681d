// The parser options of every load, shared with the check that a saved
// document reads back and with the one-pass reader: what a save proves and
// what a one-pass get reads must be what the next load does.
#ifndef TREEVAL_PARSEOPTIONS_H
#define TREEVAL_PARSEOPTIONS_H

#include <libxml/parser.h>

// Blank text is dropped, as the library's default set at start-up says; no
// entity substitution, no DTD loading and no network: a file must not make
// the parser read other files or hosts.
constexpr int PARSE_OPTIONS = XML_PARSE_NOBLANKS | XML_PARSE_COMPACT | XML_PARSE_NONET;

#endif
