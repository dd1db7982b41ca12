// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/AnimatedGifEncoder.h"

#include "gif/DIB.h"
#include "gif/Ditherers.h"
#include "gif/ExactColorLookup.h"
#include "gif/GIFException.h"
#include "gif/LZWEncoder.h"
#include "gif/Palettes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace gif {

namespace {

using graphics::Bitmap;
using graphics::PixelFormat;

// Turns timed frames into a looping GIF89a stream in which later frames hold only the rectangle
// that changed, with its unchanged pixels made transparent where an index can be spared. Each
// frame is copied to packed 24-bit rows, compared with the one before, reduced to 8 bits, matched
// to the global or a local colour table, and compressed into pending_. A frame's delay precedes
// its image in the file but depends on the next change, so the block waits there until a later
// frame or finish() supplies the end time. After an exception during encoding the encoder refuses
// further calls.
constexpr int kMaxDimension = 65535;
// The field has 16 bits, so one control block can hold 655.35 s at most; flushPending() splits
// longer waits.
constexpr std::int64_t kMaxDelay = 65535; // centiseconds in a control block

// True for the modes whose palette is made from the picture. start() then fills the global table
// from the first frame's colours instead of a fixed palette.
bool isAdaptive(ColourReductionMode mode) noexcept
{
    return mode == ColourReductionMode::reduceQuantize ||
           mode == ColourReductionMode::reduceQuantizeWindows ||
           mode == ColourReductionMode::reduceHighQuality;
}

// Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF. Colours are compared in
// this form, so entries for both tables must be packed the same way.
std::uint32_t packed(const PaletteEntry& e) noexcept
{
    return std::uint32_t(e.red) | std::uint32_t(e.green) << 8 | std::uint32_t(e.blue) << 16;
}

// GIF words are little-endian: 800 is 0x0320 and is written as 0x20, 0x03. Larger values would
// lose their high bits, which is why prepare() limits the dimensions to 65535.
void putWord(std::uint8_t* at, int value) noexcept
{
    at[0] = std::uint8_t(value & 0xFF);
    at[1] = std::uint8_t((value >> 8) & 0xFF);
}

// The "Alta calidad" reduction with one entry fewer than a full table, so that a frame
// of many colours still has an index left for its unchanged pixels.
void reduceHighQuality(Bitmap& source, DitherKind dither, Bitmap& result)
{
    const int width = source.width(), height = source.height();
    TDIBReader reader(source, PixelFormat::Bits24);
    // 255 colours plus one transparent index make the 256 that a GIF table can hold.
    const ColourPalette palette = buildHighQualityPalette(reader, width, height, 255);
    TExactColorLookup lookup(palette);
    const std::unique_ptr<TDitherEngine> ditherer = makeDitherer(dither, width, lookup);
    if (!ditherer)
        throw GIFException("Unsupported dither kind");
    TDIBWriter writer(result, PixelFormat::Bits8, width, height, &palette);
    detail::reduceRows(reader, writer, *ditherer, width, height, true);
    writer.commit();
}

} // namespace

AnimatedGifEncoder::AnimatedGifEncoder(graphics::Stream& sink, const AnimatedGifSettings& settings)
    : settings_(settings), frame_(model_)
{
    // Settings are checked before the sink is attached. The path constructor keeps the same order,
    // so bad settings throw before any file stream is created.
    prepare();
    out_.target = &sink;
}

AnimatedGifEncoder::AnimatedGifEncoder(const std::string& path, const AnimatedGifSettings& settings)
    : settings_(settings), frame_(model_)
{
    prepare();
    file_ = std::make_unique<graphics::AtomicFileStream>(path);
    out_.target = file_.get();
}

// Validates the settings and sizes both frame buffers once, at three bytes per pixel. The size is
// computed in size_t because the largest allowed picture would overflow an int.
void AnimatedGifEncoder::prepare()
{
    const auto mode = std::uint8_t(settings_.mode);
    if (settings_.width < 1 || settings_.height < 1 || settings_.width > kMaxDimension ||
        settings_.height > kMaxDimension)
        throw GIFException("Invalid image dimensions");
    if (mode < 1 || mode > 10 || settings_.mode == ColourReductionMode::reducePalette)
        throw GIFException("Unsupported colour reduction mode");
    if (std::uint8_t(settings_.dither) > 6)
        throw GIFException("Unsupported dither kind");
    const std::size_t bytes = std::size_t(settings_.width) * std::size_t(settings_.height) * 3;
    current_.resize(bytes);
    previous_.resize(bytes);
}

// Nothing is finished here: without a call to finish(), the pending frame, the trailer and the
// commit are left out.
AnimatedGifEncoder::~AnimatedGifEncoder() = default;

std::uint64_t AnimatedGifEncoder::bytesWritten() const noexcept
{
    // Counts the held-back image too, with the 8 bytes of the graphic control block that
    // flushPending() will put before it. The trailer and any filler frames are not included.
    return out_.count + (hasPending_ ? pending_.bytes().size() + 8 : 0);
}

void AnimatedGifEncoder::checkUsable() const
{
    if (failed_)
        throw GIFException("The animation failed earlier and cannot go on");
    if (finished_)
        throw GIFException("The animation is already finished");
}

// Rounds the time since the first frame to the nearest centisecond. Delays are differences of
// these rounded points, so rounding errors do not add up: frames at 0, 66, 133 and 200 ms fall on
// 0, 7, 13 and 20, giving delays of 7, 6 and 7.
int AnimatedGifEncoder::centisecondsAt(std::int64_t timestampMs) const noexcept
{
    return int((timestampMs - firstMs_ + 5) / 10);
}

void AnimatedGifEncoder::addFrame(const graphics::Bitmap& bitmap, std::int64_t timestampMs)
{
    checkUsable();
    if (bitmap.width() != settings_.width || bitmap.height() != settings_.height)
        throw GIFException("Frame size differs from the animation's");
    const int bpp = bitmap.bitsPerPixel();
    const PixelFormat format = bitmap.pixelFormat();
    // Rows with 3 or 4 bytes per pixel are read in place; other formats are first converted to 24
    // bits, since FrameRows cannot describe them.
    if (format == PixelFormat::Bits24 || format == PixelFormat::Bits32 ||
        (format == PixelFormat::Device && (bpp == 24 || bpp == 32))) {
        addFrame(FrameRows{bitmap.bits(), bitmap.stride(), bpp / 8}, timestampMs);
        return;
    }
    converted_ = bitmap; // keeps its memory between frames
    converted_.setPixelFormat(PixelFormat::Bits24);
    addFrame(FrameRows{converted_.bits(), converted_.stride(), 3}, timestampMs);
}

void AnimatedGifEncoder::addFrame(const FrameRows& rows, std::int64_t timestampMs)
{
    checkUsable();
    // These checks come before the try block, so a rejected call leaves the encoder usable.
    if (!rows.bits || (rows.bytesPerPixel != 3 && rows.bytesPerPixel != 4) ||
        rows.stride < std::size_t(settings_.width) * std::size_t(rows.bytesPerPixel))
        throw GIFException("Invalid frame rows");
    try {
        // Time never runs backwards: a timestamp earlier than the last one is raised to it, which
        // keeps delays from being negative.
        const std::int64_t at = started_ ? std::max(timestampMs, lastMs_) : timestampMs;
        loadCurrent(rows);
        ++framesAdded_;
        Rect rect{0, 0, settings_.width, settings_.height};
        // The first frame needs this order: start() takes the global table from the reduced
        // picture, and encodePending() then looks for its colours in that table.
        if (!started_) {
            firstMs_ = at;
            reduce(rect);
            start();
            encodePending(rect, true);
        } else {
            // A repeated frame writes nothing and leaves the pending one waiting, so its delay
            // grows. Only lastMs_ advances, so that finish() cannot end the animation before this
            // moment.
            if (!changedRect(rect)) {
                lastMs_ = at;
                return; // the previous frame simply stays longer
            }
            // This must come before encodePending(), which overwrites pending_. The new frame's
            // time is the moment the held one stops being shown.
            flushPending(at);
            reduce(rect);
            encodePending(rect, false);
        }
        hasPending_ = true;
        pendingMs_ = at;
        lastMs_ = at;
        ++framesWritten_;
        // Swapped only after encoding, because markUnchanged() still compares the two buffers. The
        // next loadCurrent() overwrites the older frame.
        std::swap(current_, previous_);
    } catch (...) {
        // Part of a block may already be in the stream and the buffers may be half updated, so
        // going on could corrupt the animation.
        failed_ = true;
        throw;
    }
}

void AnimatedGifEncoder::finish(std::int64_t endTimestampMs)
{
    checkUsable();
    if (!started_)
        throw GIFException("No frames to write");
    try {
        // The last frame stays up to the given end, or to the last frame added if that is later.
        flushPending(std::max(endTimestampMs, lastMs_));
        const std::uint8_t trailer = 0x3B;
        out_.writeBuffer(&trailer, 1);
        // The commit has to follow the trailer, or the file would be put in place incomplete.
        if (file_)
            file_->commit();
        finished_ = true;
    } catch (...) {
        failed_ = true;
        throw;
    }
}

// Copies the rows without stride padding and drops the fourth byte of 32-bit pixels. Comparisons
// can then use memcmp on whole rows, and a difference in padding or in that fourth byte does not
// count as a change.
void AnimatedGifEncoder::loadCurrent(const FrameRows& rows)
{
    const int width = settings_.width;
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < settings_.height; ++y) {
        const std::uint8_t* in = rows.bits + std::size_t(y) * rows.stride;
        std::uint8_t* out = current_.data() + std::size_t(y) * rowBytes;
        if (rows.bytesPerPixel == 3) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

// Finds the smallest rectangle around all differing pixels and returns false, with rect untouched,
// if there are none.
bool AnimatedGifEncoder::changedRect(Rect& rect) const
{
    const int width = settings_.width, height = settings_.height;
    const std::size_t rowBytes = std::size_t(width) * 3;
    auto rowOf = [&](const std::vector<std::uint8_t>& v, int y) {
        return v.data() + std::size_t(y) * rowBytes;
    };
    int top = 0;
    while (top < height && std::memcmp(rowOf(current_, top), rowOf(previous_, top), rowBytes) == 0)
        ++top;
    if (top == height)
        return false;
    int bottom = height - 1;
    // Needs no lower bound: row top is known to differ, so the loop stops there at the latest.
    while (std::memcmp(rowOf(current_, bottom), rowOf(previous_, bottom), rowBytes) == 0)
        --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* a = rowOf(current_, y);
        const std::uint8_t* b = rowOf(previous_, y);
        // Each row is searched only outside the columns already found, so the scans shorten as the
        // rectangle widens. If one row differs at columns 4 to 6 and another at 2, left ends as 2
        // and right as 6, a width of 5.
        for (int x = 0; x < left; ++x)
            if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
                right = x;
                break;
            }
    }
    rect = Rect{left, top, right - left + 1, bottom - top + 1};
    return true;
}

void AnimatedGifEncoder::reduce(const Rect& rect)
{
    // Only the changed rectangle is reduced, so an adaptive palette is spent on its colours alone.
    // Row 0 of the reduced picture is therefore row rect.top of the frame.
    rect_.reset(rect.width, rect.height, PixelFormat::Bits24, 32, false);
    const std::size_t rowBytes = std::size_t(settings_.width) * 3;
    for (int y = 0; y < rect.height; ++y)
        std::memcpy(rect_.scanLine(y),
                    current_.data() + std::size_t(rect.top + y) * rowBytes + 3 * std::size_t(rect.left),
                    3 * std::size_t(rect.width));
    if (settings_.mode == ColourReductionMode::reduceHighQuality)
        reduceHighQuality(rect_, settings_.dither, indexed_);
    else
        makeIndexedBitmapInto(rect_, settings_.mode, settings_.dither, settings_.colourBits, nullptr,
                              indexed_);
    // The later steps read one index byte per pixel across the whole rectangle, so any other
    // format or size must stop here.
    if (indexed_.pixelFormat() != PixelFormat::Bits8 || indexed_.width() != rect.width ||
        indexed_.height() != rect.height)
        throw GIFException("Colour reduction failed");
}

void AnimatedGifEncoder::start()
{
    // The global table: a fixed mode's palette, or the first frame's own colours.
    TGIFGlobalColorMap& global = model_.header().globalColourTable();
    global.clear();
    if (isAdaptive(settings_.mode)) {
        // Only entries that pixels use go in, and equal colours go in once. If 12 of 200 entries
        // are used, the table has 12 colours and a spare, so 4-bit codes suffice instead of 8.
        std::array<bool, 256> used{};
        for (int y = 0; y < indexed_.height(); ++y) {
            const std::uint8_t* row = indexed_.scanLine(y);
            for (int x = 0; x < indexed_.width(); ++x)
                used[row[x]] = true;
        }
        const graphics::Palette& palette = indexed_.palette();
        for (std::size_t i = 0; i < palette.size() && i < used.size(); ++i)
            if (used[i] && global.indexOfColour(packed(palette[i])) < 0)
                global.addColour(packed(palette[i]));
    } else {
        for (const PaletteEntry& e : fixedPaletteOfMode(settings_.mode))
            global.addColour(packed(e));
    }
    // Taken before the spare is added, so that fitsGlobalTable() cannot match a black pixel to the
    // spare entry and use up the transparent index.
    globalColours_ = global.entryCount();
    // A spare entry that no colour maps to, for the transparent pixels of later frames.
    if (global.entryCount() < TGIFColorMap::kMaxEntries)
        global.addColour(0);

    const int bits = global.bitsPerPixel();
    std::uint8_t header[13] = {'G', 'I', 'F', '8', '9', 'a'};
    putWord(header + 6, settings_.width);
    putWord(header + 8, settings_.height);
    // 0x80 announces a global table, 0x70 stands for 8 bits per primary, and the low three bits
    // hold the table's bits less one: 13 entries need 4 bits, giving 0xF3.
    header[10] = std::uint8_t(0x80 | 0x70 | ((bits - 1) & 7));
    out_.writeBuffer(header, sizeof header);
    global.writeColourTable(out_);
    // A loop count of 0 means repeat without end.
    TGIFApplicationExtension::netscapeLoop(model_, 0)->SaveToStream(out_);
    started_ = true;
}

// Expects indexed_ to hold this rectangle and previous_ the frame before. Each step uses the
// result of the one above it, so their order is fixed.
void AnimatedGifEncoder::encodePending(const Rect& rect, bool wholeFrame)
{
    const ColourUse use = markUnchanged(rect, wholeFrame);
    const TableChoice choice = chooseColourTable(use);
    mapIndices(rect, choice);
    writeImageBlock(rect, choice);
}

// Marks the rectangle's pixels that did not change since the frame before (none for a
// whole frame) and notes which palette entries the others use.
AnimatedGifEncoder::ColourUse AnimatedGifEncoder::markUnchanged(const Rect& rect, bool wholeFrame)
{
    const int width = rect.width, height = rect.height;
    const std::size_t rowBytes = std::size_t(settings_.width) * 3;
    unchanged_.resize(std::size_t(width) * std::size_t(height));
    ColourUse use;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = indexed_.scanLine(y);
        const std::size_t offset = std::size_t(rect.top + y) * rowBytes + 3 * std::size_t(rect.left);
        const std::uint8_t* now = current_.data() + offset;
        const std::uint8_t* before = previous_.data() + offset;
        std::uint8_t* mark = unchanged_.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            // Source pixels are compared, not reduced ones, so a still pixel keeps the colour
            // already on screen even if the new palette or dithering would give another. A whole
            // frame skips the test: previous_ is still zeros then, and black pixels would pass as
            // unchanged.
            const bool same = !wholeFrame && std::memcmp(now + 3 * x, before + 3 * x, 3) == 0;
            mark[x] = same;
            // The full set is kept for the case where no transparent index can be spared and
            // unchanged pixels must be drawn too.
            use.all[row[x]] = true;
            if (same)
                use.anyUnchanged = true;
            else
                use.changed[row[x]] = true;
        }
    }
    return use;
}

// The global table when it holds the frame's colours, has an index to spare for the
// unchanged pixels and gives codes no wider than a local table of just the frame's
// colours would; else that local table. With no index to spare at all, the unchanged
// pixels are written with their own colours.
AnimatedGifEncoder::TableChoice AnimatedGifEncoder::chooseColourTable(const ColourUse& use)
{
    const graphics::Palette& palette = indexed_.palette();
    TGIFLocalColorMap& local = frame_.localColourTable();
    TableChoice choice;
    // The first attempt covers the changed pixels' colours plus a transparent index. The second,
    // reached when those colours already fill 256 entries, drops transparency and needs the
    // colours of all pixels.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool opaque = attempt == 1;
        const std::array<bool, 256>& need = opaque ? use.all : use.changed;
        const bool wantTransparent = use.anyUnchanged && !opaque;
        if (fitsGlobalTable(need, wantTransparent, choice)) {
            choice.transparent = wantTransparent;
            choice.local = false;
            return choice;
        }
        local.clear();
        for (std::size_t p = 0; p < need.size(); ++p)
            if (need[p])
                choice.map[p] = std::uint8_t(
                    local.addUniqueColour(packed(p < palette.size() ? palette[p] : PaletteEntry{})));
        if (wantTransparent && local.entryCount() == TGIFColorMap::kMaxEntries)
            continue; // no index to spare
        // Added after the frame's colours as an index of its own; sharing the entry of a real
        // black would make those black pixels transparent.
        if (wantTransparent)
            choice.transparentIndex = local.addColour(0);
        choice.transparent = wantTransparent;
        choice.local = true;
        return choice;
    }
    return choice;
}

// Whether the global table serves the entries in need (and a spare index for the
// transparent pixels if wanted) with codes no wider than a local table's; fills the
// choice's map and transparent index as far as it gets.
bool AnimatedGifEncoder::fitsGlobalTable(const std::array<bool, 256>& need, bool wantTransparent,
                                         TableChoice& choice)
{
    const graphics::Palette& palette = indexed_.palette();
    const TGIFGlobalColorMap& global = model_.header().globalColourTable();
    // Global table, unless a local one gives narrower codes: the codes cost more than a
    // small table does.
    const int localCount = int(std::count(need.begin(), need.end(), true)) + (wantTransparent ? 1 : 0);
    // LZW codes in a GIF start from at least 2 bits, so tables of 2 and 4 entries count as equal.
    // With an 8-bit global table, a frame of 3 colours and a transparent index needs only 2 bits,
    // so it gets a local table.
    if (std::max(2, global.bitsPerPixel()) > std::max(2, bitsForColourCount(localCount)))
        return false;
    std::array<bool, 256> taken{};
    for (std::size_t p = 0; p < need.size(); ++p) {
        if (!need[p])
            continue;
        const std::uint32_t colour = packed(p < palette.size() ? palette[p] : PaletteEntry{});
        int found = -1;
        for (int g = 0; g < globalColours_; ++g)
            if (global.colour(g) == colour) {
                found = g;
                break;
            }
        // A partly filled map does no harm: the local table branch sets the map again for each
        // entry in need.
        if (found < 0)
            return false;
        choice.map[p] = std::uint8_t(found);
        taken[std::size_t(found)] = true;
    }
    if (!wantTransparent)
        return true;
    // Any index that no drawn pixel uses will do, even one holding a real colour, since
    // transparency goes by index. The search therefore runs over the spare entry as well.
    for (int g = 0; g < global.entryCount(); ++g)
        if (!taken[std::size_t(g)]) {
            choice.transparentIndex = g;
            return true;
        }
    return false;
}

// The rectangle's output indices: the chosen table's, the transparent one where the
// pixel did not change.
void AnimatedGifEncoder::mapIndices(const Rect& rect, const TableChoice& choice)
{
    const int width = rect.width;
    indices_.resize(std::size_t(width) * std::size_t(rect.height));
    for (int y = 0; y < rect.height; ++y) {
        const std::uint8_t* row = indexed_.scanLine(y);
        const std::uint8_t* mark = unchanged_.data() + std::size_t(y) * std::size_t(width);
        std::uint8_t* out = indices_.data() + std::size_t(y) * std::size_t(width);
        // With transparency on, entries used only by unchanged pixels may have no valid mapping,
        // so the mark has to be tested before the map is read.
        for (int x = 0; x < width; ++x)
            out[x] =
                choice.transparent && mark[x] ? std::uint8_t(choice.transparentIndex) : choice.map[row[x]];
    }
}

// The image descriptor, the local table if any and the compressed indices, held back
// in pending_ until the frame's delay is known.
void AnimatedGifEncoder::writeImageBlock(const Rect& rect, const TableChoice& choice)
{
    // Discards the previous block, which flushPending() must already have written out.
    pending_.clear();
    std::uint8_t descriptor[10] = {0x2C};
    putWord(descriptor + 1, rect.left);
    putWord(descriptor + 3, rect.top);
    putWord(descriptor + 5, rect.width);
    putWord(descriptor + 7, rect.height);
    const TGIFColorMap& table = choice.local ? static_cast<const TGIFColorMap&>(frame_.localColourTable())
                                             : model_.header().globalColourTable();
    // A local table of 5 colours needs 3 bits and gives 0x82; 0 means the global table applies.
    descriptor[9] = choice.local ? std::uint8_t(0x80 | ((table.bitsPerPixel() - 1) & 7)) : 0;
    pending_.writeBuffer(descriptor, sizeof descriptor);
    if (choice.local)
        frame_.localColourTable().writeColourTable(pending_);
    TLZWEncoder().encodeFrame(pending_, table.bitsPerPixel(), table.entryCount(), indices_.data(),
                              rect.height, rect.width);
    // The control block is written later, when another frame may already be under way, so its
    // transparency values are kept beside the image bytes.
    pendingTransparent_ = choice.transparent;
    pendingTransparentIndex_ = std::uint8_t(choice.transparentIndex);
}

void AnimatedGifEncoder::writeGraphicControl(std::uint16_t delay, bool transparent, std::uint8_t index)
{
    TGIFGraphicControlExtension control(model_);
    // Later frames rely on this: their transparent pixels and the area outside their rectangle
    // show what is already drawn.
    control.disposal = 1; // do not dispose: the next frame draws over this one
    control.delayCentiseconds = delay;
    control.transparent = transparent;
    control.transparentIndex = index;
    control.SaveToStream(out_);
}

void AnimatedGifEncoder::writeFiller(std::uint16_t delay)
{
    // One transparent pixel that only carries time: a delay field holds at most 655 s.
    writeGraphicControl(delay, true, 0);
    // A 1 x 1 image at the top left corner with its own table of two black entries. Its only pixel
    // has index 0, declared transparent above, so the picture does not change.
    static const std::uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0};
    out_.writeBuffer(frame, sizeof frame);
    const std::uint8_t pixel = 0;
    TLZWEncoder().encodeFrame(out_, 1, 2, &pixel, 1, 1);
}

// Writes the control block with the delay now known, then the held image. A wait of 700 s is 70000
// centiseconds: the frame carries 65535 and one filler the other 4465. Does nothing if no frame is
// pending.
void AnimatedGifEncoder::flushPending(std::int64_t untilMs)
{
    if (!hasPending_)
        return;
    std::int64_t delay = std::max(0, centisecondsAt(untilMs) - centisecondsAt(pendingMs_));
    writeGraphicControl(std::uint16_t(std::min(delay, kMaxDelay)), pendingTransparent_,
                        pendingTransparentIndex_);
    out_.writeBuffer(pending_.bytes().data(), pending_.bytes().size());
    hasPending_ = false;
    delay -= std::min(delay, kMaxDelay);
    while (delay > 0) {
        writeFiller(std::uint16_t(std::min(delay, kMaxDelay)));
        delay -= std::min(delay, kMaxDelay);
    }
}

} // namespace gif
