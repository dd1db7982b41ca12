// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: random frames through the LZW encoder and back through giflib's
// decoder, which must give the same indices. Some frames hold an index outside their
// colour table, which must fail with "Color not in color table" and nothing else.
//
// Build with clang: cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
//   -DCMAKE_C_COMPILER=clang -DFOTOMARCO_FUZZ=ON -DFOTOMARCO_GUI=OFF -DFOTOMARCO_BENCH=OFF
// then: build-fuzz/bin/lzw_fuzz -max_total_time=60

#include "GifDecoders.h"

#include "gif/GIFException.h"
#include "gif/LZWEncoder.h"
#include "graphics/Stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: colour count - 1; byte 1: width (1..256); byte 2: bit 0 asks for one
    // index outside the table. The rest are the pixels, whole rows only.
    const int colours = data[0] + 1;
    const int width = data[1] + 1;
    const bool outside = (data[2] & 1) && colours < 256;
    data += 3;
    size -= 3;
    const int height = int(size / std::size_t(width));
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(data[i] % colours);
    if (outside && !pixels.empty())
        pixels[pixels.size() / 2] = std::uint8_t(colours + data[0] % (256 - colours));

    graphics::MemoryStream stream;
    try {
        gif::TLZWEncoder().encodeFrame(stream, gif::bitsForColourCount(colours), colours, pixels.data(),
                                       height, width);
    } catch (const gif::GIFException& e) {
        if (outside && std::strcmp(e.what(), "Color not in color table") == 0)
            return 0;
        std::fprintf(stderr, "unexpected failure: %s\n", e.what());
        std::abort();
    }
    if (outside && !pixels.empty()) {
        std::fprintf(stderr, "an index outside the table was taken\n");
        std::abort();
    }
    if (pixels.empty())
        return 0;

    std::vector<std::uint8_t> table(std::size_t(colours) * 3);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = std::uint8_t(i);
    const auto file = gif_test::wrapImageData(width, height, table, stream.bytes());
    const auto decoded = gif_test::decodeWithGiflib(file); // raises on refused data
    if (decoded.frames.size() != 1 || decoded.frames[0].indices != pixels) {
        std::fprintf(stderr, "giflib decoded other pixels (%dx%d, %d colours)\n", width, height, colours);
        std::abort();
    }
    return 0;
}
