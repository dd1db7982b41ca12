// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/GIFImageItems.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFWriter.h"
#include "graphics/AtomicFile.h"

#include <utility>

namespace gif {

namespace {
// Fixed-size blocks go out without looking at how many bytes the stream took.
void writeFixed(graphics::Stream& stream, const void* data, std::size_t size)
{
    stream.write(data, size);
}
} // namespace

void TGIFItem::warn(int severity, const std::string& message)
{
    image().warning(*this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& path)
{
    // When SaveToStream throws, commit is not reached.
    graphics::AtomicFileStream stream(path);
    SaveToStream(stream);
    stream.commit();
}

TGIFHeader::TGIFHeader(TGIFImage& image) : TGIFItem(image), globalColourTable_(*this)
{
}

// Unlike TGIFImage::clear, this also zeroes the background index and aspect ratio. The packed byte
// is 0 until prepareScreenDescriptor runs again.
void TGIFHeader::clear() noexcept
{
    globalColourTable_.clear();
    screen_ = {};
}

void TGIFHeader::SaveToStream(graphics::Stream& stream)
{
    // Asked for before the first write, so an image without frames fails with the stream
    // untouched.
    const int version = image().requiredVersion();
    if (version == 0)
        throw GIFException("Unsupported GIF version");
    // Refreshes the packed byte, which is copied into the descriptor and also decides below
    // whether the global table is written.
    image().prepareScreenDescriptor();
    const char* signature = version == 1 ? "GIF87a" : "GIF89a";
    writeFixed(stream, signature, 6);
    // Sizes go out low byte first: 640 (0x0280) becomes 0x80, 0x02.
    const std::uint8_t descriptor[7] = {std::uint8_t(screen_.width & 0xFF),
                                        std::uint8_t(screen_.width >> 8),
                                        std::uint8_t(screen_.height & 0xFF),
                                        std::uint8_t(screen_.height >> 8),
                                        screen_.packed,
                                        screen_.backgroundColourIndex,
                                        screen_.aspectRatio};
    writeFixed(stream, descriptor, sizeof descriptor);
    // Tests the same bit a reader uses to expect a table, so flag and data agree.
    if (screen_.packed & 0x80)
        globalColourTable_.writeColourTable(stream);
}

void TGIFTrailer::SaveToStream(graphics::Stream& stream)
{
    const std::uint8_t trailer = 0x3B;
    writeFixed(stream, &trailer, 1);
}

// Shared frame of the extension kinds: each supplies its label and body through the virtual
// methods, and the body must include its own terminator.
void TGIFExtension::SaveToStream(graphics::Stream& stream)
{
    const std::uint8_t introducer[2] = {0x21, extensionLabel()};
    writeFixed(stream, introducer, 2);
    saveBody(stream);
}

void TGIFGraphicControlExtension::saveBody(graphics::Stream& stream)
{
    // The leading 4 counts the data bytes that follow it, and the final 0 ends the block. Disposal
    // is limited to 3 bits: 2 with transparency gives 2 << 2 | 1 = 9. A delay of 150 is 1.5
    // seconds and is stored as 0x96, 0x00.
    const std::uint8_t body[6] = {4,
                                  std::uint8_t((disposal & 7) << 2 | (transparent ? 1 : 0)),
                                  std::uint8_t(delayCentiseconds & 0xFF),
                                  std::uint8_t(delayCentiseconds >> 8),
                                  transparentIndex,
                                  0};
    writeFixed(stream, body, sizeof body);
}

TGIFApplicationExtension::TGIFApplicationExtension(TGIFImage& image, const std::string& identifier,
                                                   const std::string& authentication,
                                                   std::vector<std::uint8_t> data)
    : TGIFExtension(image), data_(std::move(data))
{
    // Shorter texts are padded with zeros, longer ones cut: the block has fixed fields.
    for (std::size_t i = 0; i < 8 && i < identifier.size(); ++i)
        identification_[i] = std::uint8_t(identifier[i]);
    // The code starts at offset 8 however short the identifier is. "NETSCAPE" and "2.0" fill all
    // 11 bytes.
    for (std::size_t i = 0; i < 3 && i < authentication.size(); ++i)
        identification_[8 + i] = std::uint8_t(authentication[i]);
}

std::unique_ptr<TGIFApplicationExtension> TGIFApplicationExtension::netscapeLoop(TGIFImage& image,
                                                                                 std::uint16_t loops)
{
    // The data is the sub-block id 1 followed by the count, low byte first: 300 loops give 1,
    // 0x2C, 0x01.
    return std::make_unique<TGIFApplicationExtension>(
        image, "NETSCAPE", "2.0",
        std::vector<std::uint8_t>{1, std::uint8_t(loops & 0xFF), std::uint8_t(loops >> 8)});
}

void TGIFApplicationExtension::saveBody(graphics::Stream& stream)
{
    const std::uint8_t size = sizeof identification_;
    writeFixed(stream, &size, 1);
    writeFixed(stream, identification_, sizeof identification_);
    {
        // The writer is flushed and leaves scope before the terminator goes to the same stream; a
        // zero length byte ahead of the data would end the extension too soon.
        TGIFWriter blocks(stream);
        blocks.writeBytes(data_.data(), data_.size());
        blocks.flushBlock();
    }
    const std::uint8_t terminator = 0;
    writeFixed(stream, &terminator, 1);
}

void TGIFList::warn(int severity, const std::string& message)
{
    image().warning(*this, severity, message);
}

// Writes in insertion order and stops at the first item that throws. TGIFImage::SaveToStream loops
// over the frames itself so that it can report progress after each.
void TGIFList::SaveToStream(graphics::Stream& stream)
{
    for (auto& item : items_)
        item->SaveToStream(stream);
}

// Takes ownership. The returned index holds until the list is cleared, since items are only
// appended.
int TGIFList::addItem(std::unique_ptr<TGIFItem> item)
{
    items_.push_back(std::move(item));
    return int(items_.size()) - 1;
}

int TGIFImageList::add(std::unique_ptr<TGIFSubImage> frame)
{
    return addItem(std::move(frame));
}

TGIFSubImage& TGIFImageList::frame(int index) const
{
    // The unchecked cast relies on add being the public way in and accepting only frames. An index
    // out of range, negative ones included, makes itemAt throw std::out_of_range.
    return static_cast<TGIFSubImage&>(itemAt(index));
}

} // namespace gif
