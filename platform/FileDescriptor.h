// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain POSIX descriptors for the desktop back ends (pipes, sockets): an owner that closes
// one, and the loop that moves a whole buffer through one.

#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

// A file descriptor closed when its owner goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const noexcept { return fd_; }
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// What a step that finds a non-blocking descriptor busy (EAGAIN) means: a socket that its
// step polls first tries again; a blocking pipe never says so and fails.
enum class WhenBusy { Fail, TryAgain };

// Moves size bytes at data through step (one read, write, send or recv: it returns what they
// return) until all have moved. A signal does not stop it; the stream's end or an error
// gives false.
template <typename Byte, typename Step>
bool transferAll(Byte* data, std::size_t size, WhenBusy whenBusy, Step step)
{
    while (size > 0) {
        const ssize_t n = step(data, size);
        if (n < 0 && (errno == EINTR || (errno == EAGAIN && whenBusy == WhenBusy::TryAgain)))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace platform
