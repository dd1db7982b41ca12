// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColourReduction.h"

#include "gif/ColorLookup.h"
#include "gif/ColorQuantizer.h"
#include "gif/DIB.h"
#include "gif/Ditherers.h"
#include "gif/ExactColorLookup.h"
#include "gif/GIFException.h"
#include "gif/WuQuantizer.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace gif {

namespace {

using graphics::Bitmap;
using graphics::PixelFormat;

// Turns a true-colour bitmap into an indexed one: it picks a palette, wraps it in a lookup that
// maps colours to palette indexes, and runs the rows through a ditherer built on that lookup. The
// reader converts the source to 24 bits in place before a palette is computed from its pixels, and
// palette, lookup, ditherer and writer are created in that order because later ones are built from
// earlier ones. An out-of-range mode or dither kind, or an empty palette, ends the work early with
// an empty result. reduceRows then moves the pixels, with direct loops where plain nearest-colour
// matching allows them.
std::unique_ptr<TColorLookup> makeLookup(ColourReductionMode mode, const ColourPalette& palette)
{
    switch (mode) {
    case ColourReductionMode::reduceMonochrome:
        return std::make_unique<TMonochromeLookup>(palette);
    case ColourReductionMode::reduceGrayScale:
        return std::make_unique<TGrayScaleLookup>(palette);
    case ColourReductionMode::reduceNetscape:
        return std::make_unique<TNetscapeColorLookup>(palette);
    case ColourReductionMode::reduceHighQuality:
        return std::make_unique<TExactColorLookup>(palette);
    default:
        return std::make_unique<TFastColorLookup>(palette);
    }
}

} // namespace

// paletteOfMode sends its fixed modes here, so a caller asking for a mode's palette gets the
// entries the reduction itself uses. An empty result means the mode has no fixed palette, not that
// something failed.
ColourPalette fixedPaletteOfMode(ColourReductionMode mode)
{
    switch (mode) {
    case ColourReductionMode::reduceWindows20:
        return systemStaticColours();
    case ColourReductionMode::reduceWindows256:
        return makeHalftonePalette();
    case ColourReductionMode::reduceWindowsGray:
        return makeFourGreyPalette();
    case ColourReductionMode::reduceMonochrome:
        return makeBlackWhitePalette();
    case ColourReductionMode::reduceGrayScale:
        return makeGreyRampPalette();
    case ColourReductionMode::reduceNetscape:
        return makeWebPalette();
    default:
        return {};
    }
}

namespace {

// An empty palette is a valid answer: reduce then finds a lookup without colours and stops. The
// switch has no default, so a mode added to the enumeration but not here would also end in that
// empty palette.
ColourPalette paletteOfMode(ColourReductionMode mode, Bitmap& source, unsigned colourBits,
                            const ColourPalette* customPalette)
{
    switch (mode) {
    case ColourReductionMode::reduceWindows20:
    case ColourReductionMode::reduceWindows256:
    case ColourReductionMode::reduceWindowsGray:
    case ColourReductionMode::reduceMonochrome:
    case ColourReductionMode::reduceGrayScale:
    case ColourReductionMode::reduceNetscape:
        return fixedPaletteOfMode(mode);
    case ColourReductionMode::reduceQuantize: {
        // More than 8 bits has no meaning for a palette of at most 256 colours.
        TDIBReader reader(source, PixelFormat::Bits24);
        // The cap also keeps the shift small: 4 bits give 16 colours, 0 bits give 1, and 12 bits
        // count as 8 and give 256.
        return buildQuantizedPalette(reader, 1 << (colourBits > 8 ? 8 : colourBits), 8, false);
    }
    case ColourReductionMode::reduceQuantizeWindows: {
        TDIBReader reader(source, PixelFormat::Bits24);
        return buildQuantizedPalette(reader, 256, 8, true);
    }
    case ColourReductionMode::reducePalette:
        // Pixels are stored as 8-bit indexes, so entries past the first 256 could not be addressed
        // and are cut: a palette of 300 yields 256, one of 40 stays whole.
        return customPalette
                   ? ColourPalette(customPalette->begin(),
                                   customPalette->begin() +
                                       std::ptrdiff_t(std::min<std::size_t>(customPalette->size(), 256)))
                   : ColourPalette{};
    case ColourReductionMode::reduceHighQuality: {
        TDIBReader reader(source, PixelFormat::Bits24);
        return buildHighQualityPalette(reader, source.width(), source.height(), 256);
    }
    case ColourReductionMode::reduceNone:
        break;
    }
    return {};
}

// The pixels are copied in the source's own format and only the copy is converted, so the source
// keeps its format, unlike in the other modes, where the reader converts it in place.
void copyTo24Bits(Bitmap& source, Bitmap& result)
{
    result.reset(source.width(), source.height(), source.pixelFormat(), source.deviceDepth(), false);
    // The bytes of a row that carry pixels, rounded up: 9 pixels of 1 bit give (9 + 7) / 8 = 2, 5
    // pixels of 24 bits give 127 / 8 = 15. Row padding is left out.
    const std::size_t used = (std::size_t(source.width()) * std::size_t(source.bitsPerPixel()) + 7) / 8;
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(result.scanLine(y), source.scanLine(y), used);
    // Set before the conversion below, since indexed pixels can only be turned into colours
    // through their palette.
    if (!source.palette().empty())
        result.setPalette(source.palette());
    result.setPixelFormat(PixelFormat::Bits24);
}

void reduce(Bitmap& source, ColourReductionMode mode, DitherKind dither, unsigned colourBits,
            const ColourPalette* customPalette, Bitmap& result)
{
    // Whatever result held before is dropped first, so the early returns for a bad mode, an empty
    // palette or an unknown dither kind do not leave the picture of an earlier call.
    result.reset(0, 0, PixelFormat::Device);
    if (mode == ColourReductionMode::reduceNone) {
        copyTo24Bits(source, result);
        return;
    }
    const int width = source.width();
    const int height = source.height();
    // The product is taken in 64 bits because it could overflow an int. 800 x 600 = 480000 stays
    // below the limit, 1024 x 768 = 786432 exceeds it. The format set here shows only after an
    // early return: committing the writer resets the bitmap to 8 bits.
    if (std::int64_t(width) * height > 500000)
        result.setPixelFormat(PixelFormat::Bits1);

    TDIBReader reader(source, PixelFormat::Bits24);
    // Checked after the reader exists, so even a rejected mode leaves the source converted to 24
    // bits.
    if (std::uint8_t(mode) > 10)
        return;
    // The writer would refuse an empty image; say so before any palette is built.
    if (width <= 0 || height <= 0)
        throw GIFException("Invalid image dimensions");

    const ColourPalette palette = paletteOfMode(mode, source, colourBits, customPalette);
    // The ditherer below is handed a reference to this lookup, so the lookup is declared first and
    // destroyed after it.
    const std::unique_ptr<TColorLookup> lookup = makeLookup(mode, palette);
    if (lookup->lookupColours() == 0)
        return;
    const std::unique_ptr<TDitherEngine> ditherer = makeDitherer(dither, width, *lookup);
    if (!ditherer)
        return;
    TDIBWriter writer(result, PixelFormat::Bits8, width, height, &palette);
    detail::reduceRows(reader, writer, *ditherer, width, height, true);
    // Committing here lets a failure reach the caller; left to the writer's destructor it would be
    // swallowed.
    writer.commit();
}

} // namespace

std::unique_ptr<TDitherEngine> makeDitherer(DitherKind kind, int width, TColorLookup& lookup)
{
    switch (kind) {
    case DitherKind::ditherNearest:
        return std::make_unique<TDitherEngine>(width, lookup);
    case DitherKind::ditherFloydSteinberg:
        return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case DitherKind::ditherStucki:
        return std::make_unique<TStuckiDitherer>(width, lookup);
    case DitherKind::ditherSierra:
        return std::make_unique<TSierraDitherer>(width, lookup);
    case DitherKind::ditherJaJuNi:
        return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case DitherKind::ditherSteveArche:
        return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case DitherKind::ditherBurkes:
        return std::make_unique<TBurkesDitherer>(width, lookup);
    }
    // Reached by values outside the enumeration, which a cast from a byte can produce.
    return nullptr;
}

namespace detail {

void reduceRows(TDIBReader& reader, TDIBWriter& writer, TDitherEngine& ditherer, int width, int height,
                bool shortcuts)
{
    auto* fast = dynamic_cast<TFastColorLookup*>(&ditherer.lookup());
    // typeid asks for the base engine itself: the error-diffusing classes derive from it and need
    // their own mapPixel for each pixel. The column and direction tests make sure the engine
    // stands at the left end heading right, which the row parity in the loop below assumes.
    if (shortcuts && fast && typeid(ditherer) == typeid(TDitherEngine) && ditherer.currentColumn() == 0 &&
        ditherer.stepSign() > 0) {
        // The nearest-colour engine over the cell cache, without a virtual call per
        // pixel: the same serpentine order, so the cache fills in the same order.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = reader.rowPointer(y);
            std::uint8_t* dst = writer.rowPointer(y);
            if ((y & 1) == 0) {
                for (int x = 0; x < width; ++x, src += 3)
                    dst[x] = fast->matchIndex(src[2], src[1], src[0]);
            } else {
                // Odd rows start at their last pixel, for a width of 4 at byte 9, and walk back
                // three bytes at a time.
                src += 3 * (width - 1);
                for (int x = width - 1; x >= 0; --x, src -= 3)
                    dst[x] = fast->matchIndex(src[2], src[1], src[0]);
            }
        }
        // Leave the engine where the plain loop would have left it.
        for (int y = 0; y < height; ++y)
            ditherer.endRow();
        return;
    }
    auto* exact = dynamic_cast<TExactColorLookup*>(&ditherer.lookup());
    if (shortcuts && exact && typeid(ditherer) == typeid(TDitherEngine) && ditherer.currentColumn() == 0 &&
        ditherer.stepSign() > 0) {
        // Exact answers do not depend on the order; runs of one colour skip the lookup.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = reader.rowPointer(y);
            std::uint8_t* dst = writer.rowPointer(y);
            // No packed colour equals this value, since its top byte is zero, so the first pixel
            // of a row does a lookup and sets index before it is stored.
            std::uint32_t last = 0xFFFFFFFFu;
            std::uint8_t index = 0;
            for (int x = 0; x < width; ++x, src += 3) {
                const std::uint32_t colour =
                    std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
                if (colour != last) {
                    last = colour;
                    index = exact->matchIndex(src[2], src[1], src[0]);
                }
                dst[x] = index;
            }
        }
        // Each call flips the direction, so an odd number of rows leaves the engine facing left
        // and an even number facing right, as the plain loop would.
        for (int y = 0; y < height; ++y)
            ditherer.endRow();
        return;
    }
    PaletteEntry colour;
    for (int y = 0; y < height; ++y) {
        // The engine says where the row starts and which way it runs, so this loop works from
        // either end.
        const int column = ditherer.currentColumn();
        const std::uint8_t* src = reader.rowPointer(y) + 3 * column;
        std::uint8_t* dst = writer.rowPointer(y) + column;
        const int step = ditherer.stepSign();
        // mapPixel moves the engine's column, and leaving 0..width-1 on either side ends the row.
        // endRow then has to bring the column back into range, or the next row would map nothing.
        while (ditherer.currentColumn() >= 0 && ditherer.currentColumn() < width) {
            *dst = ditherer.mapPixel(src[2], src[1], src[0], colour);
            src += 3 * step;
            dst += step;
        }
        ditherer.endRow();
    }
}

} // namespace detail

ColourPalette buildHighQualityPalette(TDIBReader& reader, int width, int height, int colourCount)
{
    TWuQuantizer quantizer(colourCount);
    quantizer.feedImage(reader, width, height);
    return quantizer.buildPalette();
}

ColourPalette buildQuantizedPalette(TDIBReader& reader, int colourCount, int depth, bool withStaticColours)
{
    ColourPalette palette;
    int keep;
    int first;
    if (withStaticColours) {
        const ColourPalette& statics = systemStaticColours();
        palette.assign(256, PaletteEntry{0, 0, 0});
        std::copy(statics.begin(), statics.begin() + 10, palette.begin());
        std::copy(statics.begin() + 10, statics.end(), palette.begin() + 246);
        // The slots between the two static groups: 256 - 2 * 10 = 236, starting at index 10.
        keep = 236;
        first = 10;
    } else {
        // Clamped to 1..256, because the table below has room for 256 entries and the final loop
        // reads keep of them.
        keep = colourCount < 1 ? 1 : (colourCount > 256 ? 256 : colourCount);
        palette.assign(std::size_t(keep), PaletteEntry{0, 0, 0});
        first = 0;
    }
    std::uint8_t table[256 * 4] = {}; // entries the quantizer does not fill stay black
    {
        // The inner block ends the quantizer's life, and with it the octree's memory, before the
        // palette is filled.
        TColorQuantizer quantizer(keep, depth);
        quantizer.feedImage(reader);
        quantizer.readColourTable(table, 256);
    }
    for (int i = 0; i < keep; ++i) {
        const std::uint8_t* e = table + 4 * i;
        // Table entries are stored blue, green, red, so the channels are put back in order here.
        palette[std::size_t(first + i)] = PaletteEntry{e[2], e[1], e[0]};
    }
    return palette;
}

void makeIndexedBitmapInto(Bitmap& source, ColourReductionMode mode, DitherKind dither, unsigned colourBits,
                           const ColourPalette* customPalette, Bitmap& result)
{
    // If the rows fail midway, the writer's destructor commits the half-written image while the
    // exception passes. Resetting afterwards removes it from the caller's bitmap.
    try {
        reduce(source, mode, dither, colourBits, customPalette, result);
    } catch (...) {
        result.reset(0, 0, PixelFormat::Device);
        throw;
    }
}

std::unique_ptr<Bitmap> makeIndexedBitmap(Bitmap& source, ColourReductionMode mode, DitherKind dither,
                                          unsigned colourBits, const ColourPalette* customPalette)
{
    // On an exception the new bitmap is destroyed with its pointer, so no reset is needed here.
    auto result = std::make_unique<Bitmap>();
    reduce(source, mode, dither, colourBits, customPalette, *result);
    return result;
}

} // namespace gif
