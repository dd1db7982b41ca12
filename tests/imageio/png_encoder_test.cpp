// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer, checked with libpng's decoder, Pillow and pngcheck.

#include "graphics/Bitmap.h"
#include "imageio/ImageWriters.h"
#include "imageio/PngEncoder.h"
#include "tests/support/PythonOracle.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <png.h>

using graphics::Bitmap;
using graphics::PixelFormat;

namespace {

using Rgb = std::vector<std::uint8_t>; // red, green, blue per pixel, rows from the top

// What decode() found. The depth and colour type come from the file's own bytes, while rgb is what
// libpng converts to, so a palette or alpha file would show in colourType even with the right
// pixels. ok stays false when any step fails.
struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1;
    Rgb rgb;
};

// Decodes with the system's libpng; IHDR's depth and colour type read from the bytes.
Decoded decode(const std::uint8_t* data, std::size_t size)
{
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so 33
    // is the least that holds both. Width and height fill bytes 16 to 23, which puts the depth at
    // 24 and the colour type at 25.
    Decoded d;
    if (size < 33)
        return d;
    d.bitDepth = data[24];
    d.colourType = data[25];
    png_image image{};
    // libpng refuses the structure unless the version is set and the rest is zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return d;
    // The format must be set before PNG_IMAGE_SIZE is used, since the size follows from its
    // channels: 1921 x 3 pixels give 17289 bytes.
    image.format = PNG_FORMAT_RGB;
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, the same layout as the expected Rgb.
    d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return d;
}

// Takes 0 to 31 and repeats the top bits in the low ones, so the ends of the range are met
// exactly: 0 gives 0, 16 gives 132 and 31 gives 248 | 7 = 255. A plain shift would stop at 248.
std::uint8_t widen5(unsigned v)
{
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
// The same for 0 to 63: 32 gives 128 | 2 = 130 and 63 gives 252 | 3 = 255.
std::uint8_t widen6(unsigned v)
{
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// A bitmap whose every pixel differs from its neighbours, and the colours it shows.
struct Fixture {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    // Selects the layout only for PixelFormat::Device; the palette fixture carries 32 here and is
    // still filled as 8 bits.
    int depth;
};

// Pixel value from its position: varied in every channel and every bit.
unsigned noise(int x, int y, unsigned salt)
{
    // Unsigned products wrap without undefined behaviour, and nothing random enters, so the same
    // position and salt give the same value on each run. The shifts fold high bits into the low
    // ones that become channel bytes.
    unsigned v =
        static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ salt * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// Fills the bitmap and the expected colours side by side from the same values. The expected side
// is computed here and never read back from the bitmap, so it doesn't depend on the code under
// test.
Bitmap makeBitmap(const Fixture& f, Rgb& expected)
{
    Bitmap b(f.width, f.height, f.format, f.depth);
    const int bits = f.format == PixelFormat::Device ? f.depth : b.bitsPerPixel(); // 15 is kept in 16 bits
    if (f.format == PixelFormat::Bits8) {
        // Each index gets its own colour, with the three channels running differently so that
        // swapped channels show: index 100 is (100, 155, 188), as 700 wraps to 188.
        graphics::Palette pal(256);
        for (unsigned i = 0; i < 256; ++i)
            pal[i] = graphics::Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 7)};
        b.setPalette(pal);
    }
    expected.clear();
    for (int y = 0; y < f.height; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < f.width; ++x) {
            // The bit count is the salt, so layouts of different depths get different patterns.
            const unsigned v = noise(x, y, static_cast<unsigned>(bits));
            const std::uint8_t r = static_cast<std::uint8_t>(v), g = static_cast<std::uint8_t>(v >> 8),
                               bl = static_cast<std::uint8_t>(v >> 16);
            // Rows hold blue first and expected holds red first; the writer has to swap them.
            switch (bits) {
            case 32:
                row[4 * x] = bl;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = static_cast<std::uint8_t>(v >> 24); // left over by the screen copy
                expected.insert(expected.end(), {r, g, bl});
                break;
            case 24:
                row[3 * x] = bl;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
                expected.insert(expected.end(), {r, g, bl});
                break;
            case 16:
            case 15: {
                // Stored low byte first. At 15 bits the top bit keeps its noise and must not
                // affect the colour: 0xF800 is (255, 0, 0) as 5-6-5, but (247, 0, 0) as 5-5-5,
                // where red is 62 & 31 = 30.
                const unsigned w = v & 0xFFFF;
                row[2 * x] = static_cast<std::uint8_t>(w);
                row[2 * x + 1] = static_cast<std::uint8_t>(w >> 8);
                if (bits == 16)
                    expected.insert(expected.end(), {widen5(w >> 11), widen6((w >> 5) & 63), widen5(w & 31)});
                else
                    expected.insert(expected.end(),
                                    {widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31)});
                break;
            }
            case 8: {
                // The row holds the index; expected repeats the palette's formula for it.
                const auto i = static_cast<std::uint8_t>(v);
                row[x] = i;
                expected.insert(expected.end(),
                                {i, static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
                break;
            }
            }
        }
    }
    return b;
}

// Every layout a capture or a decoded input can have, at sizes whose rows need padding.
const Fixture kFixtures[] = {
    {"one pixel at 32 bits", 1, 1, PixelFormat::Device, 32},
    {"odd width at 32 bits", 37, 5, PixelFormat::Device, 32},
    {"one pixel at 24 bits", 1, 1, PixelFormat::Device, 24},
    {"odd width at 24 bits", 7, 3, PixelFormat::Device, 24},
    {"odd width at 16 bits (5-6-5)", 5, 4, PixelFormat::Device, 16},
    {"one pixel at 16 bits", 1, 1, PixelFormat::Device, 16},
    {"odd width at 15 bits (5-5-5)", 3, 2, PixelFormat::Device, 15},
    {"odd width with a palette", 9, 2, PixelFormat::Bits8, 32},
    {"a wide screen row", 1921, 3, PixelFormat::Device, 32},
};

// A screen-like picture of 1920 x 1080 at 32 bits: bands of noise, flat colour, a
// gradient and stripes, so that the compressor writes stored, fixed and dynamic blocks.
Bitmap mixedScreen(Rgb& expected)
{
    constexpr int w = 1920, h = 1080;
    Bitmap b(w, h, PixelFormat::Device, 32);
    expected.clear();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            unsigned v = 0;
            // Bands are 37 rows high and the four kinds repeat every 148 rows; row 40, for
            // example, is flat colour.
            switch ((y / 37) % 4) {
            case 0:
                v = noise(x, y, 7);
                break;
            case 1:
                v = 0x3A6186;
                break;
            case 2:
                // Grey steps 8 pixels wide. The largest factor is 1919 / 8 = 239, so no channel
                // carries into the next.
                v = static_cast<unsigned>(x / 8) * 0x010101u;
                break;
            default:
                v = (x / 3) % 2 ? 0xFFFFFF : 0x202124;
                break;
            }
            // Here red is in bits 16 to 23, whereas makeBitmap takes it from the lowest byte.
            const auto r = static_cast<std::uint8_t>(v >> 16), g = static_cast<std::uint8_t>(v >> 8),
                       bl = static_cast<std::uint8_t>(v);
            row[4 * x] = bl;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 0xFF;
            expected.insert(expected.end(), {r, g, bl});
        }
    }
    return b;
}

// Lower-case hex, the form Python's hexdigest() prints, so the two can be compared as text.
QByteArray md5(const Rgb& rgb)
{
    return QCryptographicHash::hash(
               QByteArrayView(reinterpret_cast<const char*>(rgb.data()), static_cast<qsizetype>(rgb.size())),
               QCryptographicHash::Md5)
        .toHex();
}

// GoogleTest builds a new fixture object for each test, so each has its own temporary folder,
// removed with the object.
class PngWriter : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(PngWriter, KeepsEveryPixelOfEveryLayoutAsRgb)
{
    // One set of buffers serves all 27 encodings on purpose: a 1 x 1 picture follows a 37 x 5 one,
    // so leftovers of a larger picture would show.
    WriterBuffers buffers;
    // The captures' settings, the fewest filters at the fastest level, and the slowest level.
    const PngSettings settings[] = {capturePngSettings(), {1, false, 1}, {12, true, 1}};
    for (const Fixture& f : kFixtures)
        for (const PngSettings& s : settings) {
            SCOPED_TRACE(std::string(f.name) + ", level " + std::to_string(s.level));
            Rgb expected;
            const Bitmap b = makeBitmap(f, expected);
            encodePng(b, buffers, s);
            // Only the first used bytes belong to this picture; the vector may be longer.
            const Decoded d = decode(buffers.output.data(), buffers.used);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.bitDepth, 8);
            EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_RGB) << "24-bit RGB, no alpha, no palette";
            EXPECT_EQ(d.width, f.width);
            EXPECT_EQ(d.height, f.height);
            EXPECT_TRUE(d.rgb == expected);
        }
}

// Two bands compressed on two threads make one zlib stream: the first band's last block
// is reopened and closed on a byte boundary, the checksum covers both.
TEST_F(PngWriter, BandsJoinIntoOneStreamThatEveryDecoderReads)
{
    Rgb expected;
    const Bitmap b = mixedScreen(expected);
    WriterBuffers buffers;
    // Level 0 writes stored blocks only; the others Huffman blocks of both kinds.
    for (const int level : {0, 1, 2, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        encodePng(b, buffers, {level, true, 1});
        // Copied because the next call writes into the same buffers.
        const std::vector<std::uint8_t> single(buffers.output.begin(),
                                               buffers.output.begin() + std::ptrdiff_t(buffers.used));
        encodePng(b, buffers, {level, true, 2});
        const std::vector<std::uint8_t> banded(buffers.output.begin(),
                                               buffers.output.begin() + std::ptrdiff_t(buffers.used));
        // Without this check the test could pass with the second call quietly using one band, and
        // the joining would go untested.
        EXPECT_NE(single, banded) << "the picture is large enough for two bands";
        const Decoded d = decode(banded.data(), banded.size());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 1920);
        EXPECT_EQ(d.height, 1080);
        EXPECT_TRUE(d.rgb == expected);
    }

    savePng(b, path("bands.png"));
    // A digest stands for the 6,220,800 bytes of pixels, which would be too long to print and
    // compare.
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys, hashlib\nfrom PIL import Image\n"
                                            "im=Image.open(sys.argv[1])\n"
                                            "print(im.mode, im.size, hashlib.md5(im.tobytes()).hexdigest())"),
                             path("bands.png"))
                  .toStdString(),
              "RGB (1920, 1080) " + md5(expected).toStdString());
    QProcess check;
    check.start(QStringLiteral("pngcheck"), {path("bands.png")});
    // Also false when pngcheck can't be started, so a machine without the tool fails here instead
    // of passing unchecked.
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

TEST_F(PngWriter, FileReadByPillowAndPngcheck)
{
    const Fixture f{"odd width at 16 bits", 3, 2, PixelFormat::Device, 16};
    Rgb expected;
    const Bitmap b = makeBitmap(f, expected);
    savePng(b, path("a.png"));
    std::string pixels;
    // Builds the text Python prints for a list of tuples, "(r, g, b), (r, g, b)", with the
    // separator before each pixel but the first.
    for (std::size_t i = 0; i < expected.size(); i += 3)
        pixels += (i ? ", (" : "(") + std::to_string(expected[i]) + ", " + std::to_string(expected[i + 1]) +
                  ", " + std::to_string(expected[i + 2]) + ")";
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                            "print(im.format, im.mode, im.size, list(im.getdata()))"),
                             path("a.png"))
                  .toStdString(),
              "PNG RGB (3, 2) [" + pixels + "]");

    QProcess check;
    check.start(QStringLiteral("pngcheck"), {path("a.png")});
    ASSERT_TRUE(check.waitForFinished(30000));
    // The message after << is evaluated only on failure, so on success the output is still unread
    // for the next check.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    EXPECT_TRUE(check.readAllStandardOutput().contains("RGB")) << "24-bit RGB";
}

TEST_F(PngWriter, SameSizeAgainNeedsNoFreshMemory)
{
    WriterBuffers buffers;
    Rgb expected;
    const Bitmap b = makeBitmap({"screen", 1920, 1080, PixelFormat::Device, 32}, expected);
    encodePng(b, buffers);
    // A copy, since the second encoding overwrites the buffer it is compared with.
    const std::vector<std::uint8_t> first(buffers.output.begin(), buffers.output.begin() + buffers.used);
    const std::size_t kept = keptPngBytes(buffers);
    const auto* out = buffers.output.data();
    EXPECT_GT(kept, 0u);
    // 24 MiB, about four times the picture's 6,220,800 bytes of RGB.
    EXPECT_LT(kept, 24u << 20) << "the filtered rows, two bands' output and their compressors";

    encodePng(b, buffers);
    // The compressors and buffers were kept and did not grow.
    EXPECT_EQ(keptPngBytes(buffers), kept);
    // An unchanged address shows that the output vector was not reallocated.
    EXPECT_EQ(buffers.output.data(), out);
    EXPECT_TRUE(
        std::equal(first.begin(), first.end(), buffers.output.begin(), buffers.output.begin() + buffers.used))
        << "the same picture gives the same bytes";
}

TEST_F(PngWriter, FailuresLeaveNoFileAndKeepWhatWasThere)
{
    Rgb expected;
    const Bitmap b = makeBitmap({"small", 4, 4, PixelFormat::Device, 32}, expected);
    // The parent folder is missing; the next line checks that the writer did not create it.
    EXPECT_THROW(savePng(b, path("no/such/folder.png")), EWriteError);
    EXPECT_FALSE(QFileInfo::exists(path("no")));

    // Wider than libpng reads: the encoder fails before any file is opened.
    const Bitmap wide(1000001, 1, PixelFormat::Bits24);
    // One pixel over libpng's default width limit of 1,000,000.
    try {
        savePng(wide, path("wide.png"));
        FAIL() << "no error";
    } catch (const EPNGError& e) {
        // rfind with position 0 matches only at the start, so this tests for the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("PNG error: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(path("wide.png")));

    QFile old(path("old.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier capture");
    old.close();
    EXPECT_THROW(savePng(wide, path("old.png")), EPNGError);
    // "earlier capture" is 15 bytes long: the failed save neither truncated nor removed the file.
    EXPECT_EQ(QFileInfo(path("old.png")).size(), 15);

    // The writer is sound after a failure.
    WriterBuffers buffers;
    // The same buffers go through a failure and then a good picture, so state left by the first
    // would spoil the second.
    EXPECT_THROW(encodePng(wide, buffers), EPNGError);
    EXPECT_EQ(buffers.used, 0u);
    encodePng(b, buffers);
    const Decoded d = decode(buffers.output.data(), buffers.used);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.rgb == expected);
}

TEST_F(PngWriter, EmptyPictureGivesAnEmptyFileAsTheOtherWriters)
{
    // Starts from a file with content, so the test tells an emptied file from one left alone.
    QFile old(path("0.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    savePng(Bitmap(0, 0, PixelFormat::Device, 32), path("0.png"));
    // Needed beside the size check, because QFileInfo::size() is also 0 for a file that doesn't
    // exist.
    EXPECT_TRUE(QFileInfo(path("0.png")).isFile());
    EXPECT_EQ(QFileInfo(path("0.png")).size(), 0);
}

} // namespace
