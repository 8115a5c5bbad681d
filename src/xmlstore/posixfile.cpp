// The file helpers that loading, locking and saving share: complete writes
// and the path that symbolic links lead to.
#include "posixfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr int MAX_LINK_HOPS = 40;

// readlink neither adds a NUL nor reports truncation, so a result that fills the buffer may be cut
// short; the buffer doubles (256, 512, …) until the text fits with room to spare.
bool readLink(const std::string& path, std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), n);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

// A write that returns zero for a non-empty request would repeat forever, so it is reported as
// EIO; EINTR only retries.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// "a/b/c" gives "a/b/", and "c" gives "".
std::string directoryPrefix(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool followLinks(const std::string& name, std::string& target) {
    std::string path = name;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat status {};
        // A failed lstat also ends the walk: a missing file or dangling link's target is returned
        // as the path a save would create.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = path;
            return true;
        }
        std::string text;
        if (!readLink(path, text)) return false;
        // A relative link text is taken from the link's directory: "dir/link" reading "x" becomes
        // "dir/x".
        path = !text.empty() && text[0] == '/' ? text : directoryPrefix(path) + text;
    }
    errno = ELOOP;
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool resolveName(const std::string& name, ResolvedName& resolved) {
    std::string path;
    if (!followLinks(name, path)) return false;
    std::string prefix = directoryPrefix(path);
    resolved.base = path.substr(prefix.size());
    resolved.path = path;
    // An empty base means the path was empty (ENOENT) or ended in "/" (EISDIR).
    if (resolved.base.empty()) {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    const char* directory = prefix.empty() ? "." : prefix.c_str();
    resolved.directory.reset(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    resolved.readable = resolved.directory.valid();
    // Only EACCES falls back to a path-only descriptor; readable stays false so callers skip
    // locking and syncing.
    if (!resolved.readable && errno == EACCES)
        resolved.directory.reset(open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return resolved.directory.valid();
}
