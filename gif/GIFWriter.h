// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Stream.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace gif {

// A write-only stream of the GIF encoder. Reading or seeking raises
// std::runtime_error "Invalid stream operation".
class TGIFStream : public graphics::Stream {
public:
    std::size_t read(void* data, std::size_t size) override;
    std::int64_t seek(std::int64_t offset, graphics::SeekOrigin origin) override;
};

// Groups the bytes written to it into GIF data sub-blocks of at most 255 bytes, each
// preceded by its length, on a borrowed target stream. Never writes an empty
// sub-block (that would read as the terminator).
class TGIFWriter final : public TGIFStream {
public:
    explicit TGIFWriter(graphics::Stream& target) noexcept : target_(target) {}
    // Writes the last, partly filled sub-block. Errors are swallowed here: callers that
    // must see them call flushBlock() before the writer goes away.
    ~TGIFWriter() override;
    TGIFWriter(const TGIFWriter&) = delete;
    TGIFWriter& operator=(const TGIFWriter&) = delete;

    std::size_t write(const void* data, std::size_t size) override { return writeBytes(data, size); }
    std::size_t writeBytes(const void* data, std::size_t length);
    void putByte(std::uint8_t value)
    {
        buffer_[fill_++] = value;
        if (fill_ == kBlockSize)
            flushBlock();
    }
    // Hands the buffered bytes to the target as one sub-block; does nothing when the
    // buffer holds none. Raises EStreamWriteError when the target takes fewer bytes.
    void flushBlock();
    bool holdsData() const noexcept { return fill_ > 1; }

private:
    static constexpr int kBlockSize = 256; // length byte + 255 data bytes

    graphics::Stream& target_;
    std::array<std::uint8_t, kBlockSize> buffer_;
    int fill_ = 1; // next free position; byte 0 is the length
};

} // namespace gif
