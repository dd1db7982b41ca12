// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ExactColorLookup.h"

#include "gif/ColourNeighbours.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gif {

namespace {

constexpr std::size_t kCells = std::size_t(1) << 18;       // 6 bits per channel
constexpr std::size_t kCoarseCells = std::size_t(1) << 12; // 4 bits per channel

inline std::int32_t square(std::int32_t v) noexcept
{
    return v * v;
}

} // namespace

struct TExactColorLookup::Storage {
    std::vector<std::uint32_t> cells; // all zero when `dirty` is false
    bool dirty = false;
    std::vector<std::uint8_t> pool;   // per list: count - 1, then the entries
    std::vector<std::int16_t> coarse; // nearest entry to a 4-bit cell's centre, -1 unknown
    TColourNeighbours neighbours;
    std::vector<std::uint8_t> found;
    std::vector<std::int32_t> nearness;
};

TExactColorLookup::TExactColorLookup(const ColourPalette& palette) : TColorLookup(palette)
{
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    lookupColours_ = int(count);
    float colours[3 * 256];
    for (std::size_t i = 0; i < count; ++i) {
        paletteCopy_[i] = palette[i];
        reds_[i] = palette[i].red;
        greens_[i] = palette[i].green;
        blues_[i] = palette[i].blue;
        colours[3 * i] = palette[i].red;
        colours[3 * i + 1] = palette[i].green;
        colours[3 * i + 2] = palette[i].blue;
    }
    Storage& s = *storage_;
    if (s.cells.size() != kCells)
        s.cells.assign(kCells, 0);
    else if (s.dirty)
        std::memset(s.cells.data(), 0, kCells * sizeof(std::uint32_t));
    s.dirty = false;
    s.pool.clear();
    s.coarse.assign(kCoarseCells, -1);
    cells_ = s.cells.data();
    if (count > 0)
        s.neighbours.build(colours, int(count));
}

TExactColorLookup::~TExactColorLookup() = default;

std::uint8_t TExactColorLookup::matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            PaletteEntry& colour)
{
    const std::uint8_t index = matchIndex(red, green, blue);
    colour = paletteCopy_[index];
    return index;
}

// The nearest entry to the centre of a 4-bit cell, by a search of the whole palette:
// a starting point for the cells inside it.
int TExactColorLookup::coarseGuess(std::uint32_t cell)
{
    const std::uint32_t coarse = (cell >> 14) << 8 | ((cell >> 8) & 15) << 4 | ((cell >> 2) & 15);
    std::int16_t& guess = storage_->coarse[coarse];
    if (guess < 0) {
        // Doubled coordinates keep the centre (16c + 7.5) whole.
        const std::int32_t r = 32 * std::int32_t(coarse >> 8) + 15,
                           g = 32 * std::int32_t((coarse >> 4) & 15) + 15,
                           b = 32 * std::int32_t(coarse & 15) + 15;
        std::int32_t best = std::numeric_limits<std::int32_t>::max();
        int bestIndex = 0;
        for (int i = 0; i < lookupColours_; ++i) {
            const std::int32_t d = square(r - 2 * reds_[std::size_t(i)]) +
                                   square(g - 2 * greens_[std::size_t(i)]) +
                                   square(b - 2 * blues_[std::size_t(i)]);
            if (d < best) {
                best = d;
                bestIndex = i;
            }
        }
        guess = std::int16_t(bestIndex);
    }
    return guess;
}

// Works out the entries that can be nearest to a colour of the cell. With g the entry
// nearest to the cell's centre and R the farthest a colour of the cell lies from g,
// every such entry e lies within 2R of g, so only g's neighbours that close are tried;
// of those, e qualifies when its least distance to the cell is at most the smallest
// greatest distance of any entry to the cell.
std::uint32_t TExactColorLookup::prepareCell(std::uint32_t cell)
{
    storage_->dirty = true;
    // The cell's lowest corner; it spans 4 values per channel.
    const std::int32_t lo[3] = {std::int32_t(cell >> 12) << 2, std::int32_t((cell >> 6) & 63) << 2,
                                std::int32_t(cell & 63) << 2};
    const int nearest = nearestToCentre(cell, lo);
    const std::int32_t bound = gatherCandidates(lo, nearest);

    // Keep those within the final bound, in index order so that ties go to the lower index.
    Storage& s = *storage_;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.found.size(); ++i)
        if (s.nearness[i] <= bound)
            s.found[kept++] = s.found[i];
    s.found.resize(kept);
    std::sort(s.found.begin(), s.found.end());
    return storeCell(cell);
}

// Four times the squared distance of an entry from the cell's centre (lo + 1.5,
// doubled: 2 lo + 3).
std::int32_t TExactColorLookup::centreDistance(const std::int32_t* lo, int entry) const noexcept
{
    const std::size_t e = std::size_t(entry);
    return square(2 * lo[0] + 3 - 2 * reds_[e]) + square(2 * lo[1] + 3 - 2 * greens_[e]) +
           square(2 * lo[2] + 3 - 2 * blues_[e]);
}

// The greatest squared distance of an entry from any colour of the cell.
std::int32_t TExactColorLookup::farthest(const std::int32_t* lo, int entry) const noexcept
{
    const std::size_t e = std::size_t(entry);
    const std::int32_t v[3] = {reds_[e], greens_[e], blues_[e]};
    std::int32_t d = 0;
    for (int c = 0; c < 3; ++c)
        d += square(std::max(v[c] - lo[c], lo[c] + 3 - v[c]));
    return d;
}

// The least squared distance of an entry from any colour of the cell.
std::int32_t TExactColorLookup::least(const std::int32_t* lo, int entry) const noexcept
{
    const std::size_t e = std::size_t(entry);
    const std::int32_t v[3] = {reds_[e], greens_[e], blues_[e]};
    std::int32_t d = 0;
    for (int c = 0; c < 3; ++c)
        d += square(v[c] < lo[c] ? lo[c] - v[c] : (v[c] > lo[c] + 3 ? v[c] - lo[c] - 3 : 0));
    return d;
}

// The entry nearest to the cell's centre: from the coarse guess, through its neighbours
// while they can be nearer, or through the whole palette past them.
int TExactColorLookup::nearestToCentre(std::uint32_t cell, const std::int32_t* lo)
{
    const TColourNeighbours& neighbours = storage_->neighbours;
    int nearest = coarseGuess(cell);
    const std::int32_t limit = centreDistance(lo, nearest); // = 4 d: stop where apart >= 4 d
    std::int32_t best = limit;
    const std::uint8_t* order = neighbours.order(nearest);
    const float* apart = neighbours.distances(nearest);
    const int listed = neighbours.kept();
    int k = 0;
    for (; k < listed && apart[k] < float(limit); ++k) {
        const int e = order[k];
        const std::int32_t d = centreDistance(lo, e);
        if (d < best || (d == best && e < nearest)) {
            best = d;
            nearest = e;
        }
    }
    if (k == listed)
        for (int e = 0; e < lookupColours_; ++e) {
            const std::int32_t d = centreDistance(lo, e);
            if (d < best || (d == best && e < nearest)) {
                best = d;
                nearest = e;
            }
        }
    return nearest;
}

// Puts the entries that may be nearest to some colour of the cell in storage's found,
// with their least distances in nearness; returns the smallest greatest distance.
std::int32_t TExactColorLookup::gatherCandidates(const std::int32_t* lo, int nearest)
{
    Storage& s = *storage_;
    const std::int32_t reach = farthest(lo, nearest);
    std::int32_t bound = reach;
    s.found.clear();
    s.nearness.clear();
    const auto consider = [&](int e) {
        const std::int32_t l = least(lo, e);
        if (l > bound)
            return;
        bound = std::min(bound, farthest(lo, e));
        s.found.push_back(std::uint8_t(e));
        s.nearness.push_back(l);
    };
    const std::uint8_t* order = s.neighbours.order(nearest);
    const float* apart = s.neighbours.distances(nearest);
    const int listed = s.neighbours.kept();
    int k = 0;
    for (; k < listed && apart[k] <= float(4 * reach); ++k)
        consider(order[k]);
    if (k == listed && listed < lookupColours_) {
        // Past the listed neighbours: look at every entry instead.
        s.found.clear();
        s.nearness.clear();
        bound = reach;
        for (int e = 0; e < lookupColours_; ++e)
            consider(e);
    }
    return bound;
}

// Records the cell's answer: the one entry itself, or a list in the pool.
std::uint32_t TExactColorLookup::storeCell(std::uint32_t cell)
{
    Storage& s = *storage_;
    std::uint32_t entry;
    if (s.found.size() == 1) {
        entry = kSingle | s.found[0];
    } else {
        const std::size_t offset = s.pool.size();
        s.pool.push_back(std::uint8_t(s.found.size() - 1));
        s.pool.insert(s.pool.end(), s.found.begin(), s.found.end());
        pool_ = s.pool.data();
        entry = std::uint32_t(offset) + 1;
    }
    cells_[cell] = entry;
    return entry;
}

std::uint8_t TExactColorLookup::searchCandidates(std::uint32_t offset, std::uint8_t red, std::uint8_t green,
                                                 std::uint8_t blue) const
{
    const std::uint8_t* list = pool_ + offset;
    const int count = list[0] + 1;
    ++list;
    int best = list[0];
    std::int32_t bestDistance = std::numeric_limits<std::int32_t>::max();
    for (int k = 0; k < count; ++k) {
        const std::size_t e = list[k];
        const std::int32_t d = square(red - reds_[e]) + square(green - greens_[e]) + square(blue - blues_[e]);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(e);
        }
    }
    return std::uint8_t(best);
}

std::vector<std::uint8_t> TExactColorLookup::candidatesOf(std::uint8_t red, std::uint8_t green,
                                                          std::uint8_t blue)
{
    const std::uint32_t cell = std::uint32_t(red >> 2) << 12 | std::uint32_t(green >> 2) << 6 | (blue >> 2);
    std::uint32_t entry = cells_[cell];
    if (entry == 0)
        entry = prepareCell(cell);
    if (entry & kSingle)
        return {std::uint8_t(entry)};
    const std::uint8_t* list = pool_ + (entry - 1);
    return std::vector<std::uint8_t>(list + 1, list + 2 + list[0]);
}

} // namespace gif
