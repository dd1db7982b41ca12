#include "app/ImageWriters.h"

#include "app/PixelRows.h"
#include "app/PngEncoder.h"
#include "graphics/AtomicFile.h"
#include "graphics/Bitmap.h"
#include "graphics/Exceptions.h"
#include "graphics/LittleEndian.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

using graphics::Bitmap;
using graphics::PixelFormat;

EJPEGError::EJPEGError(int code) : std::runtime_error("JPEG error #" + std::to_string(code)), code_(code)
{
}

namespace {

// The whole file goes to disk at once, under a temporary name until it is complete.
void escribirArchivo(const QString& path, const std::uint8_t* datos, std::size_t n)
{
    try {
        graphics::writeFileAtomically(QFile::encodeName(path).toStdString(), datos, n);
    } catch (const graphics::GraphicsError& e) {
        throw EWriteError(e.what());
    }
}

// libjpeg reports errors through a long jump back into codificar(); no object with a
// destructor lives between the two.
struct GestorError {
    jpeg_error_mgr pub;
    std::jmp_buf salto;
    int codigo = 0;
};

void salirConError(j_common_ptr cinfo)
{
    auto* gestor = reinterpret_cast<GestorError*>(cinfo->err);
    gestor->codigo = cinfo->err->msg_code;
    std::longjmp(gestor->salto, 1);
}

void sinMensaje(j_common_ptr)
{
}
void sinAviso(j_common_ptr, int)
{
}

// Collects the encoded bytes in buffers.salida, which keeps its size between captures.
struct Destino {
    jpeg_destination_mgr pub;
    WriterBuffers* buffers;
};

void iniciarDestino(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destino*>(cinfo->dest);
    auto& salida = d->buffers->salida;
    if (salida.size() < 65536)
        salida.resize(65536);
    d->pub.next_output_byte = salida.data();
    d->pub.free_in_buffer = salida.size();
}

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

void terminarDestino(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destino*>(cinfo->dest);
    d->buffers->usados = d->buffers->salida.size() - d->pub.free_in_buffer;
}

constexpr int kFilasPorLote = 16; // one row of 4:2:0 MCUs

// Returns 0, or the libjpeg message code of a failure.
int codificar(jpeg_compress_struct& cinfo, GestorError& gestor, Destino& destino, const Bitmap& b, Capa capa,
              int quality, std::uint8_t* filas)
{
    if (setjmp(gestor.salto))
        return gestor.codigo;

    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    cinfo.dest = &destino.pub;
    cinfo.image_width = static_cast<JDIMENSION>(b.width());
    cinfo.image_height = static_cast<JDIMENSION>(b.height());
    cinfo.input_components = 3;
    // The rows are blue, green, red, as the bitmap keeps them.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);

    const std::size_t ancho = static_cast<std::size_t>(b.width()) * 3;
    JSAMPROW punteros[kFilasPorLote];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int primera = static_cast<int>(cinfo.next_scanline);
        const int n = std::min<int>(kFilasPorLote, b.height() - primera);
        for (int i = 0; i < n; ++i) {
            if (capa == Capa::Bgr24) {
                punteros[i] = const_cast<JSAMPROW>(b.scanLine(primera + i));
            } else {
                punteros[i] = filas + ancho * static_cast<std::size_t>(i);
                filaBGR(b, capa, primera + i, punteros[i]);
            }
        }
        jpeg_write_scanlines(&cinfo, punteros, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&cinfo);
    return 0;
}

WriterBuffers& buffersPropios()
{
    static WriterBuffers buffers;
    return buffers;
}

} // namespace

void codificarJPG(const Bitmap& bitmap, int quality, WriterBuffers& buffers)
{
    buffers.usados = 0;
    if (bitmap.empty())
        return;
    const Capa capa = capaDe(bitmap);
    const std::size_t lote = static_cast<std::size_t>(bitmap.width()) * 3 * kFilasPorLote;
    if (capa != Capa::Bgr24 && buffers.filas.size() < lote)
        buffers.filas.resize(lote);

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
    jpeg_destroy_compress(&cinfo);
    if (codigo != 0) {
        buffers.usados = 0;
        throw EJPEGError(codigo);
    }
}

void guardarJPG(const Bitmap& bitmap, const QString& path, int quality, WriterBuffers& buffers)
{
    codificarJPG(bitmap, quality, buffers);
    escribirArchivo(path, buffers.salida.data(), buffers.usados);
}

void guardarJPG(const Bitmap& bitmap, const QString& path, int quality)
{
    guardarJPG(bitmap, path, quality, buffersPropios());
}

void guardarBMP(const Bitmap& bitmap, const QString& path, WriterBuffers& buffers)
{
    if (bitmap.empty()) {
        escribirArchivo(path, nullptr, 0);
        return;
    }
    const Capa capa = capaDe(bitmap);
    int bits = 32;
    std::size_t colores = 0;
    switch (capa) {
    case Capa::Bgrx32:
        bits = 32;
        break;
    case Capa::Bgr24:
        bits = 24;
        break;
    case Capa::Rgb565:
    case Capa::Rgb555:
        bits = 16; // BI_RGB at 16 bits means 5-5-5
        break;
    case Capa::Indices1:
        bits = 1;
        colores = 2;
        break;
    case Capa::Indices4:
        bits = 4;
        colores = 16;
        break;
    case Capa::Indices8:
        bits = 8;
        colores = 256;
        break;
    }
    const int w = bitmap.width();
    const int h = bitmap.height();
    const std::size_t stride = graphics::bitmapStride(w, bits);
    const std::size_t cabecera = 14 + 40 + 4 * colores;
    const std::size_t datos = stride * static_cast<std::size_t>(h);
    const std::size_t total = cabecera + datos;
    if (total > 0xFFFFFFFFu)
        throw EWriteError("Bitmap too large for a BMP file");
    if (buffers.salida.size() < total)
        buffers.salida.resize(total);
    std::uint8_t* p = buffers.salida.data();
    std::memset(p, 0, cabecera);
    p[0] = 'B';
    p[1] = 'M';
    graphics::putLe32(p + 2, static_cast<std::uint32_t>(total));
    graphics::putLe32(p + 10, static_cast<std::uint32_t>(cabecera));
    std::uint8_t* info = p + 14;
    graphics::putLe32(info, 40);
    graphics::putLe32(info + 4, static_cast<std::uint32_t>(w));
    graphics::putLe32(info + 8, static_cast<std::uint32_t>(h));
    graphics::putLe16(info + 12, 1);
    graphics::putLe16(info + 14, static_cast<unsigned>(bits));
    graphics::putLe32(info + 20, static_cast<std::uint32_t>(datos));
    graphics::putLe32(info + 32, static_cast<std::uint32_t>(colores));
    const graphics::Palette& pal = bitmap.palette();
    for (std::size_t i = 0; i < colores && i < pal.size(); ++i) {
        std::uint8_t* e = p + 54 + 4 * i;
        e[0] = pal[i].blue;
        e[1] = pal[i].green;
        e[2] = pal[i].red;
    }
    const std::size_t bytesFila = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* d = p + cabecera + stride * static_cast<std::size_t>(h - 1 - y);
        const std::uint8_t* s = bitmap.scanLine(y);
        if (capa == Capa::Rgb565) {
            for (int x = 0; x < w; ++x) {
                const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                graphics::putLe16(d + 2 * x, ((v >> 1) & 0x7FE0) | (v & 0x1F));
            }
        } else {
            std::memcpy(d, s, bytesFila);
        }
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
