// Proof that what a save writes is a document the next load accepts: the
// bytes are parsed again, with the load's options but without building a
// tree, before they replace anything. What the serialiser cannot write
// faithfully at all is refused before a byte is written.
#ifndef TREEVAL_READBACK_H
#define TREEVAL_READBACK_H

#include <string>

#include <libxml/tree.h>

// Whether the document held by the open file fd, read from its start
// whatever the descriptor's offset, parses as a load would parse it. On
// false, reason says why in a short line; nothing is printed. The
// descriptor's offset is left as it was.
bool readsBack(int fd, std::string& reason);

// The same for a document serialised into memory.
bool readsBack(const std::string& bytes, std::string& reason);

// Whether the serialiser can write the document so that it reads back the
// same. It writes namespace names and the default values of attribute
// declarations without escaping them again: a "<", "&" or '"' there makes
// a file that no longer parses, and a tab, line feed or carriage return
// silently becomes a blank. Nor can it write a text of only white space
// between other nodes so that the next load keeps it. On false, reason
// names what cannot be written.
bool serialisable(xmlDoc* doc, std::string& reason);

#endif
