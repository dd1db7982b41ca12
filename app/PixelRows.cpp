/*
 * Sorts a bitmap's pixel format into a row layout and unpacks rows of that layout into blue,
 * green, red bytes, so callers handle a single format. capaDe() comes first and its result goes to
 * filaBGR() with each row. The layout must belong to the same bitmap, because it sets how many
 * bytes are read per pixel.
 */
#include "app/PixelRows.h"

#include "app/ImageWriters.h"
#include "graphics/Bitmap.h"
#include "graphics/PixelRows.h"

#include <cstring>

using graphics::Bitmap;
using graphics::PixelFormat;

Capa capaDe(const Bitmap& b)
{
    switch (b.pixelFormat()) {
    // A device bitmap's layout depends on its depth; depths not listed count as four bytes per
    // pixel.
    case PixelFormat::Device:
        switch (b.deviceDepth()) {
        case 24:
            return Capa::Bgr24;
        case 16:
            return Capa::Rgb565;
        case 15:
            return Capa::Rgb555;
        default:
            return Capa::Bgrx32;
        }
    case PixelFormat::Bits1:
        return Capa::Indices1;
    case PixelFormat::Bits4:
        return Capa::Indices4;
    case PixelFormat::Bits8:
        return Capa::Indices8;
    case PixelFormat::Bits15:
        return Capa::Rgb555;
    case PixelFormat::Bits16:
        return Capa::Rgb565;
    case PixelFormat::Bits24:
        return Capa::Bgr24;
    case PixelFormat::Bits32:
        return Capa::Bgrx32;
    case PixelFormat::Custom:
        break;
    }
    throw EWriteError("Unsupported pixel format");
}

void filaBGR(const Bitmap& b, Capa capa, int fila, std::uint8_t* d)
{
    const std::uint8_t* s = b.scanLine(fila);
    const int w = b.width();
    switch (capa) {
    case Capa::Bgrx32:
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
        break;
    case Capa::Bgr24:
        std::memcpy(d, s, static_cast<std::size_t>(w) * 3);
        break;
    case Capa::Rgb565:
    case Capa::Rgb555:
        for (int x = 0; x < w; ++x, s += 2, d += 3) {
            // Low byte first. Green has 6 bits in Rgb565 and 5 in Rgb555, so red starts at bit 11
            // or 10.
            const unsigned v = s[0] | (s[1] << 8);
            d[0] = graphics::widen5(v & 0x1F);
            if (capa == Capa::Rgb565) {
                d[1] = graphics::widen6((v >> 5) & 0x3F);
                d[2] = graphics::widen5((v >> 11) & 0x1F);
            } else {
                d[1] = graphics::widen5((v >> 5) & 0x1F);
                d[2] = graphics::widen5((v >> 10) & 0x1F);
            }
        }
        break;
    case Capa::Indices1:
    case Capa::Indices4:
    case Capa::Indices8: {
        const graphics::Palette& pal = b.palette();
        const int bits = capa == Capa::Indices1 ? 1 : capa == Capa::Indices4 ? 4 : 8;
        const int porByte = 8 / bits;
        for (int x = 0; x < w; ++x, d += 3) {
            // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 and x =
            // 1 by 0; with 1 bit, x = 10 reads byte 1 shifted by 5.
            const int desplazamiento = 8 - bits * (x % porByte + 1);
            const unsigned i = (s[x / porByte] >> desplazamiento) & ((1u << bits) - 1);
            // An index past a short palette gives a default Rgb instead of reading beyond its end.
            const graphics::Rgb c = i < pal.size() ? pal[i] : graphics::Rgb{};
            d[0] = c.blue;
            d[1] = c.green;
            d[2] = c.red;
        }
        break;
    }
    }
}
