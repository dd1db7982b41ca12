// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/GIFColorMap.h"
#include "gif/GIFImageItems.h"
#include "graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gif {

// The image descriptor of a frame, laid out as in the file.
struct TGIFFrameDescriptor {
    std::uint8_t separator = 0x2C;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packed = 0;
};

// One frame: image descriptor, local colour table, one palette index per pixel (rows
// top to bottom, back to back) and extension blocks.
class TGIFSubImage final : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage& image);
    ~TGIFSubImage() override;

    // 2 when the local table is sorted or the frame has extension blocks, else 1.
    int requiredVersion() const override;
    // Extensions, then (unless the frame is empty) descriptor, local table, image data.
    void SaveToStream(graphics::Stream& stream) override;

    void clear() noexcept;
    // Stores the bounds; a new width or height gets a new zero-filled pixel buffer.
    // Widens the image's screen to hold the frame (with warnings when the screen was
    // already set). Raises GIFException when the frame would reach beyond 65535.
    void setFrameBounds(int left, int top, int width, int height);
    void setWidth(int width) { setFrameBounds(left(), top(), width, height()); }
    void setHeight(int height) { setFrameBounds(left(), top(), width(), height); }
    int left() const noexcept { return descriptor_.left; }
    int top() const noexcept { return descriptor_.top; }
    int width() const noexcept { return descriptor_.width; }
    int height() const noexcept { return descriptor_.height; }
    bool isEmpty() const noexcept;

    // Makes the frame a copy of the bitmap: 1, 4 and 8-bit bitmaps keep their own
    // colours, any other is first reduced to 8 bits by the image's reduction mode (and
    // is left in 24-bit format).
    void importFrameBitmap(graphics::Bitmap& bitmap);

    void prepareFrameDescriptor() noexcept;

    const TGIFFrameDescriptor& frameDescriptor() const noexcept { return descriptor_; }
    TGIFLocalColorMap& localColourTable() noexcept { return localColourTable_; }
    const TGIFLocalColorMap& localColourTable() const noexcept { return localColourTable_; }
    TGIFExtensionList& extensionList() noexcept { return extensionList_; }
    const TGIFExtensionList& extensionList() const noexcept { return extensionList_; }
    std::uint8_t* pixelBuffer() noexcept { return pixels_.get(); }
    const std::uint8_t* pixelBuffer() const noexcept { return pixels_.get(); }
    std::size_t pixelBufferSize() const noexcept { return pixelCount_; }
    // After an import: the indexed bitmap the pixels came from.
    const graphics::Bitmap* displayBitmap() const noexcept { return displayBitmap_.get(); }
    bool transparent() const noexcept { return transparent_; }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const noexcept;
    };

    void allocatePixelBuffer();
    void freeDisplayState() noexcept;
    void importPixels(graphics::Bitmap& bitmap, int format);

    TGIFFrameDescriptor descriptor_;
    std::unique_ptr<graphics::Bitmap> displayBitmap_;
    std::unique_ptr<std::uint8_t, FreeDeleter> pixels_;
    std::size_t pixelCount_ = 0;
    TGIFLocalColorMap localColourTable_;
    TGIFExtensionList extensionList_;
    bool transparent_ = false;
    TGIFExtension* graphicControlExtension_ = nullptr;
};

} // namespace gif
