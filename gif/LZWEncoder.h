// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/GIFWriter.h"
#include "gif/LZWHashTable.h"
#include "graphics/Stream.h"

#include <cstdint>
#include <optional>

namespace gif {

// Bits needed for a colour count: 0 for 0, else the least b >= 1 with 2^b >= count.
int bitsForColourCount(int count) noexcept;

// Writes the table-based image data of one frame: the LZW minimum code size, the
// variable-width code stream in data sub-blocks, and the block terminator.
class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;

    // Pixels: width x height indices, rows top to bottom, back to back. An index at or
    // above colourCount raises GIFException "Color not in color table"; the target then
    // keeps what was written before and gets no terminator.
    void encodeFrame(graphics::Stream& target, int bitsPerPixel, int colourCount, const std::uint8_t* pixels,
                     int height, int width);

protected:
    virtual void emitCode(int code);
    virtual void resetCodeTable();
    virtual void compressPixels() = 0;

    void putByte(std::uint8_t value) { writer_->putByte(value); }

    int indexLimit_ = 0;
    int bitsPerPixel_ = 0;
    graphics::Stream* target_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    const std::uint8_t* pixels_ = nullptr;
    std::optional<TGIFWriter> writer_;
    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    bool resetPending_ = false;
    int codeWidth_ = 0;
    int initialCodeWidth_ = 0;
    std::int16_t codeLimit_ = 0;
    std::int16_t clearCode_ = 0;
    std::int16_t endCode_ = 0;
    std::int16_t firstFreeCode_ = 0;
    const std::uint8_t* readPosition_ = nullptr;
    std::int64_t pixelsLeft_ = 0; // 64 bits: 65535 x 65535 does not fit 32
};

class TLZWEncoder final : public TGIFEncoder {
protected:
    void emitCode(int code) override;
    void resetCodeTable() override;
    void compressPixels() override;

private:
    std::int16_t nextCode_ = 0;
    THashTable* table_ = nullptr; // lives for one compressPixels
    // The child (pixel, code) each prefix code met last, in front of the code table:
    // runs and repeated patterns find their next code without hashing. It only ever
    // holds entries of the table and is emptied with it, so the codes are the same.
    std::uint32_t* lastChild_ = nullptr;
};

} // namespace gif
