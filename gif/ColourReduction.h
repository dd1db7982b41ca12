// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/Palettes.h"
#include "graphics/Bitmap.h"

#include <cstdint>
#include <memory>

namespace gif {

class TDIBReader;
class TDIBWriter;
class TDitherEngine;

// How a true-colour bitmap is reduced to 8 bits (one byte; values above 10 are
// tolerated and give an empty result).
enum class ColourReductionMode : std::uint8_t {
    reduceNone = 0,            // a 24-bit copy, no palette
    reduceWindows20 = 1,       // the 20 static colours
    reduceWindows256 = 2,      // the halftone palette
    reduceWindowsGray = 3,     // 4 greys
    reduceMonochrome = 4,      // black and white
    reduceGrayScale = 5,       // 256 greys
    reduceNetscape = 6,        // the 216-colour web palette
    reduceQuantize = 7,        // 2^colourBits octree colours
    reduceQuantizeWindows = 8, // 20 static colours around up to 236 octree colours
    reducePalette = 9,         // the caller's palette
    reduceHighQuality = 10,    // 256 colours of least squared error, exact nearest colours
};

// The error diffusion of the reduction (one byte; values above 6 give an empty result).
enum class DitherKind : std::uint8_t {
    ditherNearest = 0,
    ditherFloydSteinberg = 1,
    ditherStucki = 2,
    ditherSierra = 3,
    ditherJaJuNi = 4,
    ditherSteveArche = 5,
    ditherBurkes = 6,
};

class TColorLookup;
class TDitherEngine;

// The ditherer of `kind` for rows of `width` pixels over `lookup`; null for a kind above 6.
std::unique_ptr<TDitherEngine> makeDitherer(DitherKind kind, int width, TColorLookup& lookup);

// Reduces `source` to a new 8-bit bitmap whose palette has 256 entries: the palette
// of `mode` first, zeros after it (reduceNone: a 24-bit copy). The source is left in
// 24-bit format. `colourBits` (0..8) matters only to reduceQuantize, `customPalette`
// only to reducePalette (null there gives an empty result). An out-of-range mode or
// dither kind gives an empty bitmap (1-bit when the source has more than 500000
// pixels). A source of zero width or height raises GIFException "Invalid image
// dimensions" under every mode but reduceNone. Returns a new bitmap owned by the caller.
std::unique_ptr<graphics::Bitmap> makeIndexedBitmap(graphics::Bitmap& source, ColourReductionMode mode,
                                                    DitherKind dither, unsigned colourBits,
                                                    const ColourPalette* customPalette = nullptr);

// The same reduction into a bitmap the caller keeps, reusing its pixel memory, so that
// repeated reductions of the same size touch no fresh memory. On an error `result`
// is left empty.
void makeIndexedBitmapInto(graphics::Bitmap& source, ColourReductionMode mode, DitherKind dither,
                           unsigned colourBits, const ColourPalette* customPalette, graphics::Bitmap& result);

// The fixed palette of a mode (2 to 6); empty for the modes that build theirs from the
// picture or take the caller's.
ColourPalette fixedPaletteOfMode(ColourReductionMode mode);

// The palette of reduceHighQuality for a 24-bit reader's image: at most `colourCount`
// colours of least squared error (TWuQuantizer); exactly the image's colours when it
// has no more than that.
ColourPalette buildHighQualityPalette(TDIBReader& reader, int width, int height, int colourCount);

// The octree palette of a 24-bit reader's image: `colourCount` entries, the
// quantizer's colours first and black after them; or, with static colours, 256
// entries: static colours 0-9, up to 236 octree colours (then black) in 10-245,
// static colours 10-19 in 246-255 (colourCount is then ignored).
ColourPalette buildQuantizedPalette(TDIBReader& reader, int colourCount, int depth, bool withStaticColours);

namespace detail {

// The pixel loop: every row of the 24-bit reader through the ditherer into the 8-bit
// writer, in the ditherer's serpentine order. `shortcuts` allows an equivalent
// direct loop for the nearest-colour engine over a TFastColorLookup or a
// TExactColorLookup; without it every pixel goes through the ditherer's mapPixel
// (tests compare the two).
void reduceRows(TDIBReader& reader, TDIBWriter& writer, TDitherEngine& ditherer, int width, int height,
                bool shortcuts);

} // namespace detail

} // namespace gif
