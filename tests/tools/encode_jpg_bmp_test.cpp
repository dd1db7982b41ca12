// SPDX-License-Identifier: GPL-3.0-or-later
// fotomarco-encode writes JPG and BMP files through the capture's own writers.

#include "EncodeToolRun.h"
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The file's size and the colour at its middle, read with Pillow.
QString pillow(const QString& path)
{
    QProcess p;
    p.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                        "print(im.format, im.size, im.convert('RGB').getpixel((im.width//2, im.height//2)))"),
         path});
    // The result is not checked here: if Python cannot start or the script fails, the text lacks
    // the expected line and the caller's comparison fails.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(EncodeJpgBmp, WritesJpgOrBmpByTheExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The odd width matters at 16 bits: 33 * 2 = 66 bytes a row, padded to 68. Unequal sides would
    // show a swapped width and height.
    QImage blue(33, 17, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    const QString input = dir.filePath(QStringLiteral("azul.png"));
    ASSERT_TRUE(blue.save(input));

    ASSERT_EQ(
        encodetool::run({QStringLiteral("--quality"), QStringLiteral("100"), input, dir.filePath("a.jpg")}),
        0);
    // The upper-case extension must select the JPG writer too.
    ASSERT_EQ(
        encodetool::run({QStringLiteral("--quality"), QStringLiteral("1"), input, dir.filePath("b.JPG")}), 0);
    ASSERT_EQ(encodetool::run({input, dir.filePath("c.bmp")}), 0);
    ASSERT_EQ(
        encodetool::run({QStringLiteral("--depth"), QStringLiteral("16"), input, dir.filePath("d.bmp")}), 0);

    const QString jpg = pillow(dir.filePath("a.jpg"));
    // Just the format and size are compared, since JPEG is lossy and the blue may come back
    // slightly changed.
    EXPECT_TRUE(jpg.startsWith(QStringLiteral("JPEG (33, 17) ("))) << jpg.toStdString();
    EXPECT_GT(QFileInfo(dir.filePath("a.jpg")).size(), QFileInfo(dir.filePath("b.JPG")).size());
    EXPECT_EQ(pillow(dir.filePath("c.bmp")), QStringLiteral("BMP (33, 17) (0, 0, 255)"));
    // 14 bytes of file header and 40 of info header, then 33 * 17 * 4 = 2244 bytes of pixels: 2298
    // in all. Rows of 4-byte pixels need no padding.
    EXPECT_EQ(QFileInfo(dir.filePath("c.bmp")).size(), 54 + 33 * 17 * 4);
    EXPECT_EQ(QFileInfo(dir.filePath("d.bmp")).size(), 54 + 68 * 17); // 16 bits, rows padded to 4 bytes
    // Pure blue has all its bits set, so it comes back as 255 after the cut to 16 bits.
    EXPECT_EQ(pillow(dir.filePath("d.bmp")), QStringLiteral("BMP (33, 17) (0, 0, 255)"));

    // Both a quality above 100 and an unknown extension count as bad arguments: status 2.
    EXPECT_EQ(
        encodetool::run({QStringLiteral("--quality"), QStringLiteral("101"), input, dir.filePath("e.jpg")}),
        2);
    EXPECT_EQ(encodetool::run({input, dir.filePath("f.tiff")}), 2);
}

} // namespace
