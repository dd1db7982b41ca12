// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageInput.h"

#include "imageio/ImageConversion.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace imageio {

namespace {

// Reads an image file or device into a Device bitmap, returning an empty string on success and
// otherwise a text that says why not. readImageFile() settles the path and hands a non-sequential
// device to readImage(), which checks BMP and JPEG data for a cut-off end, compares the size with
// the limits and decodes with QImageReader. A 32-bit picture is decoded straight into the bitmap's
// memory where possible; the rest goes through imageToDeviceBitmap(). The checks move the device's
// position, so truncationProblem() rewinds it before the reader starts.
std::uint32_t le32(const uchar* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

unsigned le16(const uchar* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// Walks the marker segments and the entropy-coded data up to the end-of-image marker.
bool jpegReachesItsEnd(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 2;
    while (i < n) {
        if (p[i] != 0xFF) {
            ++i; // stray bytes between segments: the decoder skips them too
            continue;
        }
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const uchar marker = p[i++];
        if (marker == 0xD9)
            return true;
        // These markers stand alone, with no length field to skip.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            return false;
        // The length is big-endian and counts its own two bytes: 00 10 moves i by 16. Skipping by
        // length keeps an end marker inside a segment, as in an embedded thumbnail, from counting.
        const qsizetype length = qsizetype(p[i]) << 8 | p[i + 1];
        if (length < 2 || i + length > n)
            return false;
        i += length;
        if (marker != 0xDA)
            continue;
        // Scan data: a 0xFF is followed by 0 (a data byte) or a restart marker.
        while (true) {
            while (i < n && p[i] != 0xFF)
                ++i;
            if (i + 1 >= n)
                return false;
            const uchar next = p[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                // Of two 0xFF in a row only the first is passed, as the second may begin the
                // marker.
                i += next == 0xFF ? 1 : 2;
                continue;
            }
            // Another marker ends the scan. i stays on its 0xFF so that the outer loop reads it,
            // be it the end or the tables of a further scan.
            break;
        }
    }
    return false;
}

// Walks run-length data up to its end-of-bitmap code.
bool rleReachesItsEnd(const uchar* p, qsizetype n, bool fourBits)
{
    qsizetype i = 0;
    while (i + 1 < n) {
        // A nonzero count is a run of that many pixels. A zero count makes the second byte a code:
        // 0 ends a line, 1 the bitmap, 2 is a move held in two more bytes, and larger values
        // announce that many literal pixels.
        const unsigned count = p[i], value = p[i + 1];
        i += 2;
        if (count != 0)
            continue;
        if (value == 1)
            return true;
        if (value == 0)
            continue;
        if (value == 2) {
            i += 2;
            continue;
        }
        // Literal data is padded to an even length: 5 pixels take 3 + 1 bytes at 4 bits and 5 + 1
        // at 8. A jump past n ends the loop, and the result is false.
        const qsizetype data = fourBits ? (value + 1) / 2 : value;
        i += data + (data & 1);
    }
    return false;
}

QString bmpProblem(QIODevice& device)
{
    // 14 bytes of file header plus the 40-byte information header; the short 12-byte one needs
    // only 26 in all.
    const QByteArray header = device.read(54);
    if (header.size() < 26)
        return QStringLiteral("truncated BMP file (no complete header)");
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const std::uint32_t offset = le32(h + 10);
    const std::uint32_t infoSize = le32(h + 14);
    std::int64_t width = 0, height = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        width = le16(h + 18);
        height = le16(h + 20);
        bits = le16(h + 24);
    } else {
        if (header.size() < 54)
            return QStringLiteral("truncated BMP file (no complete header)");
        width = std::int32_t(le32(h + 18));
        height = std::int32_t(le32(h + 22));
        bits = le16(h + 28);
        compression = le32(h + 30);
    }
    if (width <= 0 || height == 0 || bits == 0 || bits > 32)
        return {}; // the reader says what is wrong
    // A negative height marks rows stored from the top; only their count matters here.
    if (height < 0)
        height = -height;
    const std::int64_t size = device.size();
    if (compression == 1 || compression == 2) {
        if (offset >= size)
            return QStringLiteral("truncated BMP file (no pixel data)");
        device.seek(offset);
        const QByteArray data = device.readAll();
        if (!rleReachesItsEnd(reinterpret_cast<const uchar*>(data.constData()), data.size(),
                              compression == 2))
            return QStringLiteral("truncated BMP file (the run-length data has no end)");
        return {};
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return {};
    // Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12.
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    const std::int64_t needed = std::int64_t(offset) + stride * height;
    if (size < needed)
        return QStringLiteral("truncated BMP file (%1 bytes, the image needs %2)").arg(size).arg(needed);
    return {};
}

QString sizeProblem(QSize size, const ImageInputLimits& limits)
{
    // Widened before multiplying, as the product of two int sides can exceed 32 bits.
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    const QString dims = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (limits.maxSide > 0 && (size.width() > limits.maxSide || size.height() > limits.maxSide))
        return QStringLiteral("image too large: %1 pixels, the output holds at most %2 a side")
            .arg(dims)
            .arg(limits.maxSide);
    if (pixels > limits.maxPixels)
        return QStringLiteral("image too large: %1 pixels, more than %2 megapixels")
            .arg(dims)
            .arg(limits.maxPixels / 1'000'000);
    return {};
}

} // namespace

QString truncationProblem(QIODevice& device)
{
    QString problem;
    device.seek(0);
    // peek leaves the position at 0, where the chosen check starts reading.
    const QByteArray magic = device.peek(2);
    if (magic == "BM") {
        problem = bmpProblem(device);
    } else if (magic == "\xFF\xD8") {
        if (!jpegReachesItsEnd(device.readAll()))
            problem = QStringLiteral("truncated JPEG file (it ends before its last marker)");
    }
    device.seek(0);
    return problem;
}

// An image refused before decoding leaves target as it was; a failed direct decode or an exception
// leaves it empty.
QString readImage(QIODevice& device, int deviceDepth, const ImageInputLimits& limits,
                  graphics::Bitmap& target)
{
    try {
        if (QString problem = truncationProblem(device); !problem.isEmpty())
            return problem;
        QImageReader reader(&device);
        const QSize size = reader.size();
        // Some formats do not tell their size before decoding; those are measured after the read
        // further down.
        if (size.isValid()) {
            if (QString problem = sizeProblem(size, limits); !problem.isEmpty())
                return problem;
        }
        // Qt's own guard (256 MB) would refuse images the limits allow.
        reader.setAllocationLimit(int(limits.maxPixels * 4 / (1 << 20) + 1));
        const int depth = deviceDepth == 16 || deviceDepth == 15 ? deviceDepth : 32;
        if (depth == 32 && reader.imageFormat() == QImage::Format_RGB32 && size.isValid() &&
            !size.isEmpty()) {
            // Decoded into the bitmap's own memory: same pixel layout and row padding.
            target.reset(size.width(), size.height(), graphics::PixelFormat::Device, 32, false);
            // The view borrows target's memory, so target must not be reset while the view still
            // uses it.
            QImage view(target.bits(), size.width(), size.height(), static_cast<qsizetype>(target.stride()),
                        QImage::Format_RGB32);
            const uchar* memory = view.constBits();
            if (!reader.read(&view)) {
                target.clear();
                return reader.errorString();
            }
            // The reader may have given the view a buffer of its own; the pixels then still have
            // to be copied over.
            if (view.constBits() != memory)
                imageToDeviceBitmap(view, depth, target);
            return {};
        }
        QImage image;
        if (!reader.read(&image))
            return reader.errorString();
        // A size the header did not tell is checked now, before the bitmap is made.
        if (QString problem = sizeProblem(image.size(), limits); !problem.isEmpty())
            return problem;
        imageToDeviceBitmap(image, depth, target);
        return {};
    } catch (const std::bad_alloc&) {
        target.clear();
        return QStringLiteral("not enough memory for the image");
    } catch (const std::exception& e) {
        target.clear();
        return QString::fromLocal8Bit(e.what());
    }
}

QString readImageFile(const QString& path, int deviceDepth, const ImageInputLimits& limits,
                      graphics::Bitmap& target)
{
    const QByteArray name = QFile::encodeName(path);
    // stat() comes first so that a missing path or a directory is reported in the system's own
    // wording.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    if (file.isSequential()) {
        // A pipe cannot be read twice: the checks and the reader share one copy.
        QBuffer copy;
        // Filled before open(), since QBuffer refuses setData() while open.
        copy.setData(file.readAll());
        copy.open(QIODevice::ReadOnly);
        return readImage(copy, deviceDepth, limits, target);
    }
    return readImage(file, deviceDepth, limits, target);
}

} // namespace imageio
