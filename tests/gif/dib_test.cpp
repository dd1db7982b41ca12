// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/DIB.h"
#include "gif/GIFException.h"
#include "graphics/Exceptions.h"
#include "tests/support/BmpImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace gif;
using graphics::Bitmap;
using graphics::PixelFormat;

namespace {

// These tests pin down how TDIBWriter lays out a device-independent bitmap in memory and how
// TDIBReader exposes the rows of an existing Bitmap. A writer checks format and size when
// constructed, allocates on the first rowPointer call, and hands its pixels to the target bitmap
// when destroyed. For that reason the tests fill each requested image before the writer goes out
// of scope, and look at a committed target only after the writer's block has closed.
std::uint32_t le32(const std::uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, because a byte of 128 or more shifted
    // by 24 would not fit a signed int. The lower three bytes stay within int range.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// Returns the message of whatever std::exception f throws, or an empty string when f finishes
// normally, so comparing with an expected message also fails if nothing was thrown. Other
// exception types pass through to the test framework.
template <typename F> std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(DIBTest, WriterChecksFormatBeforeDimensions)
{
    Bitmap target;
    for (PixelFormat f : {PixelFormat::Bits4, PixelFormat::Bits32, PixelFormat::Device, PixelFormat::Bits1}) {
        // The width of 0 is invalid as well, so getting the format message shows which check runs
        // first.
        EXPECT_EQ(errorOf([&] { TDIBWriter w(target, f, 0, 5, nullptr); }), "Unsupported PixelFormat");
        // With valid 3x3 dimensions the format alone is enough to raise the exception.
        EXPECT_THROW(TDIBWriter(target, f, 3, 3, nullptr), GIFException);
    }
    EXPECT_EQ(errorOf([&] { TDIBWriter w(target, PixelFormat::Bits8, 0, 5, nullptr); }),
              "Invalid image dimensions");
    EXPECT_EQ(errorOf([&] { TDIBWriter w(target, PixelFormat::Bits24, 5, 0, nullptr); }),
              "Invalid image dimensions");
    EXPECT_EQ(errorOf([&] { TDIBWriter w(target, PixelFormat::Bits8, -2, 5, nullptr); }),
              "Invalid image dimensions");
    // GIFException is an invalid-graphic error of the graphics library.
    EXPECT_THROW(TDIBWriter(target, PixelFormat::Bits8, 0, 0, nullptr), graphics::EInvalidGraphic);
}

TEST(DIBTest, RowsAreStoredBottomUpAndCheckedAgainstTheHeight)
{
    Bitmap target;
    TDIBWriter writer(target, PixelFormat::Bits8, 3, 10, nullptr);
    EXPECT_EQ(writer.pixelBlock(), nullptr); // nothing allocated yet
    std::uint8_t* row0 = writer.rowPointer(0);
    ASSERT_NE(writer.pixelBlock(), nullptr);
    // Three 8-bit pixels are padded to a 4-byte row. Row 0 is the top row and is stored last, so
    // it starts at (10 - 1) * 4 = 36.
    EXPECT_EQ(row0 - writer.pixelBlock(), 36);
    EXPECT_EQ(writer.rowPointer(9), writer.pixelBlock());
    EXPECT_EQ(writer.rowPointer(1) - writer.pixelBlock(), 32);
    EXPECT_EQ(writer.pixelBlockSize(), 40);
    // A 40-byte header plus 256 colour table entries of 4 bytes: 40 + 1024.
    EXPECT_EQ(writer.infoBlockSize(), 1064);
    // The nearest invalid values on both sides of the range 0 to 9.
    for (int row : {10, -1}) {
        EXPECT_EQ(errorOf([&] { writer.rowPointer(row); }), "Scan line index out of range");
        EXPECT_THROW(writer.rowPointer(row), graphics::EInvalidGraphicOperation);
    }
    for (int y = 0; y < 10; ++y)
        std::memset(writer.rowPointer(y), 0, 4);

    TDIBWriter wide(target, PixelFormat::Bits24, 1000, 2, nullptr);
    // 1000 pixels of 3 bytes are already a multiple of 4, so no padding is added. The difference
    // is positive because row 0 lies above row 1 in memory.
    EXPECT_EQ(wide.rowPointer(0) - wide.rowPointer(1), 3000);
    EXPECT_EQ(wide.infoBlockSize(), 40);
    EXPECT_EQ(wide.pixelBlockSize(), 6000);
    for (int y = 0; y < 2; ++y)
        std::memset(wide.rowPointer(y), 0, 3000);
}

TEST(DIBTest, HeaderAndColourTable)
{
    Bitmap target;
    const ColourPalette four = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 254, 253}};
    TDIBWriter writer(target, PixelFormat::Bits8, 7, 5, &four);
    // The blocks are built on the first row request, so this must come before the header is read.
    // Any valid row will do; rgb below asks for row 1.
    writer.rowPointer(0);
    const std::uint8_t* info = writer.infoBlock();
    EXPECT_EQ(le32(info), 40u);
    EXPECT_EQ(le32(info + 4), 7u);
    EXPECT_EQ(le32(info + 8), 5u);
    EXPECT_EQ(info[12] | (info[13] << 8), 1);
    EXPECT_EQ(info[14] | (info[15] << 8), 8);
    // Compression, image size and the two resolution fields stay zero.
    for (int at : {16, 20, 24, 28})
        EXPECT_EQ(le32(info + at), 0u) << at;
    // The colours-used field counts the full 256-entry table, while the important-colours field
    // after it holds the 4 entries the palette supplied.
    EXPECT_EQ(le32(info + 32), 256u);
    EXPECT_EQ(le32(info + 36), 4u);
    const std::uint8_t* table = info + 40;
    // Table entries are stored blue, green, red, zero, so {10, 20, 30} becomes 30, 20, 10, 0.
    EXPECT_EQ(std::vector<std::uint8_t>(table, table + 16),
              (std::vector<std::uint8_t>{30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0, 253, 254, 255, 0}));
    for (int i = 16; i < 1024; ++i)
        ASSERT_EQ(table[i], 0) << i;

    TDIBWriter none(target, PixelFormat::Bits8, 2, 2, nullptr);
    none.rowPointer(0);
    EXPECT_EQ(le32(none.infoBlock() + 36), 0u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(none.infoBlock()[40 + i], 0) << i;

    // A palette is passed on purpose: a 24-bit DIB ignores it and reports zero in both colour
    // counts.
    TDIBWriter rgb(target, PixelFormat::Bits24, 2, 2, &four);
    rgb.rowPointer(1);
    EXPECT_EQ(rgb.infoBlock()[14], 24);
    EXPECT_EQ(le32(rgb.infoBlock() + 32), 0u);
    EXPECT_EQ(le32(rgb.infoBlock() + 36), 0u);
    // Row sizes with padding: 7 bytes become 8, 2 become 4, and 2 * 3 = 6 become 8. The last three
    // rows of writer are filled separately because the other two images have only two rows.
    for (int y = 0; y < 2; ++y) {
        std::memset(writer.rowPointer(y), 0, 8);
        std::memset(none.rowPointer(y), 0, 4);
        std::memset(rgb.rowPointer(y), 0, 8);
    }
    for (int y = 2; y < 5; ++y)
        std::memset(writer.rowPointer(y), 0, 8);
}

TEST(DIBTest, WriterWithoutRowsLeavesTheTargetUnchanged)
{
    Bitmap target(4, 4, PixelFormat::Bits32);
    target.scanLine(2)[0] = 99;
    {
        // No row is requested, so destroying the writer commits nothing and the 4x4 bitmap keeps
        // its size, format and marker byte.
        TDIBWriter writer(target, PixelFormat::Bits8, 9, 9, nullptr);
    }
    EXPECT_EQ(target.width(), 4);
    EXPECT_EQ(target.pixelFormat(), PixelFormat::Bits32);
    EXPECT_EQ(target.scanLine(2)[0], 99);
}

// Committing gives exactly what loading the DIB as a BMP file image gives.
TEST(DIBTest, CommitEqualsLoadingTheBmpFileImage)
{
    for (PixelFormat format : {PixelFormat::Bits8, PixelFormat::Bits24}) {
        const ColourPalette palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        // The target starts with another size and format, so the commit has to replace both.
        Bitmap target(2, 2, PixelFormat::Bits32);
        std::vector<std::uint8_t> image;
        {
            TDIBWriter writer(target, format, 5, 3, &palette);
            // Bytes that hold pixels in a row of five. Padding up to 8 or 16 bytes is not written,
            // which is why the rows are later compared over this length only.
            const int bytes = format == PixelFormat::Bits8 ? 5 : 15;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < bytes; ++x)
                    writer.rowPointer(y)[x] = std::uint8_t(y * 40 + x);
            // The same DIB as a file image: "BM", size, 0, 0, offset, header, rows.
            const std::size_t total = 14 + writer.infoBlockSize() + writer.pixelBlockSize();
            image.assign(14, 0);
            image[0] = 'B';
            image[1] = 'M';
            for (int i = 0; i < 4; ++i) {
                // Both numbers are little-endian. For 8 bits the total is 14 + 1064 + 24 = 1102
                // and the pixel offset 1078; for 24 bits they are 102 and 54.
                image[2 + i] = std::uint8_t(total >> (8 * i));
                image[10 + i] = std::uint8_t((14 + writer.infoBlockSize()) >> (8 * i));
            }
            // The blocks belong to the writer, so they are copied while it is still alive.
            image.insert(image.end(), writer.infoBlock(), writer.infoBlock() + writer.infoBlockSize());
            image.insert(image.end(), writer.pixelBlock(), writer.pixelBlock() + writer.pixelBlockSize());
        }
        Bitmap loaded;
        testsupport::loadBmpImage(loaded, image);
        ASSERT_EQ(target.pixelFormat(), format);
        ASSERT_EQ(target.width(), 5);
        ASSERT_EQ(target.height(), 3);
        EXPECT_EQ(target.palette(), loaded.palette());
        if (format == PixelFormat::Bits8) {
            EXPECT_EQ(target.palette().size(), 256u);
            EXPECT_EQ(target.palette()[2], (PaletteEntry{7, 8, 9}));
            // Entries beyond the three supplied ones come out black.
            EXPECT_EQ(target.palette()[3], (PaletteEntry{0, 0, 0}));
        }
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(
                std::memcmp(target.scanLine(y), loaded.scanLine(y), format == PixelFormat::Bits8 ? 5 : 15),
                0);
            // Compared with the written value and not with loaded, so a flip made by both paths
            // would still be noticed.
            EXPECT_EQ(target.scanLine(y)[1], std::uint8_t(y * 40 + 1)); // row 0 is the top row
        }
    }
}

TEST(DIBTest, ReaderImposesItsFormatOnTheBitmap)
{
    Bitmap bmp(3, 2, PixelFormat::Bits32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = bmp.scanLine(y) + 4 * x;
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = 200;
        }
    {
        TDIBReader reader(bmp, PixelFormat::Bits24);
        // The reader hands out the bitmap's own row, not a copy, and counts rows from the top.
        EXPECT_EQ(reader.rowPointer(1), bmp.scanLine(1));
        // Pixel 2 now starts at byte 6 instead of 8, with its three channel bytes in the same
        // order as before.
        EXPECT_EQ(reader.rowPointer(1)[3 * 2], 2);
        EXPECT_EQ(reader.rowPointer(1)[3 * 2 + 1], 1);
        EXPECT_EQ(reader.rowPointer(1)[3 * 2 + 2], 200);
        EXPECT_THROW(reader.rowPointer(2), graphics::EInvalidGraphicOperation);
    }
    // The conversion was done on the bitmap itself and outlasts the reader.
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::Bits24);

    Bitmap eight(4, 1, PixelFormat::Bits8);
    eight.scanLine(0)[3] = 7;
    TDIBReader same(eight, PixelFormat::Bits8); // already in that format: untouched
    EXPECT_EQ(same.rowPointer(0)[3], 7);
    EXPECT_EQ(eight.pixelFormat(), PixelFormat::Bits8);
}
