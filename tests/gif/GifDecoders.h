// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoders no one here wrote, used as oracles: giflib in process, Pillow through
// /usr/bin/python3.

#include <cstdint>
#include <string>
#include <vector>

namespace gif_test {

struct DecodedFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> colours; // red, green, blue triples of the frame's table
};

struct DecodedGif {
    int screenWidth = 0, screenHeight = 0;
    std::vector<std::uint8_t> globalColours;
    std::vector<DecodedFrame> frames;
};

// Raises std::runtime_error with giflib's message when it refuses the data.
DecodedGif decodeWithGiflib(const std::vector<std::uint8_t>& file);

struct PillowFrame {
    int width = 0, height = 0;
    std::string mode;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> palette; // as Pillow reports it
};

// Decodes the first frame of each file in one Python run. Raises std::runtime_error
// when Python fails.
std::vector<PillowFrame> decodeWithPillow(const std::vector<std::string>& paths);

// A GIF file around one frame's image data, for testing the LZW data on its own.
std::vector<std::uint8_t> wrapImageData(int width, int height, const std::vector<std::uint8_t>& colours,
                                        const std::vector<std::uint8_t>& imageData);

std::string tempPath(const std::string& name);
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Runs a program with an argument list (no shell); returns its exit status.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

} // namespace gif_test

namespace gif_test {

// An animation as a viewer shows it: each frame drawn over the ones before (disposal
// "do not dispose" and the transparent index honoured), as packed red, green, blue.
struct ComposedAnimation {
    int width = 0, height = 0;
    int loopCount = -1; // -1: no NETSCAPE2.0 block
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<int> delays;          // centiseconds
    std::vector<int> disposals;       // of each frame's graphic control block, -1 without one
    std::vector<int> widths, heights; // of each frame's rectangle
};

// Through giflib's own reading of the blocks (DGifSlurp, DGifSavedExtensionToGCB).
ComposedAnimation composeWithGiflib(const std::vector<std::uint8_t>& file);
// Through Pillow's ImageSequence (durations in ms turned back into centiseconds).
ComposedAnimation composeWithPillow(const std::string& path);

} // namespace gif_test
