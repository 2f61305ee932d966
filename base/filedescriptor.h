#pragma once

#include "base/platform.h"

#include <utility>

// An open file descriptor, closed when the guard goes (-1: none).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    ~FileDescriptor() { closeNow(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Gives the descriptor away: it is no longer closed here.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports whether the close went well (errno tells why not); true
    // when there was nothing to close.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || platform::close(fd) == 0;
    }
    // Closes now, whatever comes of it.
    void closeNow() { static_cast<void>(close()); }

private:
    int m_fd;
};
