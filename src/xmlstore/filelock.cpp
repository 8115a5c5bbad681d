// Taking the lock: an advisory lock on the file itself, or on its directory
// while the file does not exist yet. No lock file is ever made, so a killed
// holder leaves nothing behind and the system drops its lock. The wait is
// bounded: anyone who can open the file can hold a shared lock forever.
#include "filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "xmlloaderimpl.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Each retry means another process replaced or created the file meanwhile;
// this many in a row means something else keeps changing it.
constexpr int LOCK_ATTEMPTS = 1000;
constexpr Milliseconds NOTICE_AFTER{1000};
constexpr Milliseconds LONGEST_PAUSE{50};

enum class Attempt { HELD, RETRY, FAILED };

// One bounded wait, shared by every attempt of one acquire.
class Waiting {
public:
    explicit Waiting(const XMLLoader::LockWait& wait) : wait_(wait), start_(Clock::now()) {}

    // Polls for an exclusive lock on fd until the bound passes: a blocking
    // flock could not be given up. Sets errno (ETIMEDOUT) on false.
    bool lock(int fd) {
        Milliseconds pause{1};
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return false;
            Milliseconds waited = std::chrono::duration_cast<Milliseconds>(Clock::now() - start_);
            Milliseconds limit{wait_.limitMilliseconds};
            if (waited >= limit) {
                errno = ETIMEDOUT;
                return false;
            }
            if (!noticed_ && waited >= NOTICE_AFTER && wait_.notice) {
                noticed_ = true;
                wait_.notice();
            }
            std::this_thread::sleep_for(std::min(pause, limit - waited));
            pause = std::min(pause * 2, LONGEST_PAUSE);
        }
    }

private:
    const XMLLoader::LockWait& wait_;
    Clock::time_point start_;
    bool noticed_ = false;
};

// Why an attempt failed: errno, and whether opening or locking did.
std::string lockFailure(bool opening, int error) {
    if (error == ETIMEDOUT) return "another process held the file longer than the lock wait allows";
    return std::string(opening ? "cannot open: " : "cannot lock: ") + std::strerror(error);
}

// Locks the file the resolved name holds, or its directory while there is
// none. A save replaces the file by a new one, so a lock on the old one
// protects nothing: after the wait the name must still lead to what was
// locked.
Attempt lockTarget(const ResolvedName& target, Waiting& waiting, UniqueFd& held,
                   FileLock::State& state, bool& opening) {
    int directory = target.directory.get();
    const char* base = target.base.c_str();
    held.reset(openat(directory, base, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat named {};
    opening = !held.valid();
    if (held.valid()) {
        struct stat locked {};
        if (!waiting.lock(held.get()) || fstat(held.get(), &locked) != 0) return Attempt::FAILED;
        state = FileLock::State::FILE;
        bool same =
            fstatat(directory, base, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, locked);
        return same ? Attempt::HELD : Attempt::RETRY;
    }
    // A link put in the file's place since the name was resolved.
    if (errno == ELOOP) return Attempt::RETRY;
    if (errno != ENOENT) return Attempt::FAILED;
    // A drop box: its directory cannot be opened for reading, so not locked.
    state = target.readable ? FileLock::State::DIRECTORY : FileLock::State::MISSING;
    if (!target.readable) return Attempt::HELD;
    opening = false;
    // A description of its own, so that the lock goes exactly when held does.
    held.reset(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid() || !waiting.lock(held.get())) return Attempt::FAILED;
    bool missing = fstatat(directory, base, &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    return missing ? Attempt::HELD : Attempt::RETRY;
}

}  // namespace

bool FileLock::acquire(const std::string& name, const XMLLoader::LockWait& wait,
                       std::string& failure) {
    if (stillNamed(name)) return true;
    release();
    Waiting waiting(wait);
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        ResolvedName target;
        if (!resolveName(name, target)) {
            // No directory: nothing can be created there, and the save
            // fails as it would without a lock.
            if (errno == ENOENT || errno == ENOTDIR) return true;
            failure = std::string("cannot resolve the name: ") + std::strerror(errno);
            return false;
        }
        State state = State::NONE;
        bool opening = false;
        Attempt result = lockTarget(target, waiting, locked_, state, opening);
        if (result == Attempt::FAILED) {
            failure = lockFailure(opening, errno);
            locked_.reset();
            return false;
        }
        if (result == Attempt::RETRY) continue;
        if (state == State::FILE) fstat(locked_.get(), &status_);
        state_ = state;
        target_ = std::move(target);
        return true;
    }
    locked_.reset();
    failure = "cannot lock: the file keeps being replaced";
    return false;
}

bool FileLock::stillNamed(const std::string& name) const {
    if (state_ != State::FILE) return false;
    ResolvedName now;
    struct stat named {};
    return resolveName(name, now) &&
           fstatat(now.directory.get(), now.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(named, status_);
}

void FileLock::release() {
    state_ = State::NONE;
    locked_.reset();
    target_ = ResolvedName();
}

void FileLock::adopt(UniqueFd newFile, const struct stat& status) {
    if (locked_.valid()) flock(locked_.get(), LOCK_UN);
    locked_ = std::move(newFile);
    status_ = status;
    state_ = State::FILE;
}

bool XMLLoader::lockFile() {
    return lockFile(LockWait());
}

bool XMLLoader::lockFile(const LockWait& wait) {
    return impl->lockFile(wait);
}

bool XMLLoaderImpl::lockFile(const XMLLoader::LockWait& wait) {
    auto trace = XMLLoader::logger.getFunctor<Logger::Id>("lockFile");
    trace(LOG_T, "Locking file ", fileName);
    failure.clear();
    if (!lock.acquire(fileName, wait, failure)) {
        trace(LOG_ERR, "Could not lock file ", fileName, ": ", failure);
        return false;
    }
    if (lock.state() == FileLock::State::NONE)
        trace(LOG_T, "Nothing to lock: the directory of ", fileName, " does not exist");
    return true;
}
