// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every file the program writes goes through here: the bytes go to a temporary file
// beside the target, which replaces the target only once complete. A failed write
// leaves whatever was there before and no partial file.

#include "graphics/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace graphics {

// One file being written. A symbolic link at the path is followed: the file it points
// to is replaced and the link itself stays. An existing target that is not a regular
// file (a device, a pipe) cannot be replaced and is written in place.
class AtomicFile {
public:
    // Raises EFileCreateError with the reason (strerror) when the file cannot be made.
    explicit AtomicFile(const std::string& path);
    // Removes the temporary file unless commit() has put it in place.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Raises EStreamWriteError with the reason.
    void write(const void* data, std::size_t size);
    // Flushes the data to disk and puts the file in place; raises EStreamWriteError.
    void commit();

    // The file that is replaced (the path with its links followed).
    const std::string& target() const noexcept { return target_; }

private:
    std::string target_;
    std::string temporary_; // empty when writing in place
    int fd_ = -1;
    bool committed_ = false;
};

// Writes the whole file at once through an AtomicFile.
void writeFileAtomically(const std::string& path, const void* data, std::size_t size);

// A buffered stream over an AtomicFile, for writers that produce many small pieces.
class AtomicFileStream : public Stream {
public:
    explicit AtomicFileStream(const std::string& path);
    std::size_t write(const void* data, std::size_t size) override; // raises on failure
    void commit();

private:
    void flush();
    AtomicFile file_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace graphics
