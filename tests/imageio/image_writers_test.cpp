// SPDX-License-Identifier: GPL-3.0-or-later
// The JPG, BMP and clipboard writers, checked with decoders we did not write.

#include "graphics/Bitmap.h"
#include "imageio/ImageWriters.h"
#include "tests/support/PythonOracle.h"

#include <QByteArray>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

#include <jerror.h>
#include <jpeglib.h>

using graphics::Bitmap;
using graphics::PixelFormat;

namespace {

// Checks the JPG and BMP writers by saving small bitmaps and reading the files back with libjpeg,
// Pillow and direct reads of the BMP header. A typical test fills a bitmap with filled() or
// through scanLine, saves it in the fixture's temporary directory, loads the bytes with readFile
// and passes a JPG to decode, which reports size, pixels and coding details in Decoded. The last
// tests make writes fail, and look at what is left on disk and at the error that comes out.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // Starts as true so that a baseline check cannot pass unless decode has really set it.
    bool progressive = true;
    int maxQuant = 0;
};

struct TestError {
    // Must stay the first member: libjpeg hands back a pointer to this part, and jumpOut casts it
    // to the whole TestError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default ends the process. Jumping back to the
// setjmp in decode turns a bad file into a false result instead.
void jumpOut(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TestError*>(cinfo->err)->jump, 1);
}

// Decodes with the system's libjpeg; false when the data is not a valid JPEG.
bool decode(const QByteArray& data, Decoded& d)
{
    jpeg_decompress_struct cinfo{};
    TestError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpOut;
    // The jump target must be set before the first library call that can fail. Keep local objects
    // with destructors out of this function, because longjmp would skip them. After a failure d
    // may be partly filled, so use it only when the result is true.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The source keeps a pointer and does not copy, so data has to stay alive until decoding ends.
    // A temporary passed by the caller lasts for the whole call.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    d.progressive = cinfo.progressive_mode;
    // The table slots are filled while the header is read, and unused slots stay null. The largest
    // entry over all tables is kept.
    for (auto* table : cinfo.quant_tbl_ptrs)
        if (table)
            for (unsigned v : table->quantval)
                d.maxQuant = std::max<int>(d.maxQuant, static_cast<int>(v));
    // Has to come after jpeg_read_header, which sets the default, and before
    // jpeg_start_decompress, which fixes the output format.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row is worked out afresh
        // before each call and the loop ends by itself.
        JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // EXPECT does not stop the test: if the file cannot be opened, the failure is recorded and an
    // empty array is returned.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A Device bitmap at 32 bits filled with one colour.
Bitmap filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Bitmap bmp(w, h, PixelFormat::Device, 32);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = bmp.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0x5A; // what a screen copy may leave in the fourth byte
        }
    }
    return bmp;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// directory, which QTemporaryDir removes afterwards.
class CaptureFileWriters : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(CaptureFileWriters, JpgIsBaselineAtTheExtremeQualities)
{
    Bitmap bmp = filled(37, 21, 10, 200, 90);
    // Quality 1 is the hard case for baseline. libjpeg scales its standard tables by 50 there, so
    // the first luminance entry, 16, would become 800, while baseline tables hold 8-bit entries
    // and must stop at 255.
    for (int quality : {1, 100}) {
        const QString r = path("q.jpg");
        saveJpg(bmp, r, quality);
        Decoded d;
        ASSERT_TRUE(decode(readFile(r), d)) << quality;
        EXPECT_FALSE(d.progressive);
        EXPECT_LE(d.maxQuant, 255);
        EXPECT_EQ(d.width, 37);
        EXPECT_EQ(d.height, 21);
        const QByteArray data = readFile(r);
        // The length is given because these are raw marker bytes, not text. A progressive file
        // would carry FF C2 instead.
        EXPECT_TRUE(data.contains(QByteArray("\xFF\xC0", 2))) << "baseline frame header";
        EXPECT_TRUE(data.contains("JFIF"));
    }
}

TEST_F(CaptureFileWriters, RedStaysRedAtEveryDepth)
{
    // The same red at each depth a display may have.
    Bitmap b32 = filled(16, 16, 255, 0, 0);
    Bitmap b24(16, 16, PixelFormat::Device, 24);
    Bitmap b16(16, 16, PixelFormat::Device, 16);
    Bitmap b15(16, 16, PixelFormat::Device, 15);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Only the bytes that carry red are set; the rest must be zero in a new bitmap. At 24
            // bits red is the third byte of a pixel. At 16 and 15 bits it fills the top of the
            // little-endian value, 0xF800 or 0x7C00, so it lies in the second byte.
            b24.scanLine(y)[3 * x + 2] = 255;
            b16.scanLine(y)[2 * x + 1] = 0xF8; // 5-6-5 red
            b15.scanLine(y)[2 * x + 1] = 0x7C; // 5-5-5 red
        }
    for (Bitmap* b : {&b32, &b24, &b16, &b15}) {
        const QString r = path("rojo.jpg");
        saveJpg(*b, r, 80);
        Decoded d;
        ASSERT_TRUE(decode(readFile(r), d));
        // JPEG is lossy, so the limits leave some room, yet swapped red and blue would still fail
        // clearly.
        EXPECT_GT(d.rgb[0], 240) << "depth " << b->deviceDepth();
        EXPECT_LT(d.rgb[1], 15);
        EXPECT_LT(d.rgb[2], 15);
    }
    saveJpg(b32, path("rojo.jpg"), 80);
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                            "r,g,b=im.convert('RGB').getpixel((8,8))\n"
                                            "print(im.format, im.size, r>240 and g<15 and b<15)"),
                             path("rojo.jpg")),
              QStringLiteral("JPEG (16, 16) True"));
}

// 16 and 15-bit screens: every channel of each layout reaches the file, and a mix-up of
// 5-6-5 and 5-5-5 (which moves green into red) shows.
TEST_F(CaptureFileWriters, SixteenAndFifteenBitScreensKeepEveryChannelInJpg)
{
    struct Colour {
        // Levels in 5-6-5 units. For 15 bits green is halved to five bits, so 40 becomes 20.
        unsigned r5, g6, b5;
    };
    const Colour colours[] = {{31, 0, 0}, {0, 63, 0}, {0, 0, 31}, {20, 40, 10}};
    constexpr int kBlock = 16; // one 4:2:0 MCU: the chroma of a block is its own
    for (int depth : {16, 15}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        Bitmap bmp(4 * kBlock, kBlock, PixelFormat::Device, depth);
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < 4 * kBlock; ++x) {
                const Colour& c = colours[x / kBlock];
                // The last colour, 20, 40, 10, packs to 0xA50A at 16 bits and to 0x528A at 15. The
                // low byte is stored first.
                const unsigned v = depth == 16 ? (c.r5 << 11) | (c.g6 << 5) | c.b5
                                               : (c.r5 << 10) | ((c.g6 >> 1) << 5) | c.b5;
                bmp.scanLine(y)[2 * x] = static_cast<std::uint8_t>(v);
                bmp.scanLine(y)[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        const QString r = path("16.jpg");
        saveJpg(bmp, r, 100);
        Decoded d;
        ASSERT_TRUE(decode(readFile(r), d));
        ASSERT_EQ(d.width, 4 * kBlock);
        for (int i = 0; i < 4; ++i) {
            const Colour& c = colours[i];
            // Each level is scaled to 0..255 by its own maximum. For the last colour that is about
            // 165, 162, 82 at 16 bits, and 165, 165, 82 at 15, where green has 31 as its maximum.
            const double green = depth == 16 ? c.g6 * 255.0 / 63 : (c.g6 >> 1) * 255.0 / 31;
            const double expected[] = {c.r5 * 255.0 / 31, green, c.b5 * 255.0 / 31};
            // Samples the centre of each block, away from edges where neighbouring colours may
            // blend. Block 1 is row 8, column 24 of a 64-pixel row: (512 + 24) * 3 = 1608.
            const std::size_t at =
                (static_cast<std::size_t>(kBlock / 2) * d.width + i * kBlock + kBlock / 2) * 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(d.rgb[at + k], expected[k], 5.0) << "block " << i << " channel " << k;
        }
    }
}

TEST_F(CaptureFileWriters, OnePixelAndNoPixels)
{
    Bitmap one = filled(1, 1, 1, 2, 3);
    saveJpg(one, path("1.jpg"), 80);
    saveBmp(one, path("1.bmp"));
    Decoded d;
    ASSERT_TRUE(decode(readFile(path("1.jpg")), d));
    EXPECT_EQ(d.width, 1);
    // A 14-byte file header, a 40-byte info header and one pixel of four bytes.
    EXPECT_EQ(readFile(path("1.bmp")).size(), 54 + 4);

    // An empty picture gives an empty file, and an existing file is truncated.
    Bitmap empty(0, 0, PixelFormat::Device, 32);
    QFile earlier(path("0.jpg"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("old content");
    earlier.close();
    saveJpg(empty, path("0.jpg"), 80);
    saveBmp(empty, path("0.bmp"));
    EXPECT_TRUE(QFile::exists(path("0.jpg")));
    EXPECT_EQ(QFileInfo(path("0.jpg")).size(), 0);
    EXPECT_TRUE(QFile::exists(path("0.bmp")));
    EXPECT_EQ(QFileInfo(path("0.bmp")).size(), 0);
}

TEST_F(CaptureFileWriters, BmpIs32BitsLikeTheScreen)
{
    Bitmap bmp = filled(5, 3, 0x12, 0x34, 0x56);
    // One pixel differs from the rest, so the checks below can tell whether the rows were stored
    // in the right order.
    bmp.scanLine(0)[0] = 0xFF; // top-left pixel: blue 0xFF
    saveBmp(bmp, path("a.bmp"));
    const QByteArray f = readFile(path("a.bmp"));
    ASSERT_EQ(f.size(), 54 + 5 * 3 * 4);
    EXPECT_EQ(f.left(2), QByteArray("BM"));
    // Header fields are little-endian at fixed offsets: 2 is the file size, 10 the start of the
    // pixels, 14 the info header's size, 34 the size of the pixel data and 46 the number of
    // palette colours.
    auto le32 = [&](int o) { return qFromLittleEndian<quint32>(f.constData() + o); };
    auto le16 = [&](int o) { return qFromLittleEndian<quint16>(f.constData() + o); };
    EXPECT_EQ(le32(2), 54u + 60u);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(22), 3u); // positive height: bottom-up rows
    EXPECT_EQ(le16(28), 32u);
    EXPECT_EQ(le32(30), 0u); // BI_RGB
    EXPECT_EQ(le32(34), 60u);
    EXPECT_EQ(le32(46), 0u);
    // The top row is stored last.
    EXPECT_EQ(static_cast<std::uint8_t>(f[54 + 2 * 20]), 0xFF);
    // Pillow undoes the bottom-up order, so (0,0) is the altered pixel with blue 255, and (4,2)
    // still has the fill colour, 0x12, 0x34, 0x56 in decimal.
    EXPECT_EQ(
        oracle::pillow(
            QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
                           "print(im.getpixel((0,0)), im.getpixel((4,2)))"),
            path("a.bmp")),
        QStringLiteral("(18, 52, 255) (18, 52, 86)"));
}

TEST_F(CaptureFileWriters, A16BitScreenGivesA555Bmp)
{
    // 5-6-5 pixels: pure green (0x07E0) and white (0xFFFF) on a 3 x 2 picture.
    Bitmap bmp(3, 2, PixelFormat::Device, 16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const quint16 v = x == 0 ? 0x07E0 : 0xFFFF;
            bmp.scanLine(y)[2 * x] = static_cast<std::uint8_t>(v);
            bmp.scanLine(y)[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    saveBmp(bmp, path("16.bmp"));
    const QByteArray f = readFile(path("16.bmp"));
    ASSERT_EQ(f.size(), 54 + 2 * 8); // rows of 6 bytes padded to 8
    EXPECT_EQ(qFromLittleEndian<quint16>(f.constData() + 28), 16u);
    EXPECT_EQ(qFromLittleEndian<quint32>(f.constData() + 30), 0u); // BI_RGB: 5-5-5
    // Green 63 of 63 becomes 31 of 31, so 0x07E0 turns into 0x03E0. The file begins with the
    // bottom row, but both rows are alike, so the order does not matter here.
    EXPECT_EQ(qFromLittleEndian<quint16>(f.constData() + 54), 0x03E0u);
    EXPECT_EQ(qFromLittleEndian<quint16>(f.constData() + 56), 0x7FFFu);
    EXPECT_EQ(
        oracle::pillow(
            QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
                           "print(im.size, im.getpixel((0,0)), im.getpixel((2,1)))"),
            path("16.bmp")),
        QStringLiteral("(3, 2) (0, 255, 0) (255, 255, 255)"));
}

TEST_F(CaptureFileWriters, AMissingFolderIsAnError)
{
    Bitmap bmp = filled(4, 4, 0, 0, 0);
    EXPECT_THROW(saveJpg(bmp, path("no/existe.jpg"), 80), EWriteError);
    EXPECT_THROW(saveBmp(bmp, path("no/existe.bmp")), EWriteError);
}

TEST_F(CaptureFileWriters, FailedWritesLeaveNoPartialFileAndKeepTheEarlierOne)
{
    // A 70000-pixel-wide JPG is beyond libjpeg; a BMP larger than the disk's room fails
    // while written (the file-size limit stands in for a full disk).
    Bitmap wide = filled(70000, 1, 1, 2, 3);
    // The pixels alone take 200 * 200 * 4 = 160000 bytes, far beyond the 512-byte limit set below.
    Bitmap large = filled(200, 200, 1, 2, 3);
    const struct {
        const char* name;
        bool existed;
        bool fullDisk;
        // The lambdas hold wide and large by reference, so both bitmaps must outlive the table.
        std::function<void(const QString&)> write;
    } cases[] = {
        {"jpg too wide, new file", false, false, [&](const QString& r) { saveJpg(wide, r, 80); }},
        {"jpg too wide, earlier file", true, false, [&](const QString& r) { saveJpg(wide, r, 80); }},
        {"bmp on a full disk, new file", false, true, [&](const QString& r) { saveBmp(large, r); }},
        {"bmp on a full disk, earlier file", true, true, [&](const QString& r) { saveBmp(large, r); }},
        {"jpg on a full disk, earlier file", true, true, [&](const QString& r) { saveJpg(large, r, 100); }},
    };
    const QString target = path("captura");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is cleared and, where needed, written again, so no case depends on what the
        // one before it left.
        QFile::remove(target);
        if (c.existed) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("anterior");
        }
        std::string error;
        {
            rlimit before{};
            getrlimit(RLIMIT_FSIZE, &before);
            // Passing the file-size limit raises SIGXFSZ, which ends the process by default. It
            // has to be ignored before the limit is lowered, so that the write fails with an error
            // code instead.
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (c.fullDisk) {
                rlimit capped = before;
                // Only the soft limit is lowered. The hard limit stays, which lets the process
                // raise the soft one again without privileges.
                capped.rlim_cur = 512;
                setrlimit(RLIMIT_FSIZE, &capped);
            }
            try {
                c.write(target);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // The limit covers every file the process writes, so it is put back before the checks
            // run.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
        }
        EXPECT_FALSE(error.empty()) << "the write did not fail";
        if (c.fullDisk) {
            // This is the system's text for the error a write gives at the size limit, so the
            // exception must pass on the cause and not just report a failure.
            EXPECT_NE(error.find("File too large"), std::string::npos) << error << ": no reason given";
        }
        // Hidden entries are listed too, so a temporary file with a leading dot would also be
        // noticed.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.existed ? QStringList{"captura"} : QStringList{});
        if (c.existed) {
            EXPECT_EQ(readFile(target), QByteArray("anterior"));
        }
    }
}

TEST(JpegError, CarriesTheLibrarysCode)
{
    // A picture wider than JPEG allows: libjpeg refuses it with its own message code.
    Bitmap wide(70000, 1, PixelFormat::Bits24);
    WriterBuffers buffers;
    try {
        // Encodes into memory, so the error comes straight from the encoder with no file involved.
        // 70000 is above libjpeg's limit of 65500 pixels a side.
        encodeJpg(wide, 80, buffers);
        FAIL() << "no error";
    } catch (const EJPEGError& e) {
        // The text is built from whatever code the exception carries, and the next check ties that
        // code to libjpeg's own constant, so no number is written out here.
        EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(e.code()));
        EXPECT_EQ(e.code(), JERR_IMAGE_TOO_BIG);
    }
}

} // namespace
