// SPDX-License-Identifier: GPL-3.0-or-later
// Times the GIF encoder's colour reduction ("Optimizada": octree palette framed by the
// static colours, nearest-colour lookup; "Alta calidad": Wu and k-means, exact lookup)
// on desktop-like captures of two sizes.
// Each iteration starts from a fresh 32-bit copy of the capture, as a screen grab
// gives it; the copy is made outside the timing.

#include "gif/ColourReduction.h"
#include "tests/gif/ScreenLikeImage.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void restore(graphics::Bitmap& work, const graphics::Bitmap& capture)
{
    work.reset(capture.width(), capture.height(), capture.pixelFormat(), capture.deviceDepth(), false);
    std::memcpy(work.bits(), capture.bits(), capture.stride() * std::size_t(capture.height()));
}

void reportRate(benchmark::State& state, int width, int height)
{
    state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// One mode on a screen-like picture; the result bitmap is kept between captures, so its
// memory is reused.
void reduceIntoKeptResult(benchmark::State& state, gif::ColourReductionMode mode)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    graphics::Bitmap capture, work, result;
    testsupport::paintScreenLikeImage(capture, width, height);
    for (auto _ : state) {
        state.PauseTiming();
        restore(work, capture);
        state.ResumeTiming();
        gif::makeIndexedBitmapInto(work, mode, gif::DitherKind::ditherNearest, 8, nullptr, result);
        benchmark::DoNotOptimize(result.bits());
    }
    reportRate(state, width, height);
}

void BM_ReduceQuantizeWindows(benchmark::State& state)
{
    reduceIntoKeptResult(state, gif::ColourReductionMode::reduceQuantizeWindows);
}

// A new result bitmap per call, as the GIF import asks for it.
void BM_ReduceQuantizeWindowsNewResult(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    graphics::Bitmap capture, work;
    testsupport::paintScreenLikeImage(capture, width, height);
    for (auto _ : state) {
        state.PauseTiming();
        restore(work, capture);
        state.ResumeTiming();
        auto result = gif::makeIndexedBitmap(work, gif::ColourReductionMode::reduceQuantizeWindows,
                                             gif::DitherKind::ditherNearest, 8);
        benchmark::DoNotOptimize(result->bits());
    }
    reportRate(state, width, height);
}

// The fixed palettes for comparison: halftone ("256 colores") and four greys.
void BM_ReduceFixedPalette(benchmark::State& state)
{
    reduceIntoKeptResult(state, gif::ColourReductionMode(state.range(2)));
}

// "Alta calidad": Wu's cuts and k-means, exact nearest colours; the encoder's own tables
// are reused between captures too.
void BM_ReduceHighQuality(benchmark::State& state)
{
    reduceIntoKeptResult(state, gif::ColourReductionMode::reduceHighQuality);
}

} // namespace

BENCHMARK(BM_ReduceHighQuality)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReduceQuantizeWindows)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReduceQuantizeWindowsNewResult)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReduceFixedPalette)
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
