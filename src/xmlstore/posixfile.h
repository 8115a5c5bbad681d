// The small layer of POSIX file handling that loading, locking and saving
// share: an owned descriptor, complete writes, and the names behind links.
#ifndef TREEVAL_POSIXFILE_H
#define TREEVAL_POSIXFILE_H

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

// write() may write less than asked (a signal, a nearly full disk): goes on
// until everything is written or the system reports an error (errno set).
bool writeAll(int fd, const char* data, std::size_t size);

#endif
