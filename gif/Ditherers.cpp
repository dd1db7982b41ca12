// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/Ditherers.h"

#include <algorithm>

namespace gif {

namespace {

// channel + (gathered + divisor / 2) / divisor, truncating toward zero, clamped to a byte.
inline std::uint8_t adjust(std::uint8_t channel, std::int32_t gathered, std::int32_t divisor)
{
    // Half the divisor is added so that positive sums round to the nearest: with 16, a gathered 35
    // gives 43 / 16 = 2. Negative sums come out smaller in size: -35 gives -27 / 16 = -1. The
    // result is clamped while still 32 bits wide, since a byte would wrap.
    const std::int32_t v = channel + (gathered + divisor / 2) / divisor;
    return std::uint8_t(std::clamp(v, 0, 255));
}

} // namespace

TDitherEngine::TDitherEngine(int width, TColorLookup& lookup) : colourMatcher_(lookup), rowWidth_(width)
{
}

std::uint8_t TDitherEngine::mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     PaletteEntry& colour)
{
    // matchColour reports the palette colour it chose through colour. The diffusing subclasses
    // call this method with their corrected channels and need that colour to work out the
    // remaining error.
    const std::uint8_t index = colourMatcher_.matchColour(red, green, blue, colour);
    stepColumn();
    return index;
}

void TDitherEngine::endRow()
{
    // The sign is flipped first because the start column depends on it: with a width of 5, the
    // second row starts at column 4.
    stepSign_ = -stepSign_;
    currentColumn_ = stepSign_ > 0 ? 0 : rowWidth_ - 1;
}

// Floyd-Steinberg ----------------------------------------------------------------

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup)
{
    // One row of cells per channel is enough, because a cell is read for the current row before it
    // is overwritten for the next. The added cells make room for the one-cell shift between the
    // two directions.
    for (auto& row : errorRows_)
        row.assign(std::size_t(width) + 2, 0);
    cursor_ = 0;
}

std::uint8_t TFloydSteinbergDitherer::mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                               PaletteEntry& colour)
{
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t v[3];
    // The incoming error is the cell left by the row above plus 7/16 of the error of the pixel
    // just mapped in this row.
    for (int c = 0; c < 3; ++c)
        v[c] = adjust(in[c], errorRows_[c][std::size_t(cursor_)] + carriedError_[c], 16);
    const std::uint8_t index = TDitherEngine::mapPixel(v[0], v[1], v[2], colour);
    const std::uint8_t chosen[3] = {colour.red, colour.green, colour.blue};
    for (int c = 0; c < 3; ++c) {
        // Measured from the corrected, clamped value, so whatever adjust cut off at 0 or 255 is
        // not passed on.
        const std::int32_t e = std::int32_t(v[c]) - chosen[c];
        // The cell under the cursor held this pixel's own incoming error, already used:
        // it now takes the finished error of the pixel behind, one row down.
        errorRows_[c][std::size_t(cursor_)] = pendingNear_[c] + 3 * e;
        // pendingNear_ gathers for the cell below this pixel, pendingFar_ for the one below the
        // next. Near is updated first because it takes the old far. With errors 1, 2 and 4 in a
        // row, the cell below the second pixel ends up with 1 + 5 * 2 + 3 * 4 = 23, stored when
        // the third is mapped.
        pendingNear_[c] = pendingFar_[c] + 5 * e;
        pendingFar_[c] = e;
        carriedError_[c] = 7 * e;
    }
    cursor_ += stepSign_;
    return index;
}

void TFloydSteinbergDitherer::endRow()
{
    for (int c = 0; c < 3; ++c) {
        // The last pixel has no successor to store its cell, so that is done here. Clearing the
        // rest keeps this row's error out of the start of the next; the share that would fall past
        // the edge is dropped.
        errorRows_[c][std::size_t(cursor_)] = pendingNear_[c];
        carriedError_[c] = pendingFar_[c] = pendingNear_[c] = 0;
    }
    TDitherEngine::endRow();
    // Left to right pixel x uses cell x, right to left cell x + 1.
    cursor_ = stepSign_ > 0 ? 0 : rowWidth_;
}

// Five by three kernels ---------------------------------------------------------

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup)
{
    // Indexes 0..2 are the three channels of the current row, 3..5 of the next and 6..8 of the one
    // after. Pixel x uses cell x + 2, so the kernel can reach two columns past either edge without
    // a test; error landing in those spare cells is not read.
    for (auto& row : errorRows_)
        row.assign(std::size_t(width) + 4, 0);
    cursor_ = 2;
}

std::uint8_t T5by3Ditherer::mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     PaletteEntry& colour)
{
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = adjust(in[c], errorRows_[c][std::size_t(cursor_)], weightSum_);
    const std::uint8_t index = TDitherEngine::mapPixel(v[0], v[1], v[2], colour);
    const std::uint8_t chosen[3] = {colour.red, colour.green, colour.blue};
    for (int c = 0; c < 3; ++c) {
        const std::int32_t e = std::int32_t(v[c]) - chosen[c];
        // An exact match has nothing to spread. The pointers stand on this pixel's column, so the
        // kernels can use offsets relative to it, negative ones included.
        if (e != 0)
            spreadError(errorRows_[c].data() + cursor_, errorRows_[3 + c].data() + cursor_,
                        errorRows_[6 + c].data() + cursor_, e);
    }
    cursor_ += stepSign_;
    return index;
}

void T5by3Ditherer::endRow()
{
    for (int c = 0; c < 3; ++c) {
        // The used row is emptied, spare cells included, before it returns at the bottom: rows A,
        // B, C become B, C and a blank A. Swapping the vectors exchanges their buffers without
        // copying cells.
        std::fill(errorRows_[c].begin(), errorRows_[c].end(), 0);
        // Row 1 becomes row 0, row 2 row 1, the cleared row the last one.
        std::swap(errorRows_[c], errorRows_[3 + c]);
        std::swap(errorRows_[3 + c], errorRows_[6 + c]);
    }
    TDitherEngine::endRow();
    // Taken after the base class has flipped stepSign_; computed earlier, the kernel would point
    // the wrong way for the whole row.
    directionTwice_ = 2 * stepSign_;
    cursor_ = stepSign_ > 0 ? 2 : rowWidth_ - 1 + 2;
}

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup)
{
    // The divisor has to equal the total of the kernel's weights, here 12 + 20 + 10. Otherwise
    // diffusion would lose or add brightness across the picture.
    weightSum_ = 42;
}

//          *  8  4
//    2  4  8  4  2
//    1  2  4  2  1     (/42)
void TStuckiDitherer::spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t e)
{
    // s and d lie one and two columns ahead in the running direction, so the kernel is mirrored on
    // rows going right to left. Minus signs reach back to columns already passed, which is useful
    // only in the rows below; row0 gets error ahead of the pixel alone.
    const int s = stepSign_, d = directionTwice_;
    row0[s] += 8 * e;
    row0[d] += 4 * e;
    row1[-d] += 2 * e;
    row1[-s] += 4 * e;
    row1[0] += 8 * e;
    row1[s] += 4 * e;
    row1[d] += 2 * e;
    row2[-d] += 1 * e;
    row2[-s] += 2 * e;
    row2[0] += 4 * e;
    row2[s] += 2 * e;
    row2[d] += 1 * e;
}

TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup)
{
    // By row the weights are 8, 17 and 7, together 32.
    weightSum_ = 32;
}

//          *  5  3
//    2  4  5  4  2
//       2  3  2        (/32)
void TSierraDitherer::spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t e)
{
    const int s = stepSign_, d = directionTwice_;
    row0[s] += 5 * e;
    row0[d] += 3 * e;
    row1[-d] += 2 * e;
    row1[-s] += 4 * e;
    row1[0] += 5 * e;
    row1[s] += 4 * e;
    row1[d] += 2 * e;
    row2[-s] += 2 * e;
    row2[0] += 3 * e;
    row2[s] += 2 * e;
}

TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup)
{
    // By row the weights are 12, 23 and 13, together 48.
    weightSum_ = 48;
}

//          *  7  5
//    3  5  7  5  3
//    1  3  5  3  1     (/48)
void TJaJuNiDitherer::spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t e)
{
    const int s = stepSign_, d = directionTwice_;
    // An error of 10 puts 70 into the next pixel's cell; with nothing else gathered there, adjust
    // makes that (70 + 24) / 48 = 1.
    row0[s] += 7 * e;
    row0[d] += 5 * e;
    row1[-d] += 3 * e;
    row1[-s] += 5 * e;
    row1[0] += 7 * e;
    row1[s] += 5 * e;
    row1[d] += 3 * e;
    row2[-d] += 1 * e;
    row2[-s] += 3 * e;
    row2[0] += 5 * e;
    row2[s] += 3 * e;
    row2[d] += 1 * e;
}

// Burkes ------------------------------------------------------------------------

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup)
{
    // This kernel reaches a single row down, so two rows of three channels are enough: 0..2 for
    // the current one, 3..5 for the next.
    for (auto& row : errorRows_)
        row.assign(std::size_t(width) + 4, 0);
    cursor_ = 2;
}

//          *  8  4
//    2  4  8  4  2     (/32)
std::uint8_t TBurkesDitherer::mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       PaletteEntry& colour)
{
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = adjust(in[c], errorRows_[c][std::size_t(cursor_)], 32);
    const std::uint8_t index = TDitherEngine::mapPixel(v[0], v[1], v[2], colour);
    const std::uint8_t chosen[3] = {colour.red, colour.green, colour.blue};
    const int s = stepSign_, d = directionTwice_;
    for (int c = 0; c < 3; ++c) {
        const std::int32_t e = std::int32_t(v[c]) - chosen[c];
        if (e == 0)
            continue;
        // Both pointers are taken before the cursor moves on, so that the offsets count from the
        // pixel just mapped.
        std::int32_t* row0 = errorRows_[c].data() + cursor_;
        std::int32_t* row1 = errorRows_[3 + c].data() + cursor_;
        row0[s] += 8 * e;
        row0[d] += 4 * e;
        row1[-d] += 2 * e;
        row1[-s] += 4 * e;
        row1[0] += 8 * e;
        row1[s] += 4 * e;
        row1[d] += 2 * e;
    }
    cursor_ += stepSign_;
    return index;
}

void TBurkesDitherer::endRow()
{
    for (int c = 0; c < 3; ++c) {
        std::fill(errorRows_[c].begin(), errorRows_[c].end(), 0);
        // With two rows one swap does it: the gathered row becomes current and the blank one waits
        // below.
        std::swap(errorRows_[c], errorRows_[3 + c]);
    }
    TDitherEngine::endRow();
    directionTwice_ = 2 * stepSign_;
    cursor_ = stepSign_ > 0 ? 2 : rowWidth_ - 1 + 2;
}

// Stevenson-Arce ------------------------------------------------------------------

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup)
{
    // Four rows of three channels, with three spare cells on each side because the kernel reaches
    // three columns out; pixel x uses cell x + 3.
    for (auto& row : errorRows_)
        row.assign(std::size_t(width) + 6, 0);
    cursor_ = 3;
}

//                   *     32
//    12     26     30     16
//       12     26     12
//     5     12     12      5     (/200; columns -3 .. +3)
std::uint8_t TSteveArcheDitherer::mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                           PaletteEntry& colour)
{
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = adjust(in[c], errorRows_[c][std::size_t(cursor_)], 200);
    const std::uint8_t index = TDitherEngine::mapPixel(v[0], v[1], v[2], colour);
    const std::uint8_t chosen[3] = {colour.red, colour.green, colour.blue};
    const int s = stepSign_, d = directionTwice_, t = directionThrice_;
    for (int c = 0; c < 3; ++c) {
        const std::int32_t e = std::int32_t(v[c]) - chosen[c];
        if (e == 0)
            continue;
        std::int32_t* row0 = errorRows_[c].data() + cursor_;
        std::int32_t* row1 = errorRows_[3 + c].data() + cursor_;
        std::int32_t* row2 = errorRows_[6 + c].data() + cursor_;
        std::int32_t* row3 = errorRows_[9 + c].data() + cursor_;
        // The direct neighbour gets nothing; this row's share goes two columns ahead. By row the
        // weights are 32, 84, 50 and 34, together the 200 used as divisor above.
        row0[d] += 32 * e;
        row1[-t] += 12 * e;
        row1[-s] += 26 * e;
        row1[s] += 30 * e;
        row1[t] += 16 * e;
        row2[-d] += 12 * e;
        row2[0] += 26 * e;
        row2[d] += 12 * e;
        row3[-t] += 5 * e;
        row3[-s] += 12 * e;
        row3[s] += 12 * e;
        row3[t] += 5 * e;
    }
    cursor_ += stepSign_;
    return index;
}

void TSteveArcheDitherer::endRow()
{
    for (int c = 0; c < 3; ++c) {
        // Rows A, B, C, D become B, C, D and a blank A. The swaps have to run in this order, as
        // each carries the cleared row one place further down.
        std::fill(errorRows_[c].begin(), errorRows_[c].end(), 0);
        std::swap(errorRows_[c], errorRows_[3 + c]);
        std::swap(errorRows_[3 + c], errorRows_[6 + c]);
        std::swap(errorRows_[6 + c], errorRows_[9 + c]);
    }
    TDitherEngine::endRow();
    // These and the cursor depend on the flipped sign. With a width of 5, a row going left starts
    // at cell 4 + 3 = 7.
    directionTwice_ = 2 * stepSign_;
    directionThrice_ = 3 * stepSign_;
    cursor_ = stepSign_ > 0 ? 3 : rowWidth_ - 1 + 3;
}

} // namespace gif
