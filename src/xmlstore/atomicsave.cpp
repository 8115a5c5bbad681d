// Saving a document without ever losing the file it replaces: serialise it
// into a fresh temporary file in the target's directory, check every write,
// sync, then rename it over the target. Where a rename would do harm or is
// refused, the fully serialised bytes are written over the target in place,
// but only when that cannot leave a cut file behind.
//
// Every step works through the directory descriptor and the base name that
// were resolved once (by the lock, or at the start of the save), so a name
// swapped for a symbolic link meanwhile redirects nothing: the save fails
// instead.
#include "atomicsave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "metadata.h"
#include "posixfile.h"
#include "readback.h"
#include "serialise.h"
#include "tempfile.h"

namespace {

constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PRIVATE_MODE = 0600;

std::string describe(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// A rename that the file system refuses, but a write in place may do: the
// target is a mount point of its own (a bind-mounted file), lies on another
// file system, or sits in a sticky directory that protects it from renames.
bool renameRefused(int error) {
    return error == EBUSY || error == EXDEV || error == EPERM;
}

// No right to create files in the target's directory.
bool directoryUnwritable(int error) {
    return error == EACCES || error == EPERM;
}

enum class Outcome { WRITTEN, FAILED, WRITE_IN_PLACE, DECLINED };

// One save of one document to one file. The states of the target: resolved
// (the directory and base name, from the lock or from the name now); then
// inspected: it exists, opened for writing (which asks the system whether
// the caller may write it, since a rename would replace even a read-only
// file) and known to be the file the lock holds, or it does not exist and
// must not appear meanwhile.
class Saver {
public:
    Saver(DocumentWriter& writer, FileLock& lock, std::string& failure)
        : writer_(writer), lock_(lock), failure_(failure) {}

    SaveOutcome save(const std::string& name) {
        if (!resolve(name) || !inspectTarget()) return SaveOutcome::FAILED;
        if (!writer_.writable(failure_)) return SaveOutcome::FAILED;
        if (exists_ && !replaceable()) return writeInPlace();
        Outcome outcome = replace();
        if (outcome == Outcome::WRITE_IN_PLACE) return writeInPlace();
        if (outcome == Outcome::DECLINED) return SaveOutcome::DECLINED;
        return outcome == Outcome::WRITTEN ? SaveOutcome::SAVED : SaveOutcome::FAILED;
    }

private:
    bool fail(const std::string& what, int error) {
        failure_ = describe(what, error);
        return false;
    }
    bool fail(const std::string& what) {
        failure_ = what;
        return false;
    }
    Outcome failed(const std::string& what, int error) {
        fail(what, error);
        return Outcome::FAILED;
    }

    bool locked() const { return lock_.state() != FileLock::State::NONE; }

    bool resolve(const std::string& name) {
        if (locked()) {
            target_ = &lock_.target();
            return true;
        }
        if (!resolveName(name, own_)) return fail("cannot write", errno);
        target_ = &own_;
        return true;
    }

    bool inspectTarget() {
        target_fd_.reset(openat(target_->directory.get(), target_->base.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        bool lockedFile = lock_.state() == FileLock::State::FILE;
        if (!target_fd_.valid()) {
            if (errno == ENOENT && !lockedFile) return true;
            if (errno == ENOENT) return fail("another process removed the file during the save");
            if (errno == ELOOP) return fail("the file was replaced by a symbolic link");
            return fail("cannot write", errno);
        }
        if (fstat(target_fd_.get(), &status_) != 0) return fail("cannot inspect", errno);
        if (locked() && !lockedFile)
            return fail("another process created the file during the save");
        if (lockedFile && !sameFile(status_, lock_.fileStatus()))
            return fail("another process replaced the file during the save");
        // Opened without blocking only so that a FIFO without a reader
        // cannot hang the save; its writes must block.
        fcntl(target_fd_.get(), F_SETFL, 0);
        exists_ = true;
        return true;
    }

    // A rename would cut the other hard links off the new content, and would
    // put a regular file in the place of a device or FIFO.
    bool replaceable() const { return S_ISREG(status_.st_mode) && status_.st_nlink == 1; }

    // The name still holds the file that was inspected, and no link.
    bool targetUnchanged() const {
        struct stat now {};
        return fstatat(target_->directory.get(), target_->base.c_str(), &now,
                       AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(now.st_mode) && sameFile(now, status_);
    }

    Outcome replace() {
        TempFile temp(*target_);
        if (!temp.create(exists_ ? PRIVATE_MODE : NEW_FILE_MODE)) {
            if (exists_ && directoryUnwritable(errno)) return Outcome::WRITE_IN_PLACE;
            return failed("cannot create a temporary file in " + directoryName(), errno);
        }
        Sink sink;
        sink.fd = temp.fd();
        if (!writer_.write(sink)) {
            if (sink.error == 0) return Outcome::DECLINED;
            return failed("cannot write", sink.error);
        }
        if (!writer_.readsBack(temp.fd(), failure_)) return Outcome::FAILED;
        if (exists_ && !copyMetadata(target_fd_.get(), status_, temp.fd()))
            return Outcome::WRITE_IN_PLACE;
        if (fsync(temp.fd()) != 0) return failed("cannot write", errno);
        // Locked before it is placed, the new file stays locked by this
        // store: no other writer can slip in after the rename.
        bool keepLock = locked() && flock(temp.fd(), LOCK_EX | LOCK_NB) == 0;
        if (!place(temp)) return failure_.empty() ? Outcome::WRITE_IN_PLACE : Outcome::FAILED;
        syncDirectory();
        struct stat placed {};
        if (keepLock && fstat(temp.fd(), &placed) == 0) lock_.adopt(temp.release(), placed);
        return Outcome::WRITTEN;
    }

    // Puts the temporary file at the target's name. False with failure_
    // empty when a write in place should be tried instead.
    bool place(TempFile& temp) {
        if (!exists_) {
            if (temp.createTarget()) return true;
            if (errno == EEXIST) return fail("another process created the file during the save");
            return fail("cannot create the file", errno);
        }
        if (!targetUnchanged()) return fail("another process replaced the file during the save");
        if (temp.replaceTarget()) return true;
        if (renameRefused(errno)) return false;
        return fail("cannot replace the file", errno);
    }

    std::string directoryName() const {
        std::string prefix = directoryPrefix(target_->path);
        return prefix.empty() ? "." : prefix;
    }

    // Makes the rename itself durable. The file has been replaced by now,
    // so a failure here cannot turn the save into one that did not happen.
    void syncDirectory() const {
        if (target_->readable) fsync(target_->directory.get());
    }

    SaveOutcome writeInPlace();
    bool writeBytesInPlace();
    bool secureSpace(std::size_t size);
    void pad(std::string& bytes) const;

    DocumentWriter& writer_;
    FileLock& lock_;
    std::string& failure_;
    ResolvedName own_;
    const ResolvedName* target_ = nullptr;
    UniqueFd target_fd_;
    struct stat status_ {};
    bool exists_ = false;
};

// The last resort, not atomic: the document is serialised completely first,
// and the old bytes are overwritten only when the write cannot run out of
// room halfway: the new document is not longer than the old one, or the
// space it needs is reserved. A shorter document is padded with blanks to
// the old length before the file is cut (a document followed by white space
// is still the same document), so a failing cut leaves it whole.
SaveOutcome Saver::writeInPlace() {
    if (!writer_.inMemory()) return SaveOutcome::DECLINED;
    if (!writeBytesInPlace()) return SaveOutcome::FAILED;
    return SaveOutcome::SAVED;
}

bool Saver::writeBytesInPlace() {
    if (!exists_) return fail("cannot create the file", EACCES);
    std::string bytes;
    Sink sink;
    sink.memory = &bytes;
    if (!writer_.write(sink)) return fail("cannot serialise the document", sink.error);
    if (!readsBack(bytes, failure_)) return false;
    bool regular = S_ISREG(status_.st_mode);
    std::size_t size = bytes.size();
    if (regular && !secureSpace(size)) return false;
    if (regular) pad(bytes);
    if (!writeAll(target_fd_.get(), bytes.data(), bytes.size())) return fail("cannot write", errno);
    if (regular && bytes.size() > size) {
        // Cut failing, the file still holds the whole new document.
        [[maybe_unused]] int cut = ftruncate(target_fd_.get(), static_cast<off_t>(size));
    }
    const char* unconfirmed =
        "the new document was written in place, but the system could not confirm it is stored";
    if (regular && fsync(target_fd_.get()) != 0) return fail(unconfirmed, errno);
    if (!target_fd_.close()) return fail(unconfirmed, errno);
    return true;
}

bool Saver::secureSpace(std::size_t size) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur)
        return fail("cannot write", EFBIG);
    if (size <= static_cast<std::size_t>(status_.st_size)) return true;
    if (fallocate(target_fd_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    return fail("cannot reserve the space to write the file in place", errno);
}

// Blanks after the new document up to the old length, so that the write
// covers every old byte and a cut that fails leaves the document whole.
void Saver::pad(std::string& bytes) const {
    std::size_t old = static_cast<std::size_t>(status_.st_size);
    if (bytes.size() < old) bytes.append(old - bytes.size(), ' ');
}

}  // namespace

bool DocumentWriter::readsBack(int fd, std::string& reason) { return ::readsBack(fd, reason); }

SaveOutcome saveWith(DocumentWriter& writer, const std::string& name, FileLock& lock,
                     std::string& failure) {
    return Saver(writer, lock, failure).save(name);
}

namespace {

// The tree's bytes: the library's serialiser over the whole document.
class TreeWriter : public DocumentWriter {
public:
    explicit TreeWriter(xmlDoc* doc) : doc_(doc) {}
    bool writable(std::string& reason) override { return serialisable(doc_, reason); }
    bool write(Sink& sink) override { return serialise(doc_, sink); }

private:
    xmlDoc* doc_;
};

}  // namespace

bool saveDocument(xmlDoc* doc, const std::string& name, FileLock& lock, std::string& failure) {
    TreeWriter writer(doc);
    return saveWith(writer, name, lock, failure) == SaveOutcome::SAVED;
}
