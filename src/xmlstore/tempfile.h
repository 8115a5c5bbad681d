// The temporary file a save writes before it takes the target's place.
#ifndef TREEVAL_TEMPFILE_H
#define TREEVAL_TEMPFILE_H

#include <sys/types.h>

#include <string>

#include "posixfile.h"

// A temporary file in the target's directory, opened for reading and
// writing. States: not created; open without a name (O_TMPFILE, where the
// file system and /proc allow: a process killed now leaves nothing behind);
// open with a hidden name beside the target; placed (it is the target now,
// nothing left to remove). Whatever name it still has is removed when it
// goes. Every call sets errno on false.
class TempFile {
public:
    explicit TempFile(const ResolvedName& target) : target_(target) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool create(mode_t mode);
    int fd() const { return fd_.get(); }

    // Takes the target's name, replacing whatever the name holds (a rename
    // replaces the name itself, never what a link there points to).
    bool replaceTarget();
    // Takes the target's name only while nothing has it: EEXIST otherwise.
    bool createTarget();
    // The descriptor, once the file is placed.
    UniqueFd release() { return std::move(fd_); }

private:
    bool createNamed(mode_t mode);
    bool giveName();

    const ResolvedName& target_;
    std::string name_;
    UniqueFd fd_;
};

#endif
