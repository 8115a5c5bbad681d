// Creating, naming and placing the temporary file of a save, all relative
// to the directory descriptor of the target.
#include "tempfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;
// Short enough that the temporary name fits within the longest file name
// the system allows, whatever the target's name.
constexpr std::size_t TEMP_STEM_LENGTH = 32;

// Names that no one else uses: a clash only costs another attempt, since
// every temporary file is created exclusively.
std::string tempName(const std::string& base, int attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t stamp = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(getpid()) << 20) ^
                          (static_cast<std::uint64_t>(attempt) << 40);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stamp));
    return "." + base.substr(0, TEMP_STEM_LENGTH) + "." + hex + ".tmp";
}

// Unnamed files can be given a name only through /proc.
bool canNameUnnamedFiles() {
    return access("/proc/self/fd", X_OK) == 0;
}

std::string selfLink(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

TempFile::~TempFile() {
    if (!name_.empty()) unlinkat(target_.directory.get(), name_.c_str(), 0);
}

bool TempFile::create(mode_t mode) {
    if (canNameUnnamedFiles()) {
        fd_.reset(openat(target_.directory.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd_.valid()) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    return createNamed(mode);
}

bool TempFile::createNamed(mode_t mode) {
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        std::string candidate = tempName(target_.base, attempt);
        fd_.reset(openat(target_.directory.get(), candidate.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd_.valid()) {
            name_ = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Gives an unnamed file a hidden name, just before the rename.
bool TempFile::giveName() {
    if (!name_.empty()) return true;
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        std::string candidate = tempName(target_.base, attempt);
        if (linkat(AT_FDCWD, selfLink(fd_.get()).c_str(), target_.directory.get(),
                   candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name_ = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool TempFile::replaceTarget() {
    int directory = target_.directory.get();
    if (!giveName() || renameat(directory, name_.c_str(), directory, target_.base.c_str()) != 0)
        return false;
    name_.clear();
    return true;
}

// A link never replaces an existing name. An unnamed file is linked at the
// target's name directly; a named one is renamed without replacing, or,
// where the file system cannot do that, linked and its temporary name
// removed.
bool TempFile::createTarget() {
    int directory = target_.directory.get();
    const char* base = target_.base.c_str();
    if (name_.empty())
        return linkat(AT_FDCWD, selfLink(fd_.get()).c_str(), directory, base, AT_SYMLINK_FOLLOW) ==
               0;
    if (renameat2(directory, name_.c_str(), directory, base, RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        if (linkat(directory, name_.c_str(), directory, base, 0) != 0) return false;
        unlinkat(directory, name_.c_str(), 0);
    }
    name_.clear();
    return true;
}
