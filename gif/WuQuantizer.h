// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/Palettes.h"
#include "gif/ReusedStorage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gif {

class TDIBReader;

// The "Alta calidad" palette: up to maxColours colours chosen to keep the squared
// error over the whole picture small. Pixels are counted by exact colour (up to 2^17
// distinct ones, as screenshots have) and in cells of 6 bits per channel (count and
// sums, so a cell's mean is exact, for pictures with more colours); Wu's
// variance-minimising cuts over 5-bit boxes give the first colours, and rounds of
// k-means over the colours or cells, weighted by their counts, refine them; a few swaps
// (two close colours merged, the freed one put where the error is largest) then lift
// k-means out of the local optimum it settles in, when they lower the error. A picture
// with no more distinct colours than maxColours gets exactly its colours, in order of
// first appearance. Everything is deterministic; the large tables are kept per thread
// for the next picture.
class TWuQuantizer {
public:
    explicit TWuQuantizer(int maxColours = 256);
    ~TWuQuantizer();
    TWuQuantizer(const TWuQuantizer&) = delete;
    TWuQuantizer& operator=(const TWuQuantizer&) = delete;

    // Counts every pixel of a 24-bit reader's rows (pictures above 2^30 pixels:
    // every n-th row, so the 32-bit cell sums cannot overflow).
    void feedImage(TDIBReader& reader, int width, int height);
    // Counts one row of blue, green, red pixels.
    void feedRow(const std::uint8_t* bgr, int width);

    // The palette of everything fed (empty when nothing was fed). Call once.
    ColourPalette buildPalette();

    // Rounds of k-means run by the last buildPalette(), swaps' included (0 for exact colours).
    int refinementRounds() const noexcept { return rounds_; }

    struct Workspace;

private:
    void flushRun();
    void track(std::uint32_t colour, std::uint32_t count);
    ColourPalette exactPalette();
    int gatherColours();
    int compactCells();
    int splitBoxes(float* centres);
    void refine(float* centres, int& count);
    double runRounds(float* centres, int& count, int maxRounds);
    bool swapColours(float* centres, int count);
    // Per colour: the weighted sums of its points' red, green, blue and their weight.
    using ColourSums = std::array<double, 4 * 256>;
    struct RoundResult {
        double error = 0;        // the weighted squared error of the round's assignment
        std::size_t changes = 0; // points that moved to another colour
    };
    RoundResult assignPoints(const float* centres, int count, ColourSums& sums);
    int nearestCentre(std::size_t point, const float* centres, int count, float& distance) const;
    int moveCentres(float* centres, int count, const ColourSums& sums) const;
    int restartColours(float* centres, int& count, const ColourSums& sums, int wanted);

    TReusedStorage<Workspace> work_;
    int maxColours_;
    std::uint32_t runColour_ = 0xFFFFFFFFu; // 0x00RRGGBB of the current run, none yet
    std::uint32_t runLength_ = 0;
    bool tracking_ = true; // every distinct colour is counted in the colour table
    int rounds_ = 0;
};

} // namespace gif
