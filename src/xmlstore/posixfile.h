// The small layer of POSIX file handling that loading, locking and saving
// share: an owned descriptor, complete writes, and the names behind links.
#ifndef TREEVAL_POSIXFILE_H
#define TREEVAL_POSIXFILE_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and tells whether the close succeeded: a file system may
    // report a failed write only here.
    bool close() {
        int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// The path that writing to name really writes: name with symbolic links
// followed (relative link texts taken from the link's own directory). The
// result may not exist yet (a dangling link names the file a save creates).
// False with errno set when the links cannot be read or loop.
bool followLinks(const std::string& name, std::string& target);

// The directory part of a path, with its trailing slash ("" for a bare name).
std::string directoryPrefix(const std::string& path);

// A file name resolved once: the directory that holds the file after
// symbolic links are followed, opened, and the file's name in it. Every
// later step works through the descriptor and the base name, so a name
// swapped for a link meanwhile cannot redirect them. Where the directory
// may be entered but not read (a drop box), it is opened as a path only:
// files can be made and renamed in it, but it cannot be locked or synced.
struct ResolvedName {
    UniqueFd directory;
    std::string base;
    std::string path;  // the followed path, for messages
    bool readable = false;
};

// Resolves name. False with errno set when its links cannot be followed or
// its directory cannot be opened (ENOENT or ENOTDIR: the directory does not
// exist).
bool resolveName(const std::string& name, ResolvedName& resolved);

// The same file: same device and inode.
bool sameFile(const struct stat& a, const struct stat& b);

// write() may write less than asked (a signal, a nearly full disk): goes on
// until everything is written or the system reports an error (errno set).
bool writeAll(int fd, const char* data, std::size_t size);

#endif
