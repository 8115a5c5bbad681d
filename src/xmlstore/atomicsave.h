// Writing a document to its file so that the file is never lost: the bytes go
// to a temporary file beside the target, which then replaces it in one
// rename.
#ifndef TREEVAL_ATOMICSAVE_H
#define TREEVAL_ATOMICSAVE_H

#include <string>

#include <libxml/tree.h>

#include "filelock.h"

// Writes the whole document, indented and encoded as UTF-8, to the file that
// name designates, replacing it atomically wherever the file system allows.
// When lock holds the file, the save goes to the file it holds and nowhere
// else (and the new file is locked in its place); otherwise name is resolved
// now, its symbolic links followed. True when the document was written. On
// false the file is as it was (with the one exception that failure then
// names: a write in place the system could not confirm) and failure says
// why; no temporary file is left behind either way.
bool saveDocument(xmlDoc* doc, const std::string& name, FileLock& lock, std::string& failure);

#endif
