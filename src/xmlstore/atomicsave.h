// Writing a document to its file so that the file is never lost: the bytes go
// to a temporary file beside the target, which then replaces it in one
// rename.
#ifndef TREEVAL_ATOMICSAVE_H
#define TREEVAL_ATOMICSAVE_H

#include <string>

#include <libxml/tree.h>

#include "filelock.h"
#include "serialise.h"

// What a save writes: the bytes of a document, produced on demand.
class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;
    // Whether the document can be written so that it reads back the same;
    // asked before anything is written. On false, reason says why.
    virtual bool writable(std::string& reason) = 0;
    // Writes the whole document into sink. True when every byte was
    // written; on false sink.error holds an errno value, or 0 when the
    // writer declines to produce the document after all.
    virtual bool write(Sink& sink) = 0;
    // Whether the bytes written into the open file fd read back as a load
    // would read them (readback.h), with the reason when not.
    virtual bool readsBack(int fd, std::string& reason);
    // Whether the bytes may be produced into memory, as a write in place
    // needs; a writer that says no declines such a save.
    virtual bool inMemory() const { return true; }
};

enum class SaveOutcome { SAVED, FAILED, DECLINED };

// Saves what writer produces as saveDocument below saves a tree. DECLINED
// when the writer declined: nothing was saved, the file is as it was, and
// failure is untouched.
SaveOutcome saveWith(DocumentWriter& writer, const std::string& name, FileLock& lock,
                     std::string& failure);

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
