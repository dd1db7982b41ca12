// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/GIFColorMap.h"
#include "graphics/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gif {

class TGIFImage;

// Base of every block of a GIF file: header, frame, trailer, extension.
class TGIFItem : public TGIFPersistent {
public:
    explicit TGIFItem(TGIFImage& image) noexcept : image_(&image) {}

    // 1 for "87a", 2 for "89a".
    virtual int requiredVersion() const { return 1; }
    virtual void warn(int severity, const std::string& message);
    virtual void SaveToStream(graphics::Stream& stream) = 0;
    // Writes the item into a new file that replaces the one at the path once complete;
    // a failed save leaves what was there.
    void SaveToFile(const std::string& path);

    TGIFImage& image() const noexcept { return *image_; }

private:
    TGIFImage* image_;
};

// The logical screen descriptor, laid out as in the file.
struct TGIFScreenDescriptor {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packed = 0;
    std::uint8_t backgroundColourIndex = 0;
    std::uint8_t aspectRatio = 0;
};

class TGIFHeader final : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage& image);

    // Empties the global table and zeroes the screen descriptor.
    void clear() noexcept;
    // Signature, version, screen descriptor and global table. Raises GIFException
    // "Unsupported GIF version" for an image without frames, before writing anything.
    void SaveToStream(graphics::Stream& stream) override;

    TGIFScreenDescriptor& screenDescriptor() noexcept { return screen_; }
    const TGIFScreenDescriptor& screenDescriptor() const noexcept { return screen_; }
    TGIFGlobalColorMap& globalColourTable() noexcept { return globalColourTable_; }
    const TGIFGlobalColorMap& globalColourTable() const noexcept { return globalColourTable_; }

private:
    TGIFScreenDescriptor screen_;
    TGIFGlobalColorMap globalColourTable_;
};

class TGIFTrailer final : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(graphics::Stream& stream) override; // the byte 0x3B
};

// Base of the extension blocks of a frame; each kind requires "89a".
class TGIFExtension : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    int requiredVersion() const override { return 2; }
    virtual std::uint8_t extensionLabel() const = 0;
    // 0x21, the label, then the body.
    void SaveToStream(graphics::Stream& stream) override;

protected:
    // The data sub-blocks and their terminator.
    virtual void saveBody(graphics::Stream& stream) = 0;
};

// Graphic control extension (label 0xF9): how long a frame stays, what happens to it
// afterwards, and which index (if any) lets what lies beneath show through.
class TGIFGraphicControlExtension final : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    std::uint8_t extensionLabel() const override { return 0xF9; }

    // 0 unspecified, 1 do not dispose, 2 restore to background, 3 restore previous.
    std::uint8_t disposal = 0;
    std::uint16_t delayCentiseconds = 0;
    bool transparent = false;
    std::uint8_t transparentIndex = 0;

protected:
    void saveBody(graphics::Stream& stream) override;
};

// Application extension (label 0xFF): an 8-byte identifier, a 3-byte authentication
// code and the application's data as sub-blocks.
class TGIFApplicationExtension final : public TGIFExtension {
public:
    TGIFApplicationExtension(TGIFImage& image, const std::string& identifier,
                             const std::string& authentication, std::vector<std::uint8_t> data);
    std::uint8_t extensionLabel() const override { return 0xFF; }

    // NETSCAPE2.0 with a loop count (0: for ever).
    static std::unique_ptr<TGIFApplicationExtension> netscapeLoop(TGIFImage& image, std::uint16_t loops);

protected:
    void saveBody(graphics::Stream& stream) override;

private:
    std::uint8_t identification_[11] = {};
    std::vector<std::uint8_t> data_;
};

// An ordered list that owns its items.
class TGIFList : public TGIFPersistent {
public:
    explicit TGIFList(TGIFImage& image) noexcept : image_(&image) {}

    virtual void warn(int severity, const std::string& message);
    // Writes every item in order.
    virtual void SaveToStream(graphics::Stream& stream);

    int count() const noexcept { return int(items_.size()); }
    bool empty() const noexcept { return items_.empty(); }
    void clear() noexcept { items_.clear(); }
    TGIFImage& image() const noexcept { return *image_; }

protected:
    int addItem(std::unique_ptr<TGIFItem> item);
    TGIFItem& itemAt(int index) const { return *items_.at(std::size_t(index)); }

private:
    TGIFImage* image_;
    std::vector<std::unique_ptr<TGIFItem>> items_;
};

class TGIFSubImage;

class TGIFImageList final : public TGIFList {
public:
    using TGIFList::TGIFList;
    int add(std::unique_ptr<TGIFSubImage> frame);
    TGIFSubImage& frame(int index) const;
};

class TGIFExtensionList final : public TGIFList {
public:
    using TGIFList::TGIFList;
    int add(std::unique_ptr<TGIFExtension> extension) { return addItem(std::move(extension)); }
    TGIFExtension& extension(int index) const { return static_cast<TGIFExtension&>(itemAt(index)); }
};

} // namespace gif
