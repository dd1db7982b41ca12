// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/GIFImage.h"

#include "gif/GIFException.h"
#include "graphics/Exceptions.h"

#include <algorithm>

namespace gif {

namespace {
// Holds a GIF image as a header plus an ordered list of frames and drives the saving of both. A
// bitmap enters through importBitmap or addFrame: a new TGIFSubImage converts it, widening the
// logical screen through setScreenWidth and setScreenHeight on the way, and only then joins the
// list. Saving runs header, frames, trailer; the header calls back into requiredVersion and
// prepareScreenDescriptor, so both must reflect the frames present at that moment.
const std::string kSaving = "Saving...";
constexpr int kMaxDimension = 65535; // screen sizes are 16 bits

// Must run before a size is narrowed to 16 bits: 65536 would otherwise be stored as 0.
void checkScreenSize(int value)
{
    if (value < 0)
        throw GIFException("Invalid image dimensions");
    if (value > kMaxDimension)
        throw GIFException("Image too large for GIF (more than 65535 pixels wide or high)");
}
} // namespace

TGIFImage::TGIFImage() : frameList_(*this), header_(std::make_unique<TGIFHeader>(*this))
{
    clear();
}

TGIFImage::~TGIFImage() = default;

// Writes the screen fields directly and leaves the background index, aspect ratio, reduction
// settings and warning handler as they are. The packed byte is rebuilt last because it depends on
// the emptied tables.
void TGIFImage::clear()
{
    frameList_.clear();
    header_->globalColourTable().clear();
    header_->screenDescriptor().width = 0;
    header_->screenDescriptor().height = 0;
    prepareScreenDescriptor();
}

void TGIFImage::importBitmap(graphics::Bitmap* source)
{
    clear();
    if (!source)
        return;
    auto frame = std::make_unique<TGIFSubImage>(*this);
    try {
        frame->importFrameBitmap(*source);
        addFrame(std::move(frame));
    } catch (const graphics::EConvertError&) {
        // The failed frame never reached the list, but it may already have enlarged the screen, so
        // the image is cleared again.
        clear();
        throw graphics::EConvertError("Cannot assign a Bitmap to a TGIFImage");
    } catch (...) {
        clear();
        throw;
    }
}

int TGIFImage::addFrame(graphics::Bitmap& bitmap)
{
    auto frame = std::make_unique<TGIFSubImage>(*this);
    frame->importFrameBitmap(bitmap);
    return addFrame(std::move(frame));
}

int TGIFImage::addFrame(std::unique_ptr<TGIFItem> item)
{
    // The type is tested while item still owns the object, so a rejected item is deleted when the
    // exception leaves.
    auto* frame = dynamic_cast<TGIFSubImage*>(item.get());
    if (!frame)
        throw GIFException("Object type not supported for operation");
    item.release();
    const int index = frameList_.add(std::unique_ptr<TGIFSubImage>(frame));
    changed();
    return index;
}

void TGIFImage::setScreenWidth(int width)
{
    checkScreenSize(width);
    for (int i = 0; i < frameList_.count(); ++i) {
        const TGIFSubImage& frame = frameList_.frame(i);
        // A frame may touch the edge: left 10 and width 20 need a screen width of at least 30.
        if (width < frame.left() + frame.width())
            throw GIFException("Image width too small for contained frames");
    }
    if (width != screenWidth()) {
        header_->screenDescriptor().width = std::uint16_t(width);
        changed();
    }
}

void TGIFImage::setScreenHeight(int height)
{
    checkScreenSize(height);
    for (int i = 0; i < frameList_.count(); ++i) {
        const TGIFSubImage& frame = frameList_.frame(i);
        if (height < frame.top() + frame.height())
            throw GIFException("Image height too small for contained frames");
    }
    if (height != screenHeight()) {
        header_->screenDescriptor().height = std::uint16_t(height);
        changed();
    }
}

int TGIFImage::requiredVersion() const
{
    // Stays 0 without frames, which is the value TGIFHeader::SaveToStream rejects. The loop ends
    // early at 2, the highest version there is.
    int version = 0;
    for (int i = 0; i < frameList_.count() && version < 2; ++i)
        version = std::max(version, frameList_.frame(i).requiredVersion());
    return version;
}

// Takes the widest of the global and local tables. A frame without a local table is encoded with
// this value.
int TGIFImage::imageBitsPerPixel() const noexcept
{
    int bits = header_->globalColourTable().bitsPerPixel();
    for (int i = 0; i < frameList_.count(); ++i)
        bits = std::max(bits, frameList_.frame(i).localColourTable().bitsPerPixel());
    return bits;
}

int TGIFImage::imageColourResolution() const noexcept
{
    // An empty table counts as -1.
    int resolution = header_->globalColourTable().bitsPerPixel() - 1;
    for (int i = 0; i < frameList_.count(); ++i)
        resolution = std::max(resolution, frameList_.frame(i).localColourTable().bitsPerPixel() - 1);
    return resolution;
}

// Bit 7 marks a global table, bits 4 to 6 hold the colour resolution, bit 3 the sort flag and bits
// 0 to 2 the bits per pixel less one. An unsorted global table of 8 bits gives 0x80 | 0x70 | 0x07
// = 0xF7.
void TGIFImage::prepareScreenDescriptor() noexcept
{
    const TGIFGlobalColorMap& global = header_->globalColourTable();
    int packed = 0;
    if (global.entryCount() > 0) {
        packed |= 0x80;
        if (global.sortedByUse())
            packed |= 0x08;
    }
    packed |= (imageColourResolution() << 4) & 0x70;
    packed |= (imageBitsPerPixel() - 1) & 7;
    header_->screenDescriptor().packed = std::uint8_t(packed);
}

void TGIFImage::warning(const TGIFPersistent& sender, int severity, const std::string& message)
{
    if (warningHandler_)
        warningHandler_(sender, severity, message);
}

void TGIFImage::SaveToStream(graphics::Stream& stream)
{
    using graphics::ProgressStage;
    progress(ProgressStage::Starting, 0, kSaving);
    try {
        header_->SaveToStream(stream);
        const int count = frameList_.count();
        for (int i = 0; i < count; ++i) {
            frameList_.frame(i).SaveToStream(stream);
            // Adding count / 2 rounds to the nearest percent: three frames report 33, 67 and 100.
            progress(ProgressStage::Running, ((i + 1) * 100 + count / 2) / count, kSaving);
        }
        TGIFTrailer(*this).SaveToStream(stream);
    } catch (...) {
        // Closes the progress begun by Starting even when writing fails, then lets the error
        // continue to the caller.
        progress(ProgressStage::Ending, 0, kSaving);
        throw;
    }
    progress(ProgressStage::Ending, 100, kSaving);
}

} // namespace gif
