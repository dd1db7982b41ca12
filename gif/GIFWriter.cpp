// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/GIFWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace gif {

std::size_t TGIFStream::read(void*, std::size_t)
{
    throw std::runtime_error("Invalid stream operation");
}

std::int64_t TGIFStream::seek(std::int64_t, graphics::SeekOrigin)
{
    throw std::runtime_error("Invalid stream operation");
}

TGIFWriter::~TGIFWriter()
{
    try {
        flushBlock();
    } catch (...) {
        // The error that ended the encoding is already on its way.
    }
}

std::size_t TGIFWriter::writeBytes(const void* data, std::size_t length)
{
    auto* from = static_cast<const std::uint8_t*>(data);
    std::size_t left = length;
    while (left > 0) {
        const std::size_t n = std::min<std::size_t>(left, kBlockSize - fill_);
        std::memcpy(buffer_.data() + fill_, from, n);
        fill_ += static_cast<int>(n);
        from += n;
        left -= n;
        if (fill_ == kBlockSize)
            flushBlock();
    }
    return length;
}

void TGIFWriter::flushBlock()
{
    if (!holdsData())
        return;
    const int count = fill_;
    buffer_[0] = static_cast<std::uint8_t>(count - 1);
    // Forget the block before writing it, so a failed write is not retried later.
    fill_ = 1;
    target_.writeBuffer(buffer_.data(), static_cast<std::size_t>(count));
}

} // namespace gif
