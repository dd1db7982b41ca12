// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/ColourReduction.h"
#include "gif/GIFColorMap.h"
#include "gif/GIFImageFrame.h"
#include "gif/GIFImageItems.h"
#include "graphics/Bitmap.h"
#include "graphics/Picture.h"
#include "graphics/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gif {

// A GIF image: a header (logical screen and global colour table) and frames. A
// bitmap assigned to it becomes one frame reduced to 8 bits by reductionMode();
// saving writes a GIF file in one forward pass.
class TGIFImage final : public graphics::Picture {
public:
    using WarningHandler =
        std::function<void(const TGIFPersistent& sender, int severity, const std::string& message)>;

    TGIFImage();
    ~TGIFImage() override;

    // graphics::Picture
    void assign(graphics::Bitmap* source) override { importBitmap(source); }
    void saveToStream(graphics::Stream& stream) override { SaveToStream(stream); }

    // Writes the whole file at the stream's position. Raises GIFException "Unsupported
    // GIF version" for an image without frames, before any byte is written.
    void SaveToStream(graphics::Stream& stream);

    // Deletes the frames, empties the global table, makes the screen 0 x 0.
    void clear();
    // Clears the image and imports the bitmap as its one frame (null: only clears). The
    // bitmap may be converted in place to 24 bits. On failure the image stays cleared.
    void importBitmap(graphics::Bitmap* source);

    // Appends a frame and returns its index. A bitmap is imported into a new frame
    // first; an item that is not a frame raises GIFException "Object type not supported
    // for operation".
    int addFrame(graphics::Bitmap& bitmap);
    int addFrame(std::unique_ptr<TGIFItem> item);

    int screenWidth() const noexcept { return header_->screenDescriptor().width; }
    int screenHeight() const noexcept { return header_->screenDescriptor().height; }
    // Raise GIFException "Image width too small for contained frames" (height: "Image
    // height too small for contained frames") when a frame would stick out.
    void setScreenWidth(int width);
    void setScreenHeight(int height);

    // 0 without frames, else 1 ("87a") or 2 ("89a").
    int requiredVersion() const;
    int imageBitsPerPixel() const noexcept;
    int imageColourResolution() const noexcept;
    void prepareScreenDescriptor() noexcept;

    TGIFImageList& frameList() noexcept { return frameList_; }
    const TGIFImageList& frameList() const noexcept { return frameList_; }
    TGIFHeader& header() noexcept { return *header_; }
    const TGIFHeader& header() const noexcept { return *header_; }

    ColourReductionMode reductionMode() const noexcept { return reductionMode_; }
    void setReductionMode(ColourReductionMode mode) noexcept { reductionMode_ = mode; }
    DitherKind ditherChoice() const noexcept { return ditherChoice_; }
    void setDitherChoice(DitherKind kind) noexcept { ditherChoice_ = kind; }
    unsigned colourBits() const noexcept { return colourBits_; }
    void setColourBits(unsigned bits) noexcept { colourBits_ = bits; }
    std::uint8_t compressionKind() const noexcept { return compressionKind_; }

    void setWarningHandler(WarningHandler handler) { warningHandler_ = std::move(handler); }
    // Passes a warning of one of the image's parts to the handler, if any.
    void warning(const TGIFPersistent& sender, int severity, const std::string& message);
    // Progress of the image's parts ("Converting...", "Saving...").
    void reportProgress(graphics::ProgressStage stage, int percent, const std::string& message)
    {
        progress(stage, percent, message);
    }

private:
    TGIFImageList frameList_;
    std::unique_ptr<TGIFHeader> header_;
    ColourReductionMode reductionMode_ = ColourReductionMode::reduceNetscape;
    unsigned colourBits_ = 8;
    DitherKind ditherChoice_ = DitherKind::ditherNearest;
    std::uint8_t compressionKind_ = 0; // LZW
    WarningHandler warningHandler_;
};

} // namespace gif
