// SPDX-License-Identifier: GPL-3.0-or-later
// fotomarco-encode writes PNG files through the capture's own writer: lossless 24-bit RGB
// of the bitmap a screen copy at the chosen depth gives.

#include "EncodeToolRun.h"
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Pillow compares the PNG with the input: "same" when every pixel is the input's, at depth
// 16 the input cut to 5-6-5 and widened again by repeating the top bits.
QString compare(const QString& png, const QString& input, int depth)
{
    const QString program = QStringLiteral(
        "import sys\n"
        "from PIL import Image\n"
        "out=Image.open(sys.argv[1]); src=Image.open(sys.argv[2]).convert('RGB')\n"
        "def cut(c):\n"
        "    r,g,b=c\n"
        "    return ((r>>3<<3)|(r>>5),(g>>2<<2)|(g>>6),(b>>3<<3)|(b>>5))\n"
        "want=[cut(c) for c in src.getdata()] if sys.argv[3]=='16' else list(src.getdata())\n"
        "print(out.format, out.mode, out.size, 'same' if list(out.getdata())==want else 'different')\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), program, png, input, QString::number(depth)});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

TEST(EncodePng, WritesLosslessRgbAtEitherDepth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(33, 17, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y) & 255, (y * 91 + x * 3) & 255, (x * y * 13) & 255));
    const QString input = dir.filePath(QStringLiteral("in.bmp"));
    ASSERT_TRUE(picture.save(input));

    ASSERT_EQ(encodetool::run({input, dir.filePath(QStringLiteral("a.png"))}), 0);
    ASSERT_EQ(encodetool::run({QStringLiteral("--depth"), QStringLiteral("16"), input,
                               dir.filePath(QStringLiteral("b.PNG"))}),
              0);
    EXPECT_EQ(compare(dir.filePath(QStringLiteral("a.png")), input, 32),
              QStringLiteral("PNG RGB (33, 17) same"));
    EXPECT_EQ(compare(dir.filePath(QStringLiteral("b.PNG")), input, 16),
              QStringLiteral("PNG RGB (33, 17) same"));

    // A folder that does not exist: the writer's error, exit status 1, no file.
    EXPECT_EQ(encodetool::run({input, dir.filePath(QStringLiteral("no/such/c.png"))}), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

} // namespace
