// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace graphics {

enum class SeekOrigin { Begin, Current, End };

// A byte stream. write() may take fewer bytes than offered (and says how many);
// writeBuffer() insists on all of them and raises EStreamWriteError otherwise.
class Stream {
public:
    virtual ~Stream() = default;
    virtual std::size_t write(const void* data, std::size_t size) = 0;
    virtual std::size_t read(void* data, std::size_t size);            // default: raises
    virtual std::int64_t seek(std::int64_t offset, SeekOrigin origin); // default: raises

    void writeBuffer(const void* data, std::size_t size);
    void writeByte(std::uint8_t value) { writeBuffer(&value, 1); }
};

// A growable in-memory stream. clear() keeps the capacity so a stream can be reused
// without touching fresh memory.
class MemoryStream : public Stream {
public:
    std::size_t write(const void* data, std::size_t size) override;
    std::size_t read(void* data, std::size_t size) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }
    std::size_t position() const noexcept { return position_; }
    void clear() noexcept;
    void reserve(std::size_t size) { bytes_.reserve(size); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// A file opened for writing (created or truncated). Writes are buffered; the file
// is flushed and closed by close() or the destructor. close() raises
// EStreamWriteError when the final flush fails, the destructor never raises.
class FileWriteStream : public Stream {
public:
    explicit FileWriteStream(const std::string& path); // raises EFileCreateError
    ~FileWriteStream() override;
    FileWriteStream(const FileWriteStream&) = delete;
    FileWriteStream& operator=(const FileWriteStream&) = delete;

    std::size_t write(const void* data, std::size_t size) override;
    void close();

private:
    std::FILE* file_ = nullptr;
};

} // namespace graphics
