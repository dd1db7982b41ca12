// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/PngEncoder.h"

#include "graphics/Bitmap.h"
#include "imageio/WriterSupport.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include <png.h>
#include <zlib.h>

using graphics::Bitmap;

namespace {

// libpng and zlib take their working memory from one block kept in WriterBuffers:
// handed out in order and never given back during one picture. What does not fit comes
// from the heap, and the block grows to the whole amount for the next picture.
struct Memoria {
    std::vector<std::uint8_t>& bloque;
    std::size_t usado = 0;  // bytes of bloque handed out
    std::size_t pedido = 0; // bytes asked for, in the block or not
};

constexpr std::size_t kAlineacion = 16;

png_voidp reservar(png_structp png, png_alloc_size_t n)
{
    auto* m = static_cast<Memoria*>(png_get_mem_ptr(png));
    const std::size_t tam = (n + kAlineacion - 1) & ~(kAlineacion - 1);
    m->pedido += tam;
    if (tam <= m->bloque.size() - m->usado) {
        void* p = m->bloque.data() + m->usado;
        m->usado += tam;
        return p;
    }
    return std::malloc(n);
}

void liberar(png_structp png, png_voidp p)
{
    auto* m = static_cast<Memoria*>(png_get_mem_ptr(png));
    const auto q = reinterpret_cast<std::uintptr_t>(p);
    const auto inicio = reinterpret_cast<std::uintptr_t>(m->bloque.data());
    if (q >= inicio && q - inicio < m->bloque.size())
        return;
    std::free(p);
}

// libpng reports errors through a long jump back into codificar(); no object with a
// destructor lives in the frames it crosses.
struct Fallo {
    char mensaje[160] = {};
};

[[noreturn]] void alFallar(png_structp png, png_const_charp mensaje)
{
    auto* fallo = static_cast<Fallo*>(png_get_error_ptr(png));
    std::strncpy(fallo->mensaje, mensaje ? mensaje : "unknown", sizeof fallo->mensaje - 1);
    png_longjmp(png, 1);
}

void sinAviso(png_structp, png_const_charp)
{
}

// Appends the encoded bytes to buffers.output, which keeps its size between pictures.
void alEscribir(png_structp png, png_bytep datos, std::size_t n)
{
    auto* buffers = static_cast<WriterBuffers*>(png_get_io_ptr(png));
    auto& salida = buffers->output;
    if (n > salida.size() - buffers->used) {
        bool sinMemoria = false;
        try {
            salida.resize(std::max({salida.size() * 2, buffers->used + n, std::size_t{65536}}));
        } catch (const std::bad_alloc&) {
            sinMemoria = true;
        }
        if (sinMemoria)
            png_error(png, "Out of memory for the encoded picture");
    }
    std::memcpy(salida.data() + buffers->used, datos, n);
    buffers->used += n;
}

void sinVaciar(png_structp)
{
}

// Returns false when libpng failed (the message is in the error pointer's Fallo).
bool codificar(png_structp png, png_infop info, const Bitmap& b, graphics::RowLayout capa,
               const PngSettings& ajustes, WriterBuffers& buffers)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_write_fn(png, &buffers, alEscribir, sinVaciar);
    png_set_IHDR(png, info, static_cast<png_uint_32>(b.width()), static_cast<png_uint_32>(b.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, ajustes.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, ajustes.filters);
    png_set_compression_strategy(png, ajustes.strategy);
    png_write_info(png, info);
    // The rows are blue, green, red (and unused at 32 bits), as the bitmap keeps them.
    png_set_bgr(png);
    if (capa == graphics::RowLayout::Bgrx32)
        png_set_filler(png, 0, PNG_FILLER_AFTER);

    const bool directa = capa == graphics::RowLayout::Bgrx32 || capa == graphics::RowLayout::Bgr24;
    std::uint8_t* fila = buffers.rows.data();
    for (int y = 0; y < b.height(); ++y) {
        if (directa) {
            png_write_row(png, b.scanLine(y));
        } else {
            graphics::bitmapRowToBgr(b, capa, y, fila);
            png_write_row(png, fila);
        }
    }
    png_write_end(png, info);
    return true;
}

// libpng's write and info structures, released on every path.
struct Codificador {
    Codificador(Fallo* fallo, Memoria* memoria)
        : png(png_create_write_struct_2(PNG_LIBPNG_VER_STRING, fallo, alFallar, sinAviso, memoria, reservar,
                                        liberar))
    {
        if (png == nullptr)
            throw EPNGError("cannot create the encoder");
        info = png_create_info_struct(png);
    }
    ~Codificador() { png_destroy_write_struct(&png, &info); }
    Codificador(const Codificador&) = delete;
    Codificador& operator=(const Codificador&) = delete;

    png_structp png;
    png_infop info = nullptr;
};

} // namespace

PngSettings capturePngSettings()
{
    // Run-length matches over rows filtered by libpng's per-row choice of none, sub or up:
    // on 1920x1080 pictures (bench/png_writer_bench) a desktop comes out 4.6 % above zlib
    // level 2 with every filter (what scrot writes), photos and noise 8 to 10 % below it,
    // in about half its time. Matching at a distance costs more than it saves once the
    // rows are filtered; only text-heavy screens gain from it.
    return {1, PNG_FAST_FILTERS, Z_RLE};
}

void encodePng(const Bitmap& bitmap, WriterBuffers& buffers)
{
    encodePng(bitmap, buffers, capturePngSettings());
}

void encodePng(const Bitmap& bitmap, WriterBuffers& buffers, const PngSettings& ajustes)
{
    buffers.used = 0;
    if (bitmap.empty())
        return;
    const graphics::RowLayout capa = rowLayoutOf(bitmap);
    const std::size_t ancho = static_cast<std::size_t>(bitmap.width()) * 3;
    if (capa != graphics::RowLayout::Bgrx32 && capa != graphics::RowLayout::Bgr24 &&
        buffers.rows.size() < ancho)
        buffers.rows.resize(ancho);

    Fallo fallo;
    Memoria memoria{buffers.pngMemory};
    bool hecho = false;
    {
        Codificador c(&fallo, &memoria);
        hecho = c.info != nullptr && codificar(c.png, c.info, bitmap, capa, ajustes, buffers);
    }
    if (memoria.pedido > buffers.pngMemory.size())
        buffers.pngMemory.resize(memoria.pedido);
    if (!hecho) {
        buffers.used = 0;
        throw EPNGError(fallo.mensaje[0] != '\0' ? fallo.mensaje : "cannot create the encoder");
    }
}
