// SPDX-License-Identifier: GPL-3.0-or-later
// Picks the PNG writer's zlib level, row filters and strategy: encodes pictures with each
// combination through encodePng (reused buffers, as the captures run) and prints the
// median time and the bytes of each, with the one the captures use marked.
//
//   build/bin/png_writer_bench [--runs N] [--levels 1,2] [--filters sub,all] [--strategies rle]
//                              [IMAGE...]
//   (default images: build/bench-images/{screenshot,photo}-1080.png, made by
//    bench/make_test_images.sh)

#include "graphics/Bitmap.h"
#include "imageio/ImageConversion.h"
#include "imageio/ImageInput.h"
#include "imageio/ImageWriters.h"
#include "imageio/PngEncoder.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

struct Filtro {
    const char* nombre;
    int bits;
};

// One filter for every row, or libpng's per-row choice among several.
const Filtro kFiltros[] = {{"none", PNG_FILTER_NONE},
                           {"sub", PNG_FILTER_SUB},
                           {"up", PNG_FILTER_UP},
                           {"paeth", PNG_FILTER_PAETH},
                           {"sub+paeth", PNG_FILTER_SUB | PNG_FILTER_PAETH},
                           {"up+paeth", PNG_FILTER_UP | PNG_FILTER_PAETH},
                           {"fast", PNG_FAST_FILTERS},
                           {"all", PNG_ALL_FILTERS}};

struct Estrategia {
    const char* nombre;
    int valor;
};

// libpng's own choice when asked for none is Z_FILTERED for filtered rows.
const Estrategia kEstrategias[] = {{"filtered", Z_FILTERED}, {"default", Z_DEFAULT_STRATEGY}, {"rle", Z_RLE}};

const int kNiveles[] = {1, 2, 3, 4, 6};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Medida {
    double ms;    // wall clock
    double cpuMs; // this thread's CPU time: steadier on a busy machine
    std::size_t bytes;
};

Medida medir(const graphics::Bitmap& b, const PngSettings& a, WriterBuffers& buffers, int veces)
{
    encodePng(b, buffers, a); // warm: the buffers reach their size
    std::vector<double> reloj, cpu;
    for (int i = 0; i < veces; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuMs();
        encodePng(b, buffers, a);
        cpu.push_back(cpuMs() - c0);
        reloj.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return {mediana(reloj), mediana(cpu), buffers.used};
}

// Whether name is in the comma-separated list (an empty list holds everything).
bool enLista(const std::string& lista, const std::string& nombre)
{
    return lista.empty() || ("," + lista + ",").find("," + nombre + ",") != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    int veces = 5;
    std::vector<std::string> imagenes;
    std::string niveles, filtros, estrategias;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            veces = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--levels" && i + 1 < argc)
            niveles = argv[++i];
        else if (arg == "--filters" && i + 1 < argc)
            filtros = argv[++i];
        else if (arg == "--strategies" && i + 1 < argc)
            estrategias = argv[++i];
        else
            imagenes.push_back(arg);
    }
    if (imagenes.empty())
        imagenes = {"build/bench-images/screenshot-1080.png", "build/bench-images/photo-1080.png"};

    const PngSettings elegidos = capturePngSettings();
    WriterBuffers buffers;
    for (const std::string& ruta : imagenes) {
        graphics::Bitmap b;
        if (const QString error =
                imageio::readImageFile(QString::fromStdString(ruta), 32, imageio::ImageInputLimits{}, b);
            !error.isEmpty()) {
            std::fprintf(stderr, "cannot read %s: %s (bash bench/make_test_images.sh build/bench-images)\n",
                         ruta.c_str(), error.toStdString().c_str());
            return 2;
        }
        std::printf("%s, %dx%d, median of %d runs\n", ruta.c_str(), b.width(), b.height(), veces);
        std::printf("%-6s %-11s %-9s %10s %10s %12s\n", "level", "filter", "strategy", "ms", "CPU ms",
                    "bytes");
        for (int nivel : kNiveles)
            for (const Filtro& f : kFiltros)
                for (const Estrategia& e : kEstrategias) {
                    if (!enLista(niveles, std::to_string(nivel)) || !enLista(filtros, f.nombre) ||
                        !enLista(estrategias, e.nombre))
                        continue;
                    const PngSettings a{nivel, f.bits, e.valor};
                    const Medida m = medir(b, a, buffers, veces);
                    const bool elegido = a.level == elegidos.level && a.filters == elegidos.filters &&
                                         a.strategy == elegidos.strategy;
                    std::printf("%-6d %-11s %-9s %10.1f %10.1f %12zu%s\n", nivel, f.nombre, e.nombre, m.ms,
                                m.cpuMs, m.bytes, elegido ? "  <- captures" : "");
                    std::fflush(stdout);
                }
        std::printf("\n");
    }
    return 0;
}
