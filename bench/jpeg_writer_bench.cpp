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

// Times the JPEG compression of one generated picture in three ways: through saveJpg to a file,
// through the cjpeg program as a child process, and through libjpeg straight into memory. The
// picture is painted at first use and shared by all three; cjpeg gets it as a PPM file written
// once to a temporary folder. The benchmarks run under a reporter that keeps their times while
// printing the usual table, and main then divides saveJpg's median by cjpeg's.
extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Flat panels, gradients and fine "text" strokes, as a desktop shows them.
const graphics::Bitmap& screen()
{
    static const graphics::Bitmap bmp = [] {
        graphics::Bitmap b(kWidth, kHeight, graphics::PixelFormat::Device, 32);
        // A fixed seed gives the same strokes in each run, so times from different runs compare
        // the same pixels.
        unsigned seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* p = b.scanLine(y);
            for (int x = 0; x < kWidth; ++x, p += 4) {
                std::uint8_t r, g, bl;
                if (y < 40) { // a title bar gradient
                    // Rises from 40 at the left edge to 139 at x = 1919 (191900 / 1920 = 99),
                    // within a byte.
                    r = static_cast<std::uint8_t>(40 + x * 100 / kWidth);
                    g = 80;
                    bl = static_cast<std::uint8_t>(160 + y);
                } else if (x < 300) { // a side panel
                    r = g = bl = 235;
                } else {
                    r = g = bl = 255;
                }
                // Lines of text: dark strokes in a band every 20 rows.
                if (y > 60 && (y % 20) < 12 && (x % 9) < 5) {
                    // Advances only on stroke pixels; the unsigned product wraps by definition.
                    // Bit 16 decides whether the pixel is dark, and bits 20 to 25 give its grey,
                    // 30 to 93.
                    seed = seed * 1103515245u + 12345u;
                    if ((seed >> 16) & 1)
                        r = g = bl = static_cast<std::uint8_t>(30 + ((seed >> 20) & 63));
                }
                // Comes last, so it paints over the strokes. At x = 1201, y = 201 the masks leave
                // red 50, green 184, blue 120.
                if (x > 1200 && x < 1800 && y > 200 && y < 700) { // a photo-like area
                    r = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
                    g = static_cast<std::uint8_t>((x * y / 97) & 255);
                    bl = static_cast<std::uint8_t>((x ^ y) & 255);
                }
                // Blue comes first in memory; the PPM and RGB copies below swap the order back.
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

std::string tempDir()
{
    static const std::string dir = [] {
        // A writable array, because mkdtemp replaces the X's in place. The result points into this
        // local array, so it is copied to a string; on failure /tmp itself is used.
        char pattern[] = "/tmp/jpeg_writer_bench-XXXXXX";
        const char* d = mkdtemp(pattern);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// The same pixels as a binary PPM, for cjpeg.
std::string ppm()
{
    static const std::string path = [] {
        const std::string r = tempDir() + "/pantalla.ppm";
        std::FILE* f = std::fopen(r.c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::vector<std::uint8_t> row(kWidth * 3);
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* p = screen().scanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                row[3 * x] = p[4 * x + 2];
                row[3 * x + 1] = p[4 * x + 1];
                row[3 * x + 2] = p[4 * x];
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
        return r;
    }();
    return path;
}

void BM_saveJpg(benchmark::State& state)
{
    const QString path = QString::fromStdString(tempDir() + "/guardar.jpg");
    WriterBuffers buffers; // kept between captures, as the main window keeps them
    for (auto _ : state)
        saveJpg(screen(), path, 80, buffers);
    state.counters["bytes"] = static_cast<double>(buffers.used);
}
BENCHMARK(BM_saveJpg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_cjpeg(benchmark::State& state)
{
    // Painting and writing the input happen here, before the timed loop.
    const std::string input = ppm();
    const std::string output = tempDir() + "/cjpeg.jpg";
    // Owns the text that argv points into, so it must outlive the loop and stay unchanged.
    std::vector<std::string> args = {"cjpeg", "-dct", "float", "-quality", "80", "-outfile", output, input};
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
        int status = 0;
        // Waiting inside the loop makes the time cover the child's whole life, start-up and file
        // access included.
        waitpid(pid, &status, 0);
        // The exit code has meaning only after a normal exit, hence the order of the tests.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cjpeg failed");
            break;
        }
    }
}
// Wall-clock time is needed here: the work is done in another process, whose CPU time is not this
// one's.
BENCHMARK(BM_cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoder alone (RGB rows, memory output): what both of the above spend most on.
void BM_libjpegOnly(benchmark::State& state)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* p = screen().scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* d = rgb.data() + (static_cast<std::size_t>(y) * kWidth + x) * 3;
            d[0] = p[4 * x + 2];
            d[1] = p[4 * x + 1];
            d[2] = p[4 * x];
        }
    }
    for (auto _ : state) {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        // The error handler must be in place before jpeg_create_compress, which may already report
        // through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        // Starting from null and 0 makes libjpeg allocate the output itself; the caller frees it,
        // since destroying the compressor does not.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // Needs the input colour space set first, and resets quality and DCT method, so those
        // follow it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        cinfo.dct_method = JDCT_FLOAT;
        jpeg_start_compress(&cinfo, TRUE);
        // jpeg_write_scanlines advances next_scanline; row 1 starts at byte 5760 of rgb.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_libjpegOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time so the ratio can be printed at the end.
class Recorder : public benchmark::ConsoleReporter {
public:
    // Keyed by the bare function name, without suffixes such as /real_time, so main can look it
    // up; repetitions add one entry each.
    std::map<std::string, std::vector<double>> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Skips failed runs and the aggregate rows that repetitions add, which would distort the
        // median.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name)
    {
        // Sorts a copy, keeping the recorded order. With an even count the upper middle value is
        // taken: 4, 5, 6, 9 gives 6.
        auto v = times[name];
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
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const double ours = recorder.median("BM_saveJpg");
    const double cjpeg = recorder.median("BM_cjpeg");
    // A median of 0 means no usable run, as when a filter leaves one out or cjpeg is not
    // installed; then no ratio is printed. Below 1, saveJpg was faster: 20 ms against 25 ms gives
    // 0.800.
    if (ours > 0 && cjpeg > 0)
        std::printf("\nsaveJpg %.2f ms, cjpeg -dct float -quality 80 %.2f ms: ratio %.3f (median)\n", ours,
                    cjpeg, ours / cjpeg);
    benchmark::Shutdown();
    return 0;
}
