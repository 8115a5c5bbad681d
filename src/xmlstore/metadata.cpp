// Copying owner, group, mode and extended attributes from the file a save
// replaces to its replacement, exactly or not at all.
#include "metadata.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The list of attribute names, or of one value: the size is asked first and
// may grow before the second call, which then fails with ERANGE.
template <typename Read>
bool readSized(Read read, std::vector<char>& buffer) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        buffer.resize(static_cast<std::size_t>(size));
        size = read(buffer.data(), buffer.size());
        if (size >= 0) {
            buffer.resize(static_cast<std::size_t>(size));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

bool copyAttributes(int from, int to) {
    std::vector<char> names;
    if (!readSized([from](char* b, std::size_t n) { return flistxattr(from, b, n); }, names)) {
        // A file system without extended attributes has none to lose.
        return errno == ENOTSUP;
    }
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        std::vector<char> value;
        auto read = [from, name](char* b, std::size_t n) { return fgetxattr(from, name, b, n); };
        if (!readSized(read, value)) return false;
        if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

}  // namespace

// Owner first: a change of owner clears the set-id bits, which the mode then
// restores. The attributes come before the mode, since an ACL sets the
// group bits of the mode; the final check catches a set-group-id bit the
// system silently refused.
bool copyMetadata(int from, const struct stat& old, int to) {
    if (fchown(to, old.st_uid, old.st_gid) != 0) return false;
    if (!copyAttributes(from, to)) return false;
    mode_t mode = old.st_mode & 07777;
    if (fchmod(to, mode) != 0) return false;
    struct stat now {};
    return fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == mode;
}
