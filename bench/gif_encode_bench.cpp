// SPDX-License-Identifier: GPL-3.0-or-later
// GIF encoding of realistic screenshots inside one process: a capture's import
// (colour reduction to "Optimizada" and copy into the frame) plus the save, and the
// LZW image data alone. Goals: 1920x1080 under 70 ms, 3840x2160 under 250 ms.
//
// The screenshots come from bench/make_test_images.sh; they are looked for in
// $FOTOMARCO_BENCH_IMAGES, else in bench-images beside the bin folder (where
// bench/compare_encoders.sh makes them):
//   bench/make_test_images.sh build/bench-images && build/bin/gif_encode_bench

#include "gif/GIFImage.h"
#include "gif/LZWEncoder.h"
#include "graphics/Bitmap.h"
#include "graphics/Stream.h"
#include "imageio/ImageConversion.h"
#include "imageio/ImageInput.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::string imagePath(const std::string& name)
{
    if (const char* dir = std::getenv("FOTOMARCO_BENCH_IMAGES"))
        return std::string(dir) + "/" + name;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "bench-images" / name).string();
}

// The screen copy of a screenshot file, read once per run.
const graphics::Bitmap* screenshot(int height)
{
    static std::map<int, graphics::Bitmap> cache;
    auto found = cache.find(height);
    if (found == cache.end()) {
        graphics::Bitmap bitmap;
        const std::string path = imagePath("screenshot-" + std::to_string(height) + ".png");
        if (!imageio::readImageFile(QString::fromStdString(path), 32, imageio::ImageInputLimits{}, bitmap)
                 .isEmpty())
            return nullptr;
        found = cache.emplace(height, std::move(bitmap)).first;
    }
    return &found->second;
}

void missing(benchmark::State& state)
{
    state.SkipWithError("no screenshot: run bench/make_test_images.sh build/bench-images "
                        "(or set FOTOMARCO_BENCH_IMAGES)");
}

// Import and save as a capture does; the copy of the screen bitmap (the import
// converts it in place) is made outside the timing.
void BM_CaptureToGif(benchmark::State& state)
{
    const graphics::Bitmap* source = screenshot(int(state.range(0)));
    if (!source)
        return missing(state);
    graphics::Bitmap capture;
    graphics::MemoryStream stream;
    for (auto _ : state) {
        state.PauseTiming();
        capture = *source;
        stream.clear();
        state.ResumeTiming();
        gif::TGIFImage image;
        image.setReductionMode(gif::ColourReductionMode::reduceQuantizeWindows);
        image.assign(&capture);
        image.saveToStream(stream);
        benchmark::DoNotOptimize(stream.bytes().data());
    }
    state.counters["bytes"] = double(stream.bytes().size());
}
BENCHMARK(BM_CaptureToGif)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// The LZW image data of the screenshot's frame alone.
void BM_LzwImageData(benchmark::State& state)
{
    const graphics::Bitmap* source = screenshot(int(state.range(0)));
    if (!source)
        return missing(state);
    graphics::Bitmap capture = *source;
    gif::TGIFImage image;
    image.setReductionMode(gif::ColourReductionMode::reduceQuantizeWindows);
    image.assign(&capture);
    const gif::TGIFSubImage& frame = image.frameList().frame(0);
    graphics::MemoryStream stream;
    for (auto _ : state) {
        stream.clear();
        gif::TLZWEncoder().encodeFrame(stream, 8, 256, frame.pixelBuffer(), frame.height(), frame.width());
        benchmark::DoNotOptimize(stream.bytes().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.pixelBufferSize()));
}
BENCHMARK(BM_LzwImageData)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
