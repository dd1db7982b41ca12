// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/GIFImageFrame.h"

#include "gif/ColourReduction.h"
#include "gif/DIB.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/LZWEncoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace gif {

namespace {

// Turns a bitmap into one GIF frame, with a palette index per pixel and a local colour table, and
// writes that frame out. importFrameBitmap clears the frame, sizes it, obtains an indexed or
// reduced bitmap and has importPixels fill the buffer and the table. Sizing goes through
// setFrameBounds, which replaces the buffer, drops the display bitmap and enlarges the owning
// image's screen, so it must come before the pixels are read. SaveToStream later derives the
// packed byte and the code size from the local table, or from the whole image if that table is
// empty.
constexpr int kMaxDimension = 65535; // descriptor fields are 16 bits
const std::string kConverting = "Converting...";

[[noreturn]] void tooLarge()
{
    throw GIFException("Image too large for GIF (more than 65535 pixels wide or high)");
}

// Progress is reported before every 32nd row, not per row.
class RowProgress {
public:
    RowProgress(TGIFImage& image, int height) : image_(image), height_(height) {}
    // The division needs a height above 0, which holds because calls come from inside the row
    // loops. With 200 rows, row 32 reports 16 percent.
    void beforeRow(int row)
    {
        if (row % 32 == 0)
            image_.reportProgress(graphics::ProgressStage::Running, int(std::int64_t(row) * 100 / height_),
                                  kConverting);
    }

private:
    TGIFImage& image_;
    int height_;
};

} // namespace

// The buffer comes from calloc, so it has to go back through free and not delete.
void TGIFSubImage::FreeDeleter::operator()(std::uint8_t* p) const noexcept
{
    std::free(p);
}

TGIFSubImage::TGIFSubImage(TGIFImage& image)
    : TGIFItem(image), localColourTable_(*this), extensionList_(image)
{
}

TGIFSubImage::~TGIFSubImage() = default;

int TGIFSubImage::requiredVersion() const
{
    // The sort flag belongs to 89a, so a sorted table settles the version before the extensions
    // are looked at.
    if (localColourTable_.sortedByUse())
        return 2;
    int version = 1;
    for (int i = 0; i < extensionList_.count(); ++i)
        version = std::max(version, extensionList_.extension(i).requiredVersion());
    return version;
}

// Also true halfway through sizing, when the width is set and the height is still 0. SaveToStream
// then writes no image block.
bool TGIFSubImage::isEmpty() const noexcept
{
    return !pixels_ || pixelCount_ == 0 || descriptor_.width == 0 || descriptor_.height == 0;
}

void TGIFSubImage::freeDisplayState() noexcept
{
    displayBitmap_.reset();
}

// The old buffer and its count are dropped first, so a failed allocation leaves a null pointer
// with a count of 0 and the two still agree.
void TGIFSubImage::allocatePixelBuffer()
{
    pixels_.reset();
    pixelCount_ = 0;
    // Widened before multiplying: 65535 x 65535 is 4294836225, more than a 32-bit int holds.
    const std::size_t count = std::size_t(descriptor_.width) * descriptor_.height;
    if (count == 0)
        return;
    // calloc: fresh pages come zeroed without a pass over them.
    auto* memory = static_cast<std::uint8_t*>(std::calloc(count, 1));
    if (!memory)
        throw std::bad_alloc();
    pixels_.reset(memory);
    pixelCount_ = count;
}

// Left and top are kept, so a frame that is imported again stays at its position.
void TGIFSubImage::clear() noexcept
{
    extensionList_.clear();
    localColourTable_.clear();
    pixels_.reset();
    pixelCount_ = 0;
    descriptor_.height = 0;
    descriptor_.width = 0;
    transparent_ = false;
    graphicControlExtension_ = nullptr;
    freeDisplayState();
}

// Both range checks come before the first store, so a rejected call leaves the frame as it was.
// For a 100 x 40 frame at left 20, top 0 on a 100 x 50 screen, the screen becomes 120 wide, its
// height stays 50, and two warnings go out: one for the width and the closing one.
void TGIFSubImage::setFrameBounds(int left, int top, int width, int height)
{
    if (left < 0 || top < 0 || width < 0 || height < 0)
        throw GIFException("Invalid image dimensions");
    // The sum is taken in 64 bits because two large int arguments could overflow before the
    // comparison.
    if (left + std::int64_t(width) > kMaxDimension || top + std::int64_t(height) > kMaxDimension)
        tooLarge();
    // Compared before the descriptor is overwritten; a frame that only moves keeps its pixels and
    // display bitmap.
    const bool resized = width != descriptor_.width || height != descriptor_.height;
    descriptor_.left = std::uint16_t(left);
    descriptor_.top = std::uint16_t(top);
    descriptor_.width = std::uint16_t(width);
    descriptor_.height = std::uint16_t(height);
    if (resized) {
        freeDisplayState();
        allocatePixelBuffer();
    }

    TGIFImage& owner = image();
    bool warned = false;
    if (owner.screenWidth() < left + width) {
        // A width of 0 means the screen has not been sized yet, so the first frame sets it without
        // a warning.
        if (owner.screenWidth() >= 1) {
            warn(1, "Image width too small for contained frames");
            warned = true;
        }
        owner.setScreenWidth(left + width);
    }
    if (owner.screenHeight() < top + height) {
        if (owner.screenHeight() >= 1) {
            warn(1, "Image height too small for contained frames");
            warned = true;
        }
        owner.setScreenHeight(top + height);
    }
    if (warned)
        warn(1, "Image exceeds Logical Screen size");
}

void TGIFSubImage::prepareFrameDescriptor() noexcept
{
    // With a local table the whole byte is rebuilt: a sorted table of 4 bits per pixel gives 0x80
    // | 0x20 | 3 = 0xA3. Without one, the mask 0x58 removes the table flag, the sort flag and the
    // size bits.
    if (localColourTable_.entryCount() > 0)
        descriptor_.packed = std::uint8_t(0x80 | (localColourTable_.sortedByUse() ? 0x20 : 0) |
                                          ((localColourTable_.bitsPerPixel() - 1) & 7));
    else
        descriptor_.packed &= 0x58;
}

void TGIFSubImage::SaveToStream(graphics::Stream& stream)
{
    // Extensions go first because a graphic control extension applies to the image that follows
    // it. They are written even for an empty frame.
    extensionList_.SaveToStream(stream);
    if (isEmpty())
        return;
    // Has to precede the block below, which copies the packed byte.
    prepareFrameDescriptor();
    const TGIFFrameDescriptor& d = descriptor_;
    // Assembled byte by byte, so neither struct padding nor the machine's byte order reaches the
    // file. A width of 300 (0x012C) becomes 0x2C, 0x01.
    const std::uint8_t block[10] = {d.separator,
                                    std::uint8_t(d.left & 0xFF),
                                    std::uint8_t(d.left >> 8),
                                    std::uint8_t(d.top & 0xFF),
                                    std::uint8_t(d.top >> 8),
                                    std::uint8_t(d.width & 0xFF),
                                    std::uint8_t(d.width >> 8),
                                    std::uint8_t(d.height & 0xFF),
                                    std::uint8_t(d.height >> 8),
                                    d.packed};
    stream.write(block, sizeof block);
    localColourTable_.writeColourTable(stream);

    int bits, colours;
    if (localColourTable_.entryCount() > 0) {
        bits = localColourTable_.bitsPerPixel();
        colours = localColourTable_.entryCount();
    } else {
        // Without a local table the code size follows the widest table of the image, and the
        // colour count is the full power of two: 8 bits give 256.
        bits = image().imageBitsPerPixel();
        colours = 1 << bits;
    }
    // The height is passed before the width.
    TLZWEncoder().encodeFrame(stream, bits, colours, pixels_.get(), d.height, d.width);
}

void TGIFSubImage::importFrameBitmap(graphics::Bitmap& bitmap)
{
    clear();
    if (bitmap.empty())
        return;
    if (bitmap.width() > kMaxDimension || bitmap.height() > kMaxDimension)
        tooLarge();
    // The cleared height is still 0 here, so this call allocates nothing; setHeight then creates
    // the buffer. Both calls drop the display bitmap, which is why it is made afterwards.
    setWidth(bitmap.width());
    setHeight(bitmap.height());

    TGIFImage& owner = image();
    using graphics::PixelFormat;
    PixelFormat format = bitmap.pixelFormat();
    if (format == PixelFormat::Bits1 || format == PixelFormat::Bits4 || format == PixelFormat::Bits8) {
        displayBitmap_ = std::make_unique<graphics::Bitmap>(bitmap);
    } else {
        displayBitmap_ = makeIndexedBitmap(bitmap, owner.reductionMode(), owner.ditherChoice(),
                                           owner.colourBits(), nullptr);
        // Read again because the reduction may return a bitmap that is not 8-bit.
        format = displayBitmap_->pixelFormat();
    }
    if (!pixels_ || pixelCount_ != std::size_t(width()) * std::size_t(height()))
        allocatePixelBuffer();

    owner.reportProgress(graphics::ProgressStage::Starting, 0, kConverting);
    try {
        // Anything without a palette format is read as 24-bit, the layout the default branch of
        // importPixels expects.
        if (format != PixelFormat::Bits1 && format != PixelFormat::Bits4 && format != PixelFormat::Bits8)
            format = PixelFormat::Bits24;
        importPixels(*displayBitmap_, int(format));
    } catch (...) {
        owner.reportProgress(graphics::ProgressStage::Ending, 0, kConverting);
        throw;
    }
    owner.reportProgress(graphics::ProgressStage::Ending, 100, kConverting);
}

// Expects pixels_ to hold width x height bytes. Palette formats import the palette and keep the
// bitmap's indices; 24-bit pixels build the table as they are read. The output pointer moves by
// exactly w per row, since the frame's rows have no padding, while input rows are fetched one at a
// time from the reader.
void TGIFSubImage::importPixels(graphics::Bitmap& bitmap, int format)
{
    using graphics::PixelFormat;
    TDIBReader reader(bitmap, PixelFormat(format));
    const int w = width(), h = height();
    RowProgress progress(image(), h);
    std::uint8_t* out = pixels_.get();

    switch (PixelFormat(format)) {
    case PixelFormat::Bits8:
        localColourTable_.importPalette(bitmap.palette());
        for (int row = 0; row < h; ++row, out += w) {
            progress.beforeRow(row);
            std::memcpy(out, reader.rowPointer(row), std::size_t(w));
        }
        break;
    case PixelFormat::Bits4:
        localColourTable_.importPalette(bitmap.palette());
        for (int row = 0; row < h; ++row, out += w) {
            progress.beforeRow(row);
            const std::uint8_t* in = reader.rowPointer(row);
            // The high half of a byte is the left pixel: 0x3A yields 3, then 10.
            for (int x = 0; x < w; ++x)
                out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
        }
        break;
    case PixelFormat::Bits1:
        localColourTable_.importPalette(bitmap.palette());
        for (int row = 0; row < h; ++row, out += w) {
            progress.beforeRow(row);
            const std::uint8_t* in = reader.rowPointer(row);
            // The top bit is the leftmost pixel: 0xA0 starts with 1, 0, 1, 0, and pixel 10 is bit
            // 5 of the second byte.
            for (int x = 0; x < w; ++x)
                out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        }
        break;
    default: {
        // True colour: the colours are collected from the pixels, with a cache of the
        // 8 colours seen last so that runs skip the table search.
        constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
        // Colours use only 24 bits, so the empty marker cannot equal one.
        std::array<std::pair<std::uint32_t, int>, 8> cache;
        cache.fill({kEmptySlot, 0});
        int last = 0;
        for (int row = 0; row < h; ++row, out += w) {
            progress.beforeRow(row);
            const std::uint8_t* in = reader.rowPointer(row);
            for (int x = 0; x < w; ++x, in += 3) {
                const std::uint32_t colour =
                    std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16;
                // The search starts at the slot used last and walks backwards; adding 7 modulo 8
                // steps down by one, so slot 0 is followed by 7. It ends at a match, at an empty
                // slot or after a full circle.
                int slot = last, found = -1;
                do {
                    if (cache[std::size_t(slot)].first == kEmptySlot)
                        break;
                    if (cache[std::size_t(slot)].first == colour) {
                        found = slot;
                        break;
                    }
                    slot = (slot + 7) & 7;
                } while (slot != last);
                if (found >= 0) {
                    last = found;
                    out[x] = std::uint8_t(cache[std::size_t(found)].second);
                } else {
                    // Table entries stay blue-first until all rows are done. Swapping them earlier
                    // would make later lookups compare against exchanged channels.
                    const int index = localColourTable_.addUniqueColour(colour);
                    out[x] = std::uint8_t(index);
                    // The new colour takes the slot after the last one used, wrapping from 7 to 0
                    // and replacing what was there.
                    last = (last + 1) & 7;
                    cache[std::size_t(last)] = {colour, index};
                }
            }
        }
        // The entries were collected from blue-first values.
        for (int i = 0; i < localColourTable_.entryCount(); ++i)
            std::swap(localColourTable_.entry(i).red, localColourTable_.entry(i).blue);
        break;
    }
    }
}

} // namespace gif
