// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every file the program writes goes through here: the bytes go to a temporary file
// beside the target, which replaces the target only once complete. A failed write
// leaves whatever was there before and no partial file. Where the file system offers
// unnamed files (O_TMPFILE) the temporary file has no name until it is complete, so a
// crash or SIGKILL leaves nothing behind; elsewhere it is a hidden ".fotomarco-*.tmp"
// that removeStaleTemporaries() clears later.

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
    void openNamedTemporary(const std::string& path, const std::string& folder);
    // Gives the unnamed file a temporary name beside the target.
    void linkUnnamed(int fd);

    std::string target_;
    std::string temporary_; // the named temporary file; empty while it has no name
    int fd_ = -1;
    bool inPlace_ = false; // a device or pipe written directly
    bool unnamed_ = false; // O_TMPFILE: no name until commit()
    bool committed_ = false;
};

// Removes this program's own temporary files (".fotomarco-XXXXXXXXXX.tmp", regular files
// owned by this user) in folder that were last written more than maxAgeSeconds ago: what
// a crash left where the file system has no unnamed files. Nothing else is touched, and
// errors are ignored. Returns how many were removed.
int removeStaleTemporaries(const std::string& folder, long long maxAgeSeconds = 24 * 60 * 60);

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
