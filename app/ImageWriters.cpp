// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ImageWriters.h"

#include "app/PngEncoder.h"
#include "graphics/AtomicFile.h"
#include "graphics/Bitmap.h"
#include "graphics/BmpHeaders.h"
#include "graphics/Exceptions.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

using graphics::Bitmap;

// Turns the None layout into an exception, so the code after the call may rely on a layout it can
// read. guardarBMP and codificarJPG call it after their test for an empty bitmap and before they
// touch a file.
graphics::RowLayout capaDe(const Bitmap& bitmap)
{
    const graphics::RowLayout capa = graphics::rowLayout(bitmap);
    if (capa == graphics::RowLayout::None)
        throw EWriteError("Unsupported pixel format");
    return capa;
}

EJPEGError::EJPEGError(int code) : std::runtime_error("JPEG error #" + std::to_string(code)), code_(code)
{
}

namespace {

// The whole file goes to disk at once, under a temporary name until it is complete.
void escribirArchivo(const QString& path, const std::uint8_t* datos, std::size_t n)
{
    // Failures of the graphics library leave here as EWriteError, so callers of the writers need
    // not know its exception types.
    try {
        graphics::writeFileAtomically(QFile::encodeName(path).toStdString(), datos, n);
    } catch (const graphics::GraphicsError& e) {
        throw EWriteError(e.what());
    }
}

// libjpeg reports errors through a long jump back into codificar(); no object with a
// destructor lives between the two.
struct GestorError {
    // Has to stay the first member: libjpeg keeps a pointer to it, and salirConError casts that
    // pointer back to the whole GestorError.
    jpeg_error_mgr pub;
    std::jmp_buf salto;
    int codigo = 0;
};

// libjpeg requires that its error_exit does not return. The message code is stored first, because
// the jump itself carries just the value 1.
void salirConError(j_common_ptr cinfo)
{
    auto* gestor = reinterpret_cast<GestorError*>(cinfo->err);
    gestor->codigo = cinfo->err->msg_code;
    std::longjmp(gestor->salto, 1);
}

// Replaces libjpeg's printing of messages to the standard error output.
void sinMensaje(j_common_ptr)
{
}
// Warnings and trace messages are dropped, so they do not make an encoding fail.
void sinAviso(j_common_ptr, int)
{
}

// Collects the encoded bytes in buffers.salida, which keeps its size between captures.
struct Destino {
    // First member for the same reason as in GestorError: the callbacks cast cinfo->dest back to
    // Destino.
    jpeg_destination_mgr pub;
    WriterBuffers* buffers;
};

// Runs inside jpeg_start_compress. The vector's full size is offered as free room, so a buffer
// that grew in an earlier capture is used whole.
void iniciarDestino(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destino*>(cinfo->dest);
    auto& salida = d->buffers->salida;
    if (salida.size() < 65536)
        salida.resize(65536);
    d->pub.next_output_byte = salida.data();
    d->pub.free_in_buffer = salida.size();
}

// libjpeg calls this when the buffer is completely full. Doubling 65536 bytes gives 131072:
// writing goes on at offset 65536 with 65536 bytes free. The pointer is taken afresh because
// resize may move the storage.
boolean vaciarDestino(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destino*>(cinfo->dest);
    auto& salida = d->buffers->salida;
    const std::size_t lleno = salida.size();
    salida.resize(lleno * 2);
    d->pub.next_output_byte = salida.data() + lleno;
    d->pub.free_in_buffer = salida.size() - lleno;
    return TRUE;
}

// What is not free is in use: with 131072 bytes of buffer and 31072 still free, usados becomes
// 100000. The vector itself is not shortened.
void terminarDestino(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destino*>(cinfo->dest);
    d->buffers->usados = d->buffers->salida.size() - d->pub.free_in_buffer;
}

constexpr int kFilasPorLote = 16; // one row of 4:2:0 MCUs

// Returns 0, or the libjpeg message code of a failure.
int codificar(jpeg_compress_struct& cinfo, GestorError& gestor, Destino& destino, const Bitmap& b,
              graphics::RowLayout capa, int quality, std::uint8_t* filas)
{
    // Returns 0 on the direct call and 1 after salirConError jumps back. The code is read from
    // gestor, which belongs to the caller and so keeps its value across the jump.
    if (setjmp(gestor.salto))
        return gestor.codigo;

    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    // Set after jpeg_CreateCompress, which clears the struct except for a few fields such as err.
    cinfo.dest = &destino.pub;
    cinfo.image_width = static_cast<JDIMENSION>(b.width());
    cinfo.image_height = static_cast<JDIMENSION>(b.height());
    cinfo.input_components = 3;
    // The rows are blue, green, red, as the bitmap keeps them.
    cinfo.in_color_space = JCS_EXT_BGR;
    // Needs in_color_space already set, since the defaults are derived from it, and comes before
    // the quality and DCT settings, which it would overwrite.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);

    const std::size_t ancho = static_cast<std::size_t>(b.width()) * 3;
    JSAMPROW punteros[kFilasPorLote];
    // jpeg_write_scanlines advances next_scanline. A bitmap of 35 rows goes out in batches of 16,
    // 16 and 3.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int primera = static_cast<int>(cinfo.next_scanline);
        const int n = std::min<int>(kFilasPorLote, b.height() - primera);
        for (int i = 0; i < n; ++i) {
            if (capa == graphics::RowLayout::Bgr24) {
                // Rows already in the encoder's order are passed without a copy; the cast is for
                // libjpeg's parameter type, as the encoder just reads them.
                punteros[i] = const_cast<JSAMPROW>(b.scanLine(primera + i));
            } else {
                punteros[i] = filas + ancho * static_cast<std::size_t>(i);
                graphics::bitmapRowToBgr(b, capa, primera + i, punteros[i]);
            }
        }
        jpeg_write_scanlines(&cinfo, punteros, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&cinfo);
    return 0;
}

// One set of buffers for the overloads without a WriterBuffers parameter, kept until the program
// ends. Those overloads therefore must not run in two threads at once.
WriterBuffers& buffersPropios()
{
    static WriterBuffers buffers;
    return buffers;
}

} // namespace

void codificarJPG(const Bitmap& bitmap, int quality, WriterBuffers& buffers)
{
    // Cleared first, so an empty bitmap or an exception leaves no bytes of an earlier capture
    // marked as in use.
    buffers.usados = 0;
    if (bitmap.empty())
        return;
    const graphics::RowLayout capa = capaDe(bitmap);
    const std::size_t lote = static_cast<std::size_t>(bitmap.width()) * 3 * kFilasPorLote;
    if (capa != graphics::RowLayout::Bgr24 && buffers.filas.size() < lote)
        buffers.filas.resize(lote);

    // Zeroed so that jpeg_destroy_compress finds a null memory manager, and does nothing, if the
    // creation itself fails.
    jpeg_compress_struct cinfo{};
    GestorError gestor{};
    cinfo.err = jpeg_std_error(&gestor.pub);
    gestor.pub.error_exit = salirConError;
    gestor.pub.output_message = sinMensaje;
    gestor.pub.emit_message = sinAviso;
    Destino destino{};
    destino.pub.init_destination = iniciarDestino;
    destino.pub.empty_output_buffer = vaciarDestino;
    destino.pub.term_destination = terminarDestino;
    destino.buffers = &buffers;

    const int codigo = codificar(cinfo, gestor, destino, bitmap, capa, quality, buffers.filas.data());
    // Runs on success and on failure alike, before the exception is thrown, so libjpeg's memory is
    // released either way.
    jpeg_destroy_compress(&cinfo);
    if (codigo != 0) {
        buffers.usados = 0;
        throw EJPEGError(codigo);
    }
}

void guardarJPG(const Bitmap& bitmap, const QString& path, int quality, WriterBuffers& buffers)
{
    // Encoding ends before the path is touched, so an encoder failure leaves an existing file as
    // it was.
    codificarJPG(bitmap, quality, buffers);
    escribirArchivo(path, buffers.salida.data(), buffers.usados);
}

void guardarJPG(const Bitmap& bitmap, const QString& path, int quality)
{
    guardarJPG(bitmap, path, quality, buffersPropios());
}

// Assembles the complete file in buffers.salida and writes it in one go. It passes total as the
// length and leaves usados alone, so usados does not describe a BMP.
void guardarBMP(const Bitmap& bitmap, const QString& path, WriterBuffers& buffers)
{
    if (bitmap.empty()) {
        escribirArchivo(path, nullptr, 0);
        return;
    }
    const graphics::RowLayout capa = capaDe(bitmap);
    // Palette bitmaps carry a full table; 16-bit pixels go out as 5-5-5, the only
    // layout a 16-bit file without bit fields has.
    const int bits = graphics::rowLayoutBits(capa);
    // An 8-bit bitmap has 256 entries of 4 bytes, 1024 bytes of table; above 8 bits there is no
    // table.
    const std::size_t colores = bits <= 8 ? std::size_t{1} << bits : 0;
    const int w = bitmap.width();
    const int h = bitmap.height();
    const std::size_t stride = graphics::bitmapStride(w, bits);
    const std::size_t cabecera = graphics::kBmpFileHeaderBytes + graphics::kBmpInfoHeaderBytes + 4 * colores;
    const std::size_t datos = stride * static_cast<std::size_t>(h);
    const std::size_t total = cabecera + datos;
    // The header's size fields have 32 bits; this test comes before the casts below, which would
    // cut off a larger number.
    if (total > 0xFFFFFFFFu)
        throw EWriteError("Bitmap too large for a BMP file");
    if (buffers.salida.size() < total)
        buffers.salida.resize(total);
    std::uint8_t* p = buffers.salida.data();
    graphics::putBmpFileHeader(p, static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(cabecera));
    graphics::BmpInfo info;
    info.width = static_cast<std::uint32_t>(w);
    info.height = static_cast<std::uint32_t>(h);
    info.bitsPerPixel = static_cast<std::uint32_t>(bits);
    info.imageBytes = static_cast<std::uint32_t>(datos);
    info.coloursUsed = static_cast<std::uint32_t>(colores);
    graphics::putBmpInfoHeader(p + graphics::kBmpFileHeaderBytes, info);
    graphics::putBmpColourTable(p + graphics::kBmpFileHeaderBytes + graphics::kBmpInfoHeaderBytes,
                                bitmap.palette(), colores);
    // Rounded up to whole bytes: 5 pixels take 15 bytes at 24 bits and (5 + 7) / 8 = 1 byte at 1
    // bit.
    const std::size_t bytesFila = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
    for (int y = 0; y < h; ++y) {
        // The last row comes first in the file: with h = 3, row 0 lands two strides after the
        // header and row 2 right behind it.
        std::uint8_t* d = p + cabecera + stride * static_cast<std::size_t>(h - 1 - y);
        const std::uint8_t* s = bitmap.scanLine(y);
        if (capa == graphics::RowLayout::Rgb565)
            graphics::rgb565RowTo555(s, d, w);
        else
            std::memcpy(d, s, bytesFila);
        // The padding is cleared because the reused buffer may still hold bytes of an earlier
        // picture there.
        std::memset(d + bytesFila, 0, stride - bytesFila);
    }
    escribirArchivo(path, p, total);
}

void guardarBMP(const Bitmap& bitmap, const QString& path)
{
    guardarBMP(bitmap, path, buffersPropios());
}

void guardarPNG(const Bitmap& bitmap, const QString& path, WriterBuffers& buffers)
{
    codificarPNG(bitmap, buffers);
    escribirArchivo(path, buffers.salida.data(), buffers.usados);
}

void guardarPNG(const Bitmap& bitmap, const QString& path)
{
    guardarPNG(bitmap, path, buffersPropios());
}
