// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageWriters.h"

#include "graphics/Bitmap.h"
#include "graphics/BmpHeaders.h"
#include "imageio/PngEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

using graphics::Bitmap;

// Turns a bitmap into JPEG, BMP or PNG bytes in memory, then hands them to writeWholeFile. For
// JPEG, encodeJpg sets up the error and destination callbacks and compress drives libjpeg, which
// calls back to grow buffers.output. PNG encoding is left to encodePng, while BMP bytes are laid
// out directly in the same output buffer. Because that buffer is reused and may be longer than the
// current picture, a byte count travels beside it. The overloads without a buffers argument share
// one static set, so they must not run at the same time.
EJPEGError::EJPEGError(int code) : std::runtime_error("JPEG error #" + std::to_string(code)), code_(code)
{
}

namespace {

// libjpeg reports errors through a long jump back into compress(); no object with a
// destructor lives between the two.
struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to pub, and exitWithError casts it back
    // to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
};

// libjpeg does not expect error_exit to return, so this leaves by the jump. The code is stored
// first because setjmp itself only yields 1.
void exitWithError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->code = cinfo->err->msg_code;
    std::longjmp(errors->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr.
void noMessage(j_common_ptr)
{
}
void noWarning(j_common_ptr, int)
{
}

// Collects the encoded bytes in buffers.output, which keeps its size between captures.
struct Destination {
    // First member for the same reason as ErrorManager's pub: the callbacks cast cinfo->dest back
    // to Destination.
    jpeg_destination_mgr pub;
    WriterBuffers* buffers;
};

// Grows the output; a failure goes to libjpeg's error exit, never as an exception
// through its C code (which would skip jpeg_destroy_compress).
void growOutput(j_compress_ptr cinfo, std::vector<std::uint8_t>& output, std::size_t size)
{
    // The flag lets the handler finish and release the exception before error_exit jumps; a long
    // jump out of the catch block would skip that.
    bool outOfMemory = false;
    try {
        output.resize(size);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    auto& output = d->buffers->output;
    if (output.size() < 65536)
        growOutput(cinfo, output, 65536);
    d->pub.next_output_byte = output.data();
    d->pub.free_in_buffer = output.size();
}

// Called when the buffer is full, so every byte of it counts as filled and free_in_buffer is
// ignored. The size doubles: 65536 becomes 131072, and writing resumes at offset 65536 with 65536
// bytes free.
boolean emptyDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    auto& output = d->buffers->output;
    const std::size_t filled = output.size();
    growOutput(cinfo, output, filled * 2);
    // Taken afresh from data(), since the resize may have moved the storage.
    d->pub.next_output_byte = output.data() + filled;
    d->pub.free_in_buffer = output.size() - filled;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    // What libjpeg left free is not part of the picture: 131072 bytes with 31072 free gives used =
    // 100000.
    d->buffers->used = d->buffers->output.size() - d->pub.free_in_buffer;
}

constexpr int kRowsPerBatch = 16; // one row of 4:2:0 MCUs

// Returns 0, or the libjpeg message code of a failure.
int compress(jpeg_compress_struct& cinfo, ErrorManager& errors, Destination& destination, const Bitmap& b,
             graphics::RowLayout layout, int quality, std::uint8_t* rows)
{
    // Set before the first libjpeg call that can fail, creation included. A failure returns here a
    // second time with a nonzero value.
    if (setjmp(errors.jump))
        return errors.code;

    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    // Assigned after creation, which clears the struct except for err and client_data.
    cinfo.dest = &destination.pub;
    cinfo.image_width = static_cast<JDIMENSION>(b.width());
    cinfo.image_height = static_cast<JDIMENSION>(b.height());
    cinfo.input_components = 3;
    // The rows are blue, green, red, as the bitmap keeps them.
    cinfo.in_color_space = JCS_EXT_BGR;
    // Derives the file's colour space from in_color_space, so that must already be set.
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantisation tables within baseline's 8-bit range.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);

    const std::size_t rowBytes = static_cast<std::size_t>(b.width()) * 3;
    JSAMPROW rowPointers[kRowsPerBatch];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = static_cast<int>(cinfo.next_scanline);
        // The last batch may be short: 1080 rows make 67 batches of 16 and one of 8.
        const int n = std::min<int>(kRowsPerBatch, b.height() - first);
        for (int i = 0; i < n; ++i) {
            if (layout == graphics::RowLayout::Bgr24) {
                // libjpeg's row type is not const, but compression only reads the rows. No copy is
                // made, so the rows buffer may be empty for this layout.
                rowPointers[i] = const_cast<JSAMPROW>(b.scanLine(first + i));
            } else {
                rowPointers[i] = rows + rowBytes * static_cast<std::size_t>(i);
                graphics::bitmapRowToBgr(b, layout, first + i, rowPointers[i]);
            }
        }
        jpeg_write_scanlines(&cinfo, rowPointers, static_cast<JDIMENSION>(n));
    }
    // Flushes the remaining data and calls termDestination, which sets buffers.used.
    jpeg_finish_compress(&cinfo);
    return 0;
}

WriterBuffers& sharedBuffers()
{
    static WriterBuffers buffers;
    return buffers;
}

} // namespace

void encodeJpg(const Bitmap& bitmap, int quality, WriterBuffers& buffers)
{
    buffers.used = 0;
    if (bitmap.empty())
        return;
    const graphics::RowLayout layout = rowLayoutOf(bitmap);
    const std::size_t batchBytes = static_cast<std::size_t>(bitmap.width()) * 3 * kRowsPerBatch;
    // Sized before compress, so an allocation failure is thrown outside libjpeg's C code. A width
    // of 1920 needs 1920 * 3 * 16 = 92160 bytes.
    if (layout != graphics::RowLayout::Bgr24 && buffers.rows.size() < batchBytes)
        buffers.rows.resize(batchBytes);

    // Zeroed so that jpeg_destroy_compress finds no memory manager to free if creation fails
    // early.
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = exitWithError;
    errors.pub.output_message = noMessage;
    errors.pub.emit_message = noWarning;
    Destination destination{};
    destination.pub.init_destination = initDestination;
    destination.pub.empty_output_buffer = emptyDestination;
    destination.pub.term_destination = termDestination;
    destination.buffers = &buffers;

    const int code = compress(cinfo, errors, destination, bitmap, layout, quality, buffers.rows.data());
    // Runs on success and failure alike, before any throw.
    jpeg_destroy_compress(&cinfo);
    if (code != 0) {
        buffers.used = 0;
        throw EJPEGError(code);
    }
}

void saveJpg(const Bitmap& bitmap, const QString& path, int quality, WriterBuffers& buffers)
{
    encodeJpg(bitmap, quality, buffers);
    writeWholeFile(path, buffers.output.data(), buffers.used);
}

void saveJpg(const Bitmap& bitmap, const QString& path, int quality)
{
    saveJpg(bitmap, path, quality, sharedBuffers());
}

void saveBmp(const Bitmap& bitmap, const QString& path, WriterBuffers& buffers)
{
    if (bitmap.empty()) {
        writeWholeFile(path, nullptr, 0);
        return;
    }
    const graphics::RowLayout layout = rowLayoutOf(bitmap);
    // Palette bitmaps carry a full table; 16-bit pixels go out as 5-5-5, the only
    // layout a 16-bit file without bit fields has.
    const int bits = graphics::rowLayoutBits(layout);
    // 8 bits give 256 entries, 1 bit gives 2, and depths above 8 give no table.
    const std::size_t colours = bits <= 8 ? std::size_t{1} << bits : 0;
    const int w = bitmap.width();
    const int h = bitmap.height();
    const std::size_t stride = graphics::bitmapStride(w, bits);
    const std::size_t headerBytes =
        graphics::kBmpFileHeaderBytes + graphics::kBmpInfoHeaderBytes + 4 * colours;
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(h);
    const std::size_t total = headerBytes + pixelBytes;
    // BMP size fields are 32 bits wide, so this comes before the narrowing casts below.
    if (total > 0xFFFFFFFFu)
        throw EWriteError("Bitmap too large for a BMP file");
    if (buffers.output.size() < total)
        buffers.output.resize(total);
    std::uint8_t* p = buffers.output.data();
    graphics::putBmpFileHeader(p, static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(headerBytes));
    graphics::BmpInfo info;
    info.width = static_cast<std::uint32_t>(w);
    info.height = static_cast<std::uint32_t>(h);
    info.bitsPerPixel = static_cast<std::uint32_t>(bits);
    info.imageBytes = static_cast<std::uint32_t>(pixelBytes);
    info.coloursUsed = static_cast<std::uint32_t>(colours);
    graphics::putBmpInfoHeader(p + graphics::kBmpFileHeaderBytes, info);
    graphics::putBmpColourTable(p + graphics::kBmpFileHeaderBytes + graphics::kBmpInfoHeaderBytes,
                                bitmap.palette(), colours);
    // Rounds up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2.
    const std::size_t usedRowBytes = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
    for (int y = 0; y < h; ++y) {
        // The top row goes last: y = 0 lands at file row h - 1.
        std::uint8_t* d = p + headerBytes + stride * static_cast<std::size_t>(h - 1 - y);
        const std::uint8_t* s = bitmap.scanLine(y);
        if (layout == graphics::RowLayout::Rgb565)
            graphics::rgb565RowTo555(s, d, w);
        else
            std::memcpy(d, s, usedRowBytes);
        // The kept buffer may hold bytes of an earlier picture, so the padding is cleared. Three
        // 24-bit pixels use 9 bytes of a 12-byte stride, leaving 3 zeros.
        std::memset(d + usedRowBytes, 0, stride - usedRowBytes);
    }
    // Passes total directly; buffers.used is not updated for a BMP.
    writeWholeFile(path, p, total);
}

void saveBmp(const Bitmap& bitmap, const QString& path)
{
    saveBmp(bitmap, path, sharedBuffers());
}

void savePng(const Bitmap& bitmap, const QString& path, WriterBuffers& buffers)
{
    encodePng(bitmap, buffers);
    writeWholeFile(path, buffers.output.data(), buffers.used);
}

void savePng(const Bitmap& bitmap, const QString& path)
{
    savePng(bitmap, path, sharedBuffers());
}
