// SPDX-License-Identifier: GPL-3.0-or-later
// Picks the PNG writer's settings: encodes pictures through encodePng (reused buffers, as
// the captures run) at every libdeflate level, with the fast filters (none, sub, up) or
// all five, in one band or two on two threads, side by side with the writer it replaced
// (libpng and zlib at level 1, fast filters, run-length matches) and with ImageMagick's
// convert and Pillow at their defaults. Prints the median wall and CPU time and the bytes
// of each, the ratios to the former writer, and marks what the captures use.
//
//   build/bin/png_writer_bench [--runs N] [--levels 1,2] [--no-peers] [IMAGE...]
//   (default images: build/bench-images/{screenshot,photo}-{1080,2160}.png, made by
//    bench/make_test_images.sh)
//
// The peers' times are whole processes that read a PPM file and write the PNG; the
// writer's are the encoding alone, so they compare sizes first and speed roughly.

#include "graphics/Bitmap.h"
#include "graphics/PixelRows.h"
#include "imageio/ImageInput.h"
#include "imageio/ImageWriters.h"
#include "imageio/PngEncoder.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

double clockMs(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Measure {
    double ms;    // wall clock
    double cpuMs; // the process's CPU time, every thread's: steadier on a busy machine
    std::size_t bytes;
};

// Runs encode once to warm up (buffers reach their size), then `runs` more times timed;
// a setting slower than a second is timed once.
template <typename Encode> Measure measure(int runs, Encode encode)
{
    const double w0 = clockMs(CLOCK_MONOTONIC);
    std::size_t bytes = encode();
    if (clockMs(CLOCK_MONOTONIC) - w0 > 1000)
        runs = 1;
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const double t0 = clockMs(CLOCK_MONOTONIC);
        const double c0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        bytes = encode();
        cpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
        wall.push_back(clockMs(CLOCK_MONOTONIC) - t0);
    }
    return {median(wall), median(cpu), bytes};
}

// The former writer: libpng with zlib level 1, libpng's choice among none, sub and up for
// each row, and run-length matches only.
class ZlibWriter {
public:
    std::size_t encode(const graphics::Bitmap& b)
    {
        out_.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            return 0;
        }
        png_set_write_fn(png, this, append, nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(b.width()), static_cast<png_uint_32>(b.height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FAST_FILTERS);
        png_set_compression_strategy(png, Z_RLE);
        png_write_info(png, info);
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < b.height(); ++y)
            png_write_row(png, b.scanLine(y));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out_.size();
    }

private:
    static void append(png_structp png, png_bytep data, std::size_t n)
    {
        auto* self = static_cast<ZlibWriter*>(png_get_io_ptr(png));
        self->out_.insert(self->out_.end(), data, data + n);
    }
    std::vector<std::uint8_t> out_;
};

// A peer writing the PNG from a PPM file: its median whole-process time and its bytes.
Measure measurePeer(int runs, const QString& program, const QStringList& args, const QString& output)
{
    std::vector<double> wall;
    for (int i = 0; i <= runs; ++i) {
        QFile::remove(output);
        const double t0 = clockMs(CLOCK_MONOTONIC);
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return {0, 0, 0};
        if (i > 0)
            wall.push_back(clockMs(CLOCK_MONOTONIC) - t0);
    }
    return {median(wall), 0, static_cast<std::size_t>(QFile(output).size())};
}

// The bitmap as a binary PPM file, the input the peers read fastest.
void savePpm(const graphics::Bitmap& b, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QByteArray("P6\n") + QByteArray::number(b.width()) + ' ' + QByteArray::number(b.height()) +
            "\n255\n");
    const graphics::RowLayout layout = graphics::rowLayout(b);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(b.width()) * 3);
    for (int y = 0; y < b.height(); ++y) {
        graphics::bitmapRowToBgr(b, layout, y, row.data());
        for (std::size_t i = 0; i < row.size(); i += 3)
            std::swap(row[i], row[i + 2]);
        f.write(reinterpret_cast<const char*>(row.data()), static_cast<qint64>(row.size()));
    }
}

bool inList(const std::string& list, const std::string& name)
{
    return list.empty() || ("," + list + ",").find("," + name + ",") != std::string::npos;
}

void printRow(const std::string& name, const Measure& m, const Measure& base, bool chosen)
{
    std::printf("%-30s %9.1f %9.1f %11zu %8.2fx %8.3fx%s\n", name.c_str(), m.ms, m.cpuMs, m.bytes,
                m.ms / base.ms, static_cast<double>(m.bytes) / static_cast<double>(base.bytes),
                chosen ? "  <- captures" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    bool peers = true;
    std::vector<std::string> images;
    std::string levels;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--levels" && i + 1 < argc)
            levels = argv[++i];
        else if (arg == "--no-peers")
            peers = false;
        else
            images.push_back(arg);
    }
    if (images.empty())
        for (const char* name : {"screenshot-1080", "photo-1080", "screenshot-2160", "photo-2160"})
            images.push_back(std::string("build/bench-images/") + name + ".png");

    QTemporaryDir tmp;
    const QString ppm = tmp.filePath(QStringLiteral("in.ppm"));
    const QString peerPng = tmp.filePath(QStringLiteral("out.png"));
    const QString pillowScript = QStringLiteral("import sys\nfrom PIL import Image\n"
                                                "Image.open(sys.argv[1]).save(sys.argv[2])\n");

    const PngSettings chosen = capturePngSettings();
    WriterBuffers buffers;
    ZlibWriter zlib;
    for (const std::string& path : images) {
        graphics::Bitmap b;
        const QString error =
            imageio::readImageFile(QString::fromStdString(path), 32, imageio::ImageInputLimits{}, b);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "cannot read %s: %s (bash bench/make_test_images.sh build/bench-images)\n",
                         path.c_str(), error.toStdString().c_str());
            return 2;
        }
        std::printf("%s, %dx%d, median of %d runs\n", path.c_str(), b.width(), b.height(), runs);
        std::printf("%-30s %9s %9s %11s %9s %9s\n", "writer", "ms", "CPU ms", "bytes", "ms/zlib",
                    "size/zlib");
        const Measure base = measure(runs, [&] { return zlib.encode(b); });
        printRow("zlib 1 fast rle (former)", base, base, false);
        for (int level = 1; level <= 12; ++level) {
            if (!inList(levels, std::to_string(level)))
                continue;
            for (const bool all : {false, true})
                for (const int bands : {1, 2}) {
                    const PngSettings s{level, all, bands};
                    const Measure m = measure(runs, [&] {
                        encodePng(b, buffers, s);
                        return buffers.used;
                    });
                    const std::string name = "libdeflate " + std::to_string(level) +
                                             (all ? " all" : " fast") + (bands > 1 ? " 2 bands" : "");
                    printRow(name, m, base,
                             s.level == chosen.level && s.allFilters == chosen.allFilters &&
                                 s.bands == chosen.bands);
                }
        }
        if (peers) {
            // The peers read the picture as a PPM file: the cheapest input to decode.
            savePpm(b, ppm);
            printRow("convert (whole process)",
                     measurePeer(runs, QStringLiteral("convert"), {ppm, peerPng}, peerPng), base, false);
            printRow("Pillow (whole process)",
                     measurePeer(runs, QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"), pillowScript, ppm, peerPng}, peerPng),
                     base, false);
        }
        std::printf("\n");
    }
    return 0;
}
