// SPDX-License-Identifier: GPL-3.0-or-later
// The recording encoder on its own: 10 s of the scripted animation at 15 frames per
// second, 800 x 600, as a recording hands it over (32-bit screen rows, real times),
// for each palette choice; side by side with ffmpeg making a GIF of the same frames
// (its best two-pass palette, as users are told to run it). Figures per run: CPU
// milliseconds per frame (median of the per-frame times, and the total), time of the
// end (trailer and file in place), bytes, PSNR of what a viewer shows in the middle of
// each frame's time against the frame itself (inf: exact).
//
//   build/bin/recording_encoder_bench [SECONDS] [FPS] [WIDTH HEIGHT]
//
// With --record, records a rectangle of the X display through GifRecorder and the
// program's screen grab (MIT-SHM on X11), as the program does (bench/recording.sh drives it):
//   build/bin/recording_encoder_bench --record X Y W H SECONDS FPS OUT.gif
// prints "recorded GRABBED SKIPPED CPU_MS STOP_TO_FILE_MS" (CPU of the recording
// from its start to the complete file).

#include "GifDecoders.h"

#include "app/GifRecorder.h"
#include "gif/AnimatedGifEncoder.h"
#include "platform/PlatformLoader.h"
#include "tests/support/ScriptedAnimation.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Scene {
    int width, height, fps, frames;
    std::int64_t timeOf(int k) const { return std::int64_t(k) * 1000 / fps; }
};

// PSNR over every frame's time: the decoded frame on show then against the frame.
double psnrOf(const std::vector<std::uint8_t>& file, const Scene& s, int& framesInFile)
{
    const gif_test::ComposedAnimation a = gif_test::composeWithGiflib(file);
    framesInFile = int(a.frames.size());
    std::vector<std::uint8_t> expected(std::size_t(s.width) * std::size_t(s.height) * 3);
    double squared = 0;
    std::size_t samples = 0;
    std::size_t shown = 0;
    std::int64_t shownUntil = a.delays.empty() ? 0 : a.delays[0] * 10;
    for (int k = 0; k < s.frames; ++k) {
        // The middle of the frame's time: its start is rounded to centiseconds in the file.
        const std::int64_t t = (s.timeOf(k) + s.timeOf(k + 1)) / 2;
        while (shown + 1 < a.frames.size() && t >= shownUntil)
            shownUntil += std::int64_t(a.delays[++shown]) * 10;
        scripted_animation::renderRgb(k, s.width, s.height, expected.data());
        const std::vector<std::uint8_t>& got = a.frames[shown];
        for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i) {
            const double d = double(expected[i]) - double(got[i]);
            squared += d * d;
        }
        samples += expected.size();
    }
    if (squared == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (squared / double(samples)));
}

void report(const char* name, double cpuMedian, double cpuTotal, double endMs, std::size_t bytes, double psnr,
            int framesInFile, const Scene& s)
{
    std::printf("%-28s %9.2f %10.0f %8.1f %10zu %8.2f %6d/%d\n", name, cpuMedian, cpuTotal, endMs, bytes,
                psnr, framesInFile, s.frames);
}

void runFotomarco(const char* name, gif::ColourReductionMode mode, const Scene& s, const std::string& dir)
{
    const std::string path = dir + "/fotomarco.gif";
    const std::size_t stride = std::size_t(s.width) * 4;
    std::vector<std::uint8_t> rows(stride * std::size_t(s.height));
    std::vector<double> perFrame;
    perFrame.reserve(std::size_t(s.frames));
    double endMs = 0;
    {
        gif::AnimatedGifSettings settings;
        settings.width = s.width;
        settings.height = s.height;
        settings.mode = mode;
        gif::AnimatedGifEncoder encoder(path, settings);
        for (int k = 0; k < s.frames; ++k) {
            scripted_animation::render(k, s.width, s.height, rows.data(), stride, 4); // the screen grab
            const double before = threadCpuMs();
            encoder.addFrame(gif::FrameRows{rows.data(), stride, 4}, s.timeOf(k));
            perFrame.push_back(threadCpuMs() - before);
        }
        const double before = wallMs();
        encoder.finish(s.timeOf(s.frames));
        endMs = wallMs() - before;
    }
    double total = 0;
    for (double v : perFrame)
        total += v;
    int inFile = 0;
    const std::vector<std::uint8_t> bytes = gif_test::readFile(path);
    const double psnr = psnrOf(bytes, s, inFile);
    report(name, median(perFrame), total, endMs, bytes.size(), psnr, inFile, s);
}

void runFfmpeg(const Scene& s, const std::string& dir)
{
    if (gif_test::runProgram({"/usr/bin/ffmpeg", "-version"}) != 0) {
        std::printf("%-28s (not installed: scripts/install-deps.sh bench)\n", "ffmpeg");
        return;
    }
    for (int k = 0; k < s.frames; ++k) {
        QImage image(s.width, s.height, QImage::Format_RGB888);
        scripted_animation::renderRgb(k, s.width, s.height, image.bits());
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.png", k);
        image.save(QString::fromStdString(dir + name), "PNG", 100);
    }
    const std::string out = dir + "/ffmpeg.gif";
    const double before = childrenCpuMs();
    const int status = gif_test::runProgram(
        {"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-framerate", std::to_string(s.fps), "-i",
         dir + "/f%05d.png", "-filter_complex",
         "[0:v]split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle", out});
    const double cpu = childrenCpuMs() - before;
    if (status != 0) {
        std::printf("%-28s failed (%d)\n", "ffmpeg", status);
        return;
    }
    int inFile = 0;
    const std::vector<std::uint8_t> bytes = gif_test::readFile(out);
    const double psnr = psnrOf(bytes, s, inFile);
    // One process for the whole file: CPU per frame is the total over the frames.
    report("ffmpeg palettegen+paletteuse", cpu / s.frames, cpu, 0, bytes.size(), psnr, inFile, s);
}

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

int record(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: recording_encoder_bench --record X Y W H SECONDS FPS OUT.gif\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const platform::PlatformServices services = platform::loadPlatform(); // the program's own screen grab
    GifRecorder recorder(services.screen());
    GifRecorder::Settings settings;
    settings.area = QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    settings.framesPerSecond = std::atoi(argv[7]);
    const int result = [&] {
        const double cpu0 = processCpuMs();
        if (!recorder.start(QString::fromLocal8Bit(argv[8]), settings)) {
            std::fprintf(stderr, "recording_encoder_bench: %s\n",
                         recorder.errorText().toLocal8Bit().constData());
            return 1;
        }
        QTimer::singleShot(int(std::atof(argv[6]) * 1000), &app, [&] {
            const double before = wallMs();
            recorder.stop();
            const double stopMs = wallMs() - before;
            std::printf("recorded %d %d %.0f %.1f\n", recorder.framesGrabbed(), recorder.framesSkipped(),
                        processCpuMs() - cpu0, stopMs);
            app.quit();
        });
        app.exec();
        return recorder.path().isEmpty() || !recorder.errorText().isEmpty() ? 1 : 0;
    }();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--record")
        return record(argc, argv);
    Scene s{800, 600, 15, 0};
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (argc > 2)
        s.fps = std::clamp(std::atoi(argv[2]), 1, 50);
    if (argc > 4) {
        s.width = std::clamp(std::atoi(argv[3]), 65, 4096);
        s.height = std::clamp(std::atoi(argv[4]), 65, 4096);
    }
    s.frames = std::max(1, int(seconds * s.fps));
    const std::string dir =
        (fs::temp_directory_path() / ("fm-recording-bench-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);

    std::printf("%d frames of %dx%d at %d fps (%.1f s of animation)\n", s.frames, s.width, s.height, s.fps,
                seconds);
    std::printf("%-28s %9s %10s %8s %10s %8s %9s\n", "encoder", "cpu ms/f", "cpu ms", "end ms", "bytes",
                "PSNR", "frames");
    runFotomarco("fotomarco Optimizada (8)", gif::ColourReductionMode::reduceQuantizeWindows, s, dir);
    runFotomarco("fotomarco Alta calidad (10)", gif::ColourReductionMode::reduceHighQuality, s, dir);
    runFotomarco("fotomarco web palette (6)", gif::ColourReductionMode::reduceNetscape, s, dir);
    runFfmpeg(s, dir);
    fs::remove_all(dir);
    return 0;
}
