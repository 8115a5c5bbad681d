// Writing a document to its file so that the file is never lost: the bytes go
// to a temporary file beside the target, which then replaces it in one
// rename.
#ifndef TREEVAL_ATOMICSAVE_H
#define TREEVAL_ATOMICSAVE_H

#include <string>

#include <libxml/tree.h>

// Writes the whole document, indented and encoded as UTF-8, to the file that
// name designates (after symbolic links), replacing it atomically wherever
// the file system allows. True when the document was written. On false the
// file is as it was and failure says why; no temporary file is left behind
// either way.
bool saveDocument(xmlDoc* doc, const std::string& name, std::string& failure);

#endif
