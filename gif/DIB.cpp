// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/DIB.h"

#include "gif/GIFException.h"
#include "graphics/BmpHeaders.h"
#include "graphics/Exceptions.h"
#include "graphics/LittleEndian.h"

#include <cstring>
#include <limits>
#include <new>

namespace gif {

namespace {

// Pixel blocks are recycled between writers of the same thread: a capture reduced
// at the same size as the one before touches no fresh memory.
struct BlockPool {
    // Used as a stack: the block given back last is taken first.
    std::vector<std::vector<std::uint8_t>> spare;
    std::vector<std::uint8_t> take(std::size_t size)
    {
        std::vector<std::uint8_t> block;
        if (!spare.empty()) {
            block = std::move(spare.back());
            spare.pop_back();
        }
        // A block is grown but not shrunk, so it can be longer than asked for: one of 900 bytes
        // serves a request for 600 as it is. Recycled bytes keep their old pixels; only the grown
        // part is zeroed.
        if (block.size() < size)
            block.resize(size);
        return block;
    }
    void give(std::vector<std::uint8_t>&& block)
    {
        // At most two blocks are kept. A further one is freed by the assignment below, which also
        // leaves the caller's vector empty.
        if (block.capacity() != 0 && spare.size() < 2)
            spare.push_back(std::move(block));
        block = {};
    }
};

BlockPool& pixelPool()
{
    // One pool per thread needs no lock. A block goes to the pool of the thread that releases it,
    // whichever thread took it.
    thread_local BlockPool pool;
    return pool;
}

} // namespace

TDIBReader::TDIBReader(graphics::Bitmap& bitmap, graphics::PixelFormat format) : TDIB(bitmap, format)
{
    // The conversion happens once, here, so rowPointer can hand out scan lines as they are.
    // Changing the bitmap's format while the reader is in use would break that.
    bitmap.setPixelFormat(format);
}

std::uint8_t* TDIBReader::rowPointer(int row)
{
    return bitmapRef.scanLine(row);
}

TDIBWriter::TDIBWriter(graphics::Bitmap& target, graphics::PixelFormat format, int width, int height,
                       const ColourPalette* palette)
    : TDIB(target, format)
{
    if (format != graphics::PixelFormat::Bits8 && format != graphics::PixelFormat::Bits24)
        throw GIFException("Unsupported PixelFormat");
    // Negative sizes are refused too: they would give negative strides and row counts.
    if (width <= 0 || height <= 0)
        throw GIFException("Invalid image dimensions");
    dibWidth_ = width;
    dibHeight_ = height;
    // Only the pointer is kept; allocateDib reads the colours on the first rowPointer call.
    sourcePalette_ = palette;
}

TDIBWriter::~TDIBWriter()
{
    try {
        commit();
    } catch (...) {
        // A destructor cannot report it; commit() is called first on every normal path.
    }
    releaseDib();
}

void TDIBWriter::ensureDib()
{
    // pixelBlock_ doubles as the sign that a DIB exists: allocateDib sets it last and releaseDib
    // clears it.
    if (!pixelBlock_)
        allocateDib();
}

void TDIBWriter::allocateDib()
{
    releaseDib();
    try {
        const bool eightBit = rowFormat == graphics::PixelFormat::Bits8;
        const int bits = eightBit ? 8 : 24;
        // A 40-byte header, followed for 8 bits by 256 entries of 4 bytes: 40 + 1024 = 1064 bytes.
        infoBlockSize_ = eightBit ? 40 + 256 * 4 : 40;
        infoStorage_.assign(std::size_t(infoBlockSize_), 0);
        infoBlock_ = infoStorage_.data();
        graphics::BmpInfo info;
        info.width = std::uint32_t(dibWidth_);
        info.height = std::uint32_t(dibHeight_);
        info.bitsPerPixel = std::uint32_t(bits);
        if (eightBit) {
            // The header declares 256 colours in use, while this count records how many came from
            // the palette: 16 for a palette of 16, 0 without one.
            const std::size_t n = sourcePalette_ ? std::min<std::size_t>(sourcePalette_->size(), 256) : 0;
            graphics::putBmpColourTable(infoBlock_ + 40, sourcePalette_ ? *sourcePalette_ : ColourPalette{},
                                        256);
            info.coloursUsed = 256;
            info.coloursImportant = std::uint32_t(n);
        }
        graphics::putBmpInfoHeader(infoBlock_, info);
        const auto stride = static_cast<std::int64_t>(graphics::bitmapStride(dibWidth_, bits));
        const std::int64_t size = stride * (dibHeight_ < 0 ? -std::int64_t(dibHeight_) : dibHeight_);
        // Computed in 64 bits and tested before the narrowing to 32 bits below: 50000 x 50000
        // pixels of 24 bits need about 7.5 billion bytes, above the limit of 2147483647.
        if (size > std::numeric_limits<std::int32_t>::max())
            throw graphics::EOutOfMemory("Failed to allocate memory for GIF DIB");
        try {
            pixelStorage_ = pixelPool().take(std::size_t(size));
        } catch (const std::bad_alloc&) {
            throw graphics::EOutOfMemory("Failed to allocate memory for GIF DIB");
        }
        pixelBlockSize_ = std::int32_t(size);
        pixelBlock_ = pixelStorage_.data();
    } catch (...) {
        // Drops a header that was already built, so after a failure no DIB exists and commit does
        // nothing.
        releaseDib();
        throw;
    }
}

void TDIBWriter::releaseDib() noexcept
{
    if (pixelBlock_ || !pixelStorage_.empty())
        pixelPool().give(std::move(pixelStorage_));
    pixelStorage_ = {};
    infoStorage_ = {};
    pixelBlock_ = nullptr;
    infoBlock_ = nullptr;
}

std::uint8_t* TDIBWriter::rowPointer(int row)
{
    ensureDib();
    if (!pixelBlock_)
        throw GIFException("Image has no DIB");
    if (row < 0 || row >= dibHeight_)
        throw graphics::EInvalidGraphicOperation("Scan line index out of range");
    // The bit count sits at offset 14 of the BMP header that allocateDib wrote.
    const auto bits = int(graphics::readLe16(infoBlock_ + 14));
    const std::size_t stride = graphics::bitmapStride(dibWidth_, bits);
    // With a height of 4, row 0 is the fourth row of the block and row 3 the first.
    const int r = dibHeight_ > 0 ? dibHeight_ - 1 - row : row;
    return pixelBlock_ + std::size_t(r) * stride;
}

void TDIBWriter::commit()
{
    if (!pixelBlock_)
        return;
    // The same result as loading the BMP file image "BM" + infoBlock + pixelBlock,
    // without building it: the rows go straight into the bitmap.
    const bool eightBit = rowFormat == graphics::PixelFormat::Bits8;
    const std::size_t stride = graphics::bitmapStride(dibWidth_, eightBit ? 8 : 24);
    graphics::Palette palette;
    if (eightBit) {
        palette.resize(256);
        const std::uint8_t* table = infoBlock_ + 40;
        for (std::size_t i = 0; i < 256; ++i)
            palette[i] = PaletteEntry{table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    }
    try {
        // The target's own device depth is passed back in, so replacing the pixels does not change
        // it.
        bitmapRef.reset(dibWidth_, dibHeight_, rowFormat, bitmapRef.deviceDepth(), false);
        for (int y = 0; y < dibHeight_; ++y)
            std::memcpy(bitmapRef.scanLine(y), pixelBlock_ + std::size_t(dibHeight_ - 1 - y) * stride,
                        stride);
        bitmapRef.setPalette(std::move(palette));
    } catch (...) {
        // Without this the destructor would still find the block and try to commit a second time.
        releaseDib();
        throw;
    }
    releaseDib();
}

} // namespace gif
