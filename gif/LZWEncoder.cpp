// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/LZWEncoder.h"

#include "gif/GIFException.h"

#include <algorithm>
#include <memory>

namespace gif {

namespace {
// Turns one frame of palette indices into GIF image data. encodeFrame sets the code sizes and
// opens the sub-block writer, has compressPixels code the pixels, then closes with the end code
// and a zero byte. compressPixels lengthens a prefix while the table knows the longer string;
// otherwise it emits the prefix and stores the new string. Codes collect in a shared bit buffer,
// lowest bits first. The code width follows nextCode_, so a prefix must be emitted before
// nextCode_ advances.
constexpr int kMaxCodeWidth = 12;
// Codes 0 .. 4094 are assigned; the table starts over when the next one would be 4095.
constexpr int kTableFull = 4095;
constexpr int kMaxCodes = 4096;
constexpr std::uint32_t kNoChild = 0xFFFFFFFFu; // pixel 0xFFFF: matches no pixel

[[noreturn]] void colourNotInTable()
{
    throw GIFException("Color not in color table");
}
} // namespace

// Tries 2, 4, 8 and so on until the count fits, so 256 gives 8 and 257 gives 9.
int bitsForColourCount(int count) noexcept
{
    if (count <= 0)
        return 0;
    int bits = 1;
    while ((1 << bits) < count && bits < 31)
        ++bits;
    return bits;
}

void TGIFEncoder::encodeFrame(graphics::Stream& target, int bitsPerPixel, int colourCount,
                              const std::uint8_t* pixels, int height, int width)
{
    target_ = &target;
    indexLimit_ = colourCount;
    pixels_ = pixels;
    height_ = height;
    width_ = width;
    // Indices are bytes, so 8 bits always suffice; keeps the codes within 12 bits.
    bitsPerPixel_ = std::clamp(bitsPerPixel, 2, 8);
    initialCodeWidth_ = bitsPerPixel_ + 1;

    const std::uint8_t minCodeSize = static_cast<std::uint8_t>(bitsPerPixel_);
    target.write(&minCodeSize, 1);

    codeWidth_ = initialCodeWidth_;
    // With 8 bits per pixel, codes start 9 bits wide with limit 511, clear code 256, end code 257
    // and first free code 258.
    codeLimit_ = static_cast<std::int16_t>((1 << codeWidth_) - 1);
    clearCode_ = static_cast<std::int16_t>(1 << bitsPerPixel_);
    endCode_ = static_cast<std::int16_t>(clearCode_ + 1);
    firstFreeCode_ = static_cast<std::int16_t>(clearCode_ + 2);
    bitBuffer_ = 0;
    bitCount_ = 0;
    resetPending_ = false;
    readPosition_ = pixels;
    pixelsLeft_ = static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0);

    writer_.emplace(target);
    try {
        if (pixels != nullptr && width > 0 && height > 0)
            compressPixels();
        emitCode(endCode_);
        // Flushed explicitly because the writer's destructor would swallow a failed write.
        writer_->flushBlock();
    } catch (...) {
        writer_.reset(); // still hands on what it buffered
        throw;
    }
    writer_.reset();

    const std::uint8_t terminator = 0;
    target.write(&terminator, 1);
}

void TGIFEncoder::emitCode(int code)
{
    const auto value = static_cast<std::uint32_t>(code);
    if (bitCount_ > 0)
        bitBuffer_ = (value << bitCount_) | (bitBuffer_ & ((1u << bitCount_) - 1u));
    else
        bitBuffer_ = value;
    // At most 7 bits are left from earlier codes, so a 12-bit code fills no more than 19 of the 32
    // bits.
    bitCount_ += codeWidth_;
    while (bitCount_ >= 8) {
        putByte(static_cast<std::uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
    // No code follows the end code to fill the last partial byte, so it goes out padded with zero
    // bits.
    if (code == endCode_) {
        while (bitCount_ > 0) {
            putByte(static_cast<std::uint8_t>(bitBuffer_));
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
        }
    }
}

void TGIFEncoder::resetCodeTable()
{
    emitCode(clearCode_);
}

void TLZWEncoder::emitCode(int code)
{
    TGIFEncoder::emitCode(code);
    // nextCode_ is still the code about to be assigned. Starting from 9 bits, the code emitted
    // while nextCode_ is 512 is the last 9-bit one, and the next has 10.
    if (nextCode_ > codeLimit_ || resetPending_) {
        if (resetPending_) {
            codeWidth_ = initialCodeWidth_;
            codeLimit_ = static_cast<std::int16_t>((1 << codeWidth_) - 1);
            resetPending_ = false;
        } else {
            ++codeWidth_;
            codeLimit_ =
                static_cast<std::int16_t>(codeWidth_ == kMaxCodeWidth ? 4096 : (1 << codeWidth_) - 1);
        }
    }
}

void TLZWEncoder::resetCodeTable()
{
    // Must be set before the clear code is emitted: that code goes out at the old width, and the
    // one after it at the initial width.
    resetPending_ = true;
    emitCode(clearCode_);
    table_->clearTable();
    std::fill_n(lastChild_, kMaxCodes, kNoChild);
    nextCode_ = static_cast<std::int16_t>(clearCode_ + 2);
}

void TLZWEncoder::compressPixels()
{
    THashTable table;
    std::unique_ptr<std::uint32_t[]> lastChild(new std::uint32_t[kMaxCodes]);
    table_ = &table;
    lastChild_ = lastChild.get();
    // Clears both pointers even when a bad index or a failed write throws.
    struct Detach {
        TLZWEncoder& encoder;
        ~Detach()
        {
            encoder.table_ = nullptr;
            encoder.lastChild_ = nullptr;
        }
    } detach{*this};
    std::uint32_t* const children = lastChild_;

    resetCodeTable();

    const std::uint8_t* in = readPosition_;
    const int limit = indexLimit_;
    int prefix = *in++;
    if (prefix >= limit)
        colourNotInTable();
    // Each of the remaining width x height - 1 pixels.
    for (std::int64_t left = pixelsLeft_ - 1; left > 0; --left) {
        const int c = *in++;
        if (c >= limit) {
            readPosition_ = in;
            colourNotInTable();
        }
        const std::uint32_t child = children[prefix];
        // Four pixels of 5 at 8 bits give 256, 5, 258, 5, 257: the second pixel stores (5, 5) as
        // 258, and the third finds it here without hashing.
        if ((child >> 16) == static_cast<std::uint32_t>(c)) {
            prefix = static_cast<int>(child & 0xFFFFu);
            continue;
        }
        const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(c);
        const int slot = table.findSlot(key);
        const std::uint32_t found = table.slot(slot);
        if (found != THashTable::kEmpty) {
            const auto code = found & 0xFFFu;
            children[prefix] = static_cast<std::uint32_t>(c) << 16 | code;
            prefix = static_cast<int>(code);
            continue;
        }
        emitCode(prefix);
        const int missed = prefix;
        prefix = c;
        if (nextCode_ < kTableFull) {
            table.store(slot, key, nextCode_);
            children[missed] = static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(nextCode_);
            ++nextCode_;
        } else {
            // The string just missed is not stored; c becomes the first prefix under the emptied
            // table.
            resetCodeTable();
        }
    }
    readPosition_ = in;
    pixelsLeft_ = 0;
    emitCode(prefix);
}

} // namespace gif
