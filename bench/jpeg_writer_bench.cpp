// SPDX-License-Identifier: GPL-3.0-or-later
// saveJpg against cjpeg on the same pixels: a 1920 x 1080 screen-like picture at
// quality 80 with the floating-point DCT. Prints the ratio of the medians at the end.
//
//   build/bin/jpeg_writer_bench [--benchmark_repetitions=N]

#include "graphics/Bitmap.h"
#include "imageio/ImageWriters.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

extern char** environ;

namespace {

constexpr int kAncho = 1920;
constexpr int kAlto = 1080;

// Flat panels, gradients and fine "text" strokes, as a desktop shows them.
const graphics::Bitmap& pantalla()
{
    static const graphics::Bitmap bmp = [] {
        graphics::Bitmap b(kAncho, kAlto, graphics::PixelFormat::Device, 32);
        unsigned semilla = 12345;
        for (int y = 0; y < kAlto; ++y) {
            std::uint8_t* p = b.scanLine(y);
            for (int x = 0; x < kAncho; ++x, p += 4) {
                std::uint8_t r, g, bl;
                if (y < 40) { // a title bar gradient
                    r = static_cast<std::uint8_t>(40 + x * 100 / kAncho);
                    g = 80;
                    bl = static_cast<std::uint8_t>(160 + y);
                } else if (x < 300) { // a side panel
                    r = g = bl = 235;
                } else {
                    r = g = bl = 255;
                }
                // Lines of text: dark strokes in a band every 20 rows.
                if (y > 60 && (y % 20) < 12 && (x % 9) < 5) {
                    semilla = semilla * 1103515245u + 12345u;
                    if ((semilla >> 16) & 1)
                        r = g = bl = static_cast<std::uint8_t>(30 + ((semilla >> 20) & 63));
                }
                if (x > 1200 && x < 1800 && y > 200 && y < 700) { // a photo-like area
                    r = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
                    g = static_cast<std::uint8_t>((x * y / 97) & 255);
                    bl = static_cast<std::uint8_t>((x ^ y) & 255);
                }
                p[0] = bl;
                p[1] = g;
                p[2] = r;
                p[3] = 0;
            }
        }
        return b;
    }();
    return bmp;
}

std::string carpetaTemporal()
{
    static const std::string dir = [] {
        char plantilla[] = "/tmp/jpeg_writer_bench-XXXXXX";
        const char* d = mkdtemp(plantilla);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// The same pixels as a binary PPM, for cjpeg.
std::string ppm()
{
    static const std::string ruta = [] {
        const std::string r = carpetaTemporal() + "/pantalla.ppm";
        std::FILE* f = std::fopen(r.c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", kAncho, kAlto);
        std::vector<std::uint8_t> fila(kAncho * 3);
        for (int y = 0; y < kAlto; ++y) {
            const std::uint8_t* p = pantalla().scanLine(y);
            for (int x = 0; x < kAncho; ++x) {
                fila[3 * x] = p[4 * x + 2];
                fila[3 * x + 1] = p[4 * x + 1];
                fila[3 * x + 2] = p[4 * x];
            }
            std::fwrite(fila.data(), 1, fila.size(), f);
        }
        std::fclose(f);
        return r;
    }();
    return ruta;
}

void BM_guardarJPG(benchmark::State& state)
{
    const QString ruta = QString::fromStdString(carpetaTemporal() + "/guardar.jpg");
    WriterBuffers buffers; // kept between captures, as the main window keeps them
    for (auto _ : state)
        saveJpg(pantalla(), ruta, 80, buffers);
    state.counters["bytes"] = static_cast<double>(buffers.used);
}
BENCHMARK(BM_guardarJPG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_cjpeg(benchmark::State& state)
{
    const std::string entrada = ppm();
    const std::string salida = carpetaTemporal() + "/cjpeg.jpg";
    std::vector<std::string> args = {"cjpeg", "-dct", "float", "-quality", "80", "-outfile", salida, entrada};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cjpeg not found (libjpeg-turbo-progs)");
            break;
        }
        int estado = 0;
        waitpid(pid, &estado, 0);
        if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
            state.SkipWithError("cjpeg failed");
            break;
        }
    }
}
BENCHMARK(BM_cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoder alone (RGB rows, memory output): what both of the above spend most on.
void BM_libjpegSolo(benchmark::State& state)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kAncho) * kAlto * 3);
    for (int y = 0; y < kAlto; ++y) {
        const std::uint8_t* p = pantalla().scanLine(y);
        for (int x = 0; x < kAncho; ++x) {
            std::uint8_t* d = rgb.data() + (static_cast<std::size_t>(y) * kAncho + x) * 3;
            d[0] = p[4 * x + 2];
            d[1] = p[4 * x + 1];
            d[2] = p[4 * x];
        }
    }
    for (auto _ : state) {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        unsigned long tam = 0;
        jpeg_mem_dest(&cinfo, &out, &tam);
        cinfo.image_width = kAncho;
        cinfo.image_height = kAlto;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        cinfo.dct_method = JDCT_FLOAT;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW fila = rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * kAncho * 3;
            jpeg_write_scanlines(&cinfo, &fila, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        benchmark::DoNotOptimize(tam);
    }
}
BENCHMARK(BM_libjpegSolo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time so the ratio can be printed at the end.
class Registro : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> tiempos;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                tiempos[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double mediana(const std::string& nombre)
    {
        auto v = tiempos[nombre];
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Registro registro;
    benchmark::RunSpecifiedBenchmarks(&registro);
    const double propio = registro.mediana("BM_guardarJPG");
    const double cjpeg = registro.mediana("BM_cjpeg");
    if (propio > 0 && cjpeg > 0)
        std::printf("\nguardarJPG %.2f ms, cjpeg -dct float -quality 80 %.2f ms: ratio %.3f (median)\n",
                    propio, cjpeg, propio / cjpeg);
    benchmark::Shutdown();
    return 0;
}
