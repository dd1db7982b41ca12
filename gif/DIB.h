// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/Palettes.h"
#include "graphics/Bitmap.h"

#include <cstdint>
#include <vector>

namespace gif {

// Row access to a bitmap for the colour reduction. Rows are counted from the top.
class TDIB {
public:
    TDIB(graphics::Bitmap& bitmap, graphics::PixelFormat format) : bitmapRef(bitmap), rowFormat(format) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    virtual std::uint8_t* rowPointer(int row) = 0;

    graphics::Bitmap& bitmap() const noexcept { return bitmapRef; }
    graphics::PixelFormat format() const noexcept { return rowFormat; }

protected:
    graphics::Bitmap& bitmapRef;
    graphics::PixelFormat rowFormat;
};

// Reads an existing bitmap in the given format, which it first imposes on the
// bitmap: the pixels are converted in place and the bitmap keeps the new format.
class TDIBReader : public TDIB {
public:
    TDIBReader(graphics::Bitmap& bitmap, graphics::PixelFormat format);
    // The bitmap's own row address (its scan line).
    std::uint8_t* rowPointer(int row) override;
};

// Builds a new 8-bit (with a 256-entry colour table from `palette`) or 24-bit image
// in memory, row by row; its destructor makes it the content of the target bitmap.
// Memory is taken on the first rowPointer() call: a writer that hands out no row
// leaves its target unchanged. The pixel block is not cleared: write every pixel.
// Raises GIFException "Unsupported PixelFormat" for other formats and then
// "Invalid image dimensions" for a zero width or height.
class TDIBWriter : public TDIB {
public:
    // `palette` may be null (the colour table is then all zero); it must outlive the writer.
    TDIBWriter(graphics::Bitmap& target, graphics::PixelFormat format, int width, int height,
               const ColourPalette* palette);
    // Commits (see commit()) unless that was done; errors are dropped here, so call
    // commit() to see them.
    ~TDIBWriter() override;

    // Makes the DIB the content of the target bitmap, as loading the equivalent BMP
    // file image would (8-bit: a palette of all 256 colour-table entries), then frees
    // it. Does nothing when no row was handed out.
    void commit();

    // The address of a row (0 = top) in the pixel block, which is stored bottom-up.
    // Raises EInvalidGraphicOperation "Scan line index out of range" outside 0..height-1.
    std::uint8_t* rowPointer(int row) override;

    // The BMP information header (+ colour table) and the pixel rows; null until the
    // first rowPointer() call.
    const std::uint8_t* infoBlock() const noexcept { return infoBlock_; }
    const std::uint8_t* pixelBlock() const noexcept { return pixelBlock_; }
    std::int32_t infoBlockSize() const noexcept { return infoBlockSize_; }
    std::int32_t pixelBlockSize() const noexcept { return pixelBlockSize_; }

private:
    void ensureDib();
    void allocateDib();
    void releaseDib() noexcept;
    void commitToBitmap();

    std::uint8_t* infoBlock_ = nullptr;
    std::uint8_t* pixelBlock_ = nullptr;
    std::int32_t infoBlockSize_ = 0;
    std::int32_t pixelBlockSize_ = 0;
    const ColourPalette* sourcePalette_ = nullptr;
    std::int32_t dibHeight_ = 0;
    std::int32_t dibWidth_ = 0;
    std::vector<std::uint8_t> infoStorage_;
    std::vector<std::uint8_t> pixelStorage_;
};

} // namespace gif
