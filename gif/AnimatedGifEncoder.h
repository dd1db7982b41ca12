// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/ColourReduction.h"
#include "gif/GIFImage.h"
#include "graphics/AtomicFile.h"
#include "graphics/Bitmap.h"
#include "graphics/Stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gif {

struct AnimatedGifSettings {
    int width = 0;  // 1 .. 65535
    int height = 0; // 1 .. 65535
    // Any mode with a palette: 1 to 8 and 10 (reduceNone and reducePalette are refused).
    ColourReductionMode mode = ColourReductionMode::reduceHighQuality;
    DitherKind dither = DitherKind::ditherNearest;
    unsigned colourBits = 8; // reduceQuantize only
};

// The pixels of one frame: rows from the top, `stride` bytes apart, blue, green, red
// with 3 or 4 bytes per pixel (a fourth byte is ignored).
struct FrameRows {
    const std::uint8_t* bits = nullptr;
    std::size_t stride = 0;
    int bytesPerPixel = 4;
};

// Writes an animated GIF while the frames arrive: GIF89a, loop for ever. Each frame is
// compared with the one before: only the rectangle that changed is written, its
// unchanged pixels as the transparent index (disposal "do not dispose"), and a frame
// without change only lengthens the previous one. Delays come from the timestamps,
// rounded on the running total so that they add up to the real duration.
//
// Colours: fixed-palette modes share that palette as the global table. Adaptive modes
// (7, 8, 10) make the first frame's colours the global table. A later frame whose
// colours are all in it uses it, unless a local table of just its colours (plus the
// transparent entry) gives narrower codes: the codes of a frame cost more than a
// table of a few colours (the web palette's 8-bit codes against 5 bits for a frame
// of 20 colours: 7 % smaller files). Any other frame carries such a local table.
//
// One frame is held back until the next change shows how long it stays; every buffer
// is kept between frames. Raises GIFException (or the stream's errors); after an error
// the encoder refuses further frames and leaves no file behind.
class AnimatedGifEncoder {
public:
    // Writes a file that appears under `path` only when finish() succeeds.
    AnimatedGifEncoder(const std::string& path, const AnimatedGifSettings& settings);
    // Writes to a borrowed stream; finish() writes the trailer and nothing else.
    AnimatedGifEncoder(graphics::Stream& sink, const AnimatedGifSettings& settings);
    // An unfinished file is removed.
    ~AnimatedGifEncoder();
    AnimatedGifEncoder(const AnimatedGifEncoder&) = delete;
    AnimatedGifEncoder& operator=(const AnimatedGifEncoder&) = delete;

    // Adds the frame grabbed at `timestampMs` (any monotonic clock in milliseconds; an
    // earlier time than the last counts as the last). Rows must be settings' size.
    void addFrame(const FrameRows& rows, std::int64_t timestampMs);
    // A bitmap of the settings' size in Bits24, Bits32 or Device 24/32 layout; any
    // other format is converted first.
    void addFrame(const graphics::Bitmap& bitmap, std::int64_t timestampMs);
    // The last frame lasts until `endTimestampMs`; writes the trailer and puts the file
    // in place. Raises GIFException "No frames to write" when no frame was added.
    void finish(std::int64_t endTimestampMs);

    // Bytes of the file so far, including the frame held back.
    std::uint64_t bytesWritten() const noexcept;
    // Frames in the file (including the one held back) and frames handed in.
    int framesWritten() const noexcept { return framesWritten_; }
    int framesAdded() const noexcept { return framesAdded_; }
    bool finished() const noexcept { return finished_; }
    int width() const noexcept { return settings_.width; }
    int height() const noexcept { return settings_.height; }

private:
    class CountingStream final : public graphics::Stream {
    public:
        graphics::Stream* target = nullptr;
        std::uint64_t count = 0;
        std::size_t write(const void* data, std::size_t size) override
        {
            const std::size_t n = target->write(data, size);
            count += n;
            return n;
        }
    };
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
    };

    void prepare();
    void start();
    void loadCurrent(const FrameRows& rows);
    bool changedRect(Rect& rect) const;
    void reduce(const Rect& rect);
    // Which palette entries a rectangle's pixels use, the changed ones and all of them.
    struct ColourUse {
        std::array<bool, 256> changed{};
        std::array<bool, 256> all{};
        bool anyUnchanged = false;
    };
    // The colour table a frame is written with and its indices for the reduced palette.
    struct TableChoice {
        std::array<std::uint8_t, 256> map{};
        bool local = false;
        bool transparent = false;
        int transparentIndex = 0;
    };

    void encodePending(const Rect& rect, bool wholeFrame);
    ColourUse markUnchanged(const Rect& rect, bool wholeFrame);
    TableChoice chooseColourTable(const ColourUse& use);
    bool fitsGlobalTable(const std::array<bool, 256>& need, bool wantTransparent, TableChoice& choice);
    void mapIndices(const Rect& rect, const TableChoice& choice);
    void writeImageBlock(const Rect& rect, const TableChoice& choice);
    void flushPending(std::int64_t untilMs);
    void writeGraphicControl(std::uint16_t delay, bool transparent, std::uint8_t index);
    void writeFiller(std::uint16_t delay);
    int centisecondsAt(std::int64_t timestampMs) const noexcept;
    void checkUsable() const;

    AnimatedGifSettings settings_;
    std::unique_ptr<graphics::AtomicFileStream> file_;
    CountingStream out_;
    TGIFImage model_; // owner of the tables and extension blocks written
    TGIFSubImage frame_;

    std::vector<std::uint8_t> current_;   // packed blue, green, red
    std::vector<std::uint8_t> previous_;  // the frame before, same layout
    graphics::Bitmap rect_;               // the changed rectangle, 24 bits
    graphics::Bitmap indexed_;            // its reduction to 8 bits
    graphics::Bitmap converted_;          // frames of other formats, as 24 bits
    std::vector<std::uint8_t> indices_;   // the rectangle's output indices
    std::vector<std::uint8_t> unchanged_; // 1 where the rectangle's pixel did not change
    int globalColours_ = 0;               // global entries that colours map to (no spare)
    graphics::MemoryStream pending_;      // the held-back frame after its control block
    bool pendingTransparent_ = false;
    std::uint8_t pendingTransparentIndex_ = 0;

    std::int64_t firstMs_ = 0;
    std::int64_t pendingMs_ = 0;
    std::int64_t lastMs_ = 0;
    bool started_ = false;
    bool hasPending_ = false;
    bool failed_ = false;
    bool finished_ = false;
    int framesWritten_ = 0;
    int framesAdded_ = 0;
};

} // namespace gif
