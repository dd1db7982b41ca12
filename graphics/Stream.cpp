// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/Stream.h"

#include "graphics/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace graphics {

// Implements a byte stream over memory and over a C file. A stream type must supply write();
// read() and seek() raise unless overridden, which MemoryStream does and FileWriteStream does not.
// Callers that need all their bytes taken go through writeBuffer(), which turns a short write into
// an exception. In memory one position serves both reading and writing, so a reader seeks back
// after writing.
std::size_t Stream::read(void*, std::size_t)
{
    throw GraphicsError("Stream read not supported");
}

std::int64_t Stream::seek(std::int64_t, SeekOrigin)
{
    throw GraphicsError("Stream seek not supported");
}

void Stream::writeBuffer(const void* data, std::size_t size)
{
    if (size != 0 && write(data, size) != size)
        throw EStreamWriteError();
}

std::size_t MemoryStream::write(const void* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t end = position_ + size;
    // Grows only when the write passes the end; inside the stream it overwrites, and the bytes
    // behind it stay.
    if (end > bytes_.size())
        bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, data, size);
    position_ = end;
    return size;
}

std::size_t MemoryStream::read(void* data, std::size_t size)
{
    // The position may lie past the end after a seek; without this test the subtraction below
    // would wrap.
    if (position_ >= bytes_.size())
        return 0;
    const std::size_t count = std::min(size, bytes_.size() - position_);
    std::memcpy(data, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

std::int64_t MemoryStream::seek(std::int64_t offset, SeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = std::int64_t(position_);
    else if (origin == SeekOrigin::End)
        base = std::int64_t(bytes_.size());
    const std::int64_t target = base + offset;
    if (target < 0)
        throw GraphicsError("Stream seek before its start");
    // A position beyond the end is allowed; a later write fills the gap with zeros.
    position_ = std::size_t(target);
    return target;
}

void MemoryStream::clear() noexcept
{
    bytes_.clear();
    position_ = 0;
}

FileWriteStream::FileWriteStream(const std::string& path)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throw EFileCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
}

FileWriteStream::~FileWriteStream()
{
    if (file_)
        std::fclose(file_);
}

std::size_t FileWriteStream::write(const void* data, std::size_t size)
{
    if (!file_ || size == 0)
        return 0;
    return std::fwrite(data, 1, size, file_);
}

void FileWriteStream::close()
{
    if (!file_)
        return;
    std::FILE* f = file_;
    // Cleared before anything can throw, so neither a second close() nor the destructor closes the
    // handle again.
    file_ = nullptr;
    // ferror also reports writes that failed earlier. fclose below runs even after a failed flush,
    // to release the handle.
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    const bool closed = std::fclose(f) == 0;
    if (!flushed || !closed)
        throw EStreamWriteError();
}

} // namespace graphics
