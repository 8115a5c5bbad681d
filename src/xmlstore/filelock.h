// The lock that serialises the load-modify-save cycles of cooperating
// processes on one file, and the file it was taken on: the name is resolved
// once, and loading and saving then work through what the lock holds.
#ifndef TREEVAL_FILELOCK_H
#define TREEVAL_FILELOCK_H

#include <sys/stat.h>

#include <string>

#include <treeval/xmlloader.h>

#include "posixfile.h"

// States: NONE (nothing resolved, nothing locked); FILE (the file is locked
// and the name led to it when the lock was taken); DIRECTORY (the file did
// not exist, and its directory is locked until the first save creates it);
// MISSING (the file did not exist and its directory could not be locked: it
// may be entered but not read). A lock is never copied: each store takes
// its own, and it goes with the store.
class FileLock {
public:
    enum class State { NONE, FILE, DIRECTORY, MISSING };

    // Waits for the lock on the file that name leads to, bounded by wait.
    // When the lock is already held and the name still leads to the locked
    // file, nothing changes. True also when the file's directory does not
    // exist (state NONE: nothing can be written there). On false, failure
    // says why and nothing is held.
    bool acquire(const std::string& name, const XMLLoader::LockWait& wait, std::string& failure);
    void release();

    State state() const { return state_; }
    // Valid in every state but NONE.
    const ResolvedName& target() const { return target_; }
    // The locked file's descriptor and identity, in state FILE.
    int file() const { return locked_.get(); }
    const struct stat& fileStatus() const { return status_; }

    // After a save that put a new file in the locked one's place: the new
    // file, already locked by the saver, is held from now on, and the old
    // one is let go (processes waiting on it find the name moved on).
    void adopt(UniqueFd newFile, const struct stat& status);

private:
    bool stillNamed(const std::string& name) const;

    State state_ = State::NONE;
    ResolvedName target_;
    UniqueFd locked_;
    struct stat status_ {};
};

#endif
