// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/WuQuantizer.h"

#include "gif/ColourNeighbours.h"
#include "gif/DIB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace gif {

namespace {

constexpr int kCellBits = 6;
constexpr std::size_t kCellCount = std::size_t(1) << (3 * kCellBits);
constexpr int kSide = 33; // 5-bit boxes, with a zero plane in front for the sums
constexpr std::size_t kMomentCount = std::size_t(kSide) * kSide * kSide;
// Up to this many distinct colours are counted exactly and refined as themselves.
constexpr std::uint32_t kExactLimit = 1u << 17;
constexpr int kExactBits = 18; // twice the limit in slots
constexpr std::uint64_t kColourMask = 0xFFFFFF;
constexpr int kMaxRounds = 16;
// Stop refining when a round lowers the error by less than this share.
constexpr double kSettled = 1e-4;
// Swap attempts after the rounds settle, and colours moved by each.
constexpr int kSwapAttempts = 6;
constexpr int kSwapsPerAttempt = 12;
// Rounds after a swap: most of its gain comes in the first few.
constexpr int kSwapRounds = 4;

// Pixels of one 6-bit cell: their number and the sums of the low two bits of each
// channel (the high six are the cell's own), which fit 32 bits below 2^30 pixels.
struct Cell {
    std::uint32_t count, red, green, blue;
};

// Sums over a set of pixels: weight, channel sums, and the sum of squared values.
struct Moment {
    double weight, red, green, blue, squares;

    Moment& operator+=(const Moment& o) noexcept
    {
        weight += o.weight;
        red += o.red;
        green += o.green;
        blue += o.blue;
        squares += o.squares;
        return *this;
    }
};

Moment operator-(Moment a, const Moment& b) noexcept
{
    a.weight -= b.weight;
    a.red -= b.red;
    a.green -= b.green;
    a.blue -= b.blue;
    a.squares -= b.squares;
    return a;
}

Moment operator+(Moment a, const Moment& b) noexcept
{
    return a += b;
}

// A non-empty cell as k-means sees it: its mean colour and pixel count.
struct Point {
    float red, green, blue, weight;
};

// A box of 5-bit cells: lower bounds exclusive, upper bounds inclusive (1..32).
struct Box {
    int lo[3], hi[3];
};

inline std::size_t momentIndex(int r, int g, int b) noexcept
{
    return (std::size_t(r) * kSide + std::size_t(g)) * kSide + std::size_t(b);
}

inline float squaredDistance(const Point& p, const float* c) noexcept
{
    const float dr = p.red - c[0], dg = p.green - c[1], db = p.blue - c[2];
    return dr * dr + dg * dg + db * db;
}

} // namespace

struct TWuQuantizer::Workspace {
    std::vector<Cell> cells;             // all zero between pictures
    bool cellsDirty = false;             // a picture was counted and not yet taken out
    std::vector<Moment> moments;         // cumulative, over 5-bit boxes
    std::vector<std::uint8_t> boxOfCell; // 5-bit cell -> Wu box
    std::vector<Point> points;
    std::vector<std::uint32_t> pointCell; // the 5-bit cell of each point
    std::vector<std::uint8_t> assignment;
    std::vector<std::uint8_t> keptAssignment; // before a swap that may not pay
    std::vector<float> errors;
    std::vector<std::uint32_t> worst;
    // Distinct colours and their counts (count << 24 | 0x00RRGGBB, 0 empty), open
    // addressing; all zero between pictures.
    std::vector<std::uint64_t> colours;
    std::uint32_t colourCount = 0;
    bool coloursDirty = false;
    std::vector<std::uint32_t> distinct; // the first ones, in order of first appearance
    TColourNeighbours neighbours;
};

TWuQuantizer::TWuQuantizer(int maxColours) : maxColours_(std::clamp(maxColours, 1, 256))
{
    Workspace& w = *work_;
    if (w.cells.size() != kCellCount)
        w.cells.assign(kCellCount, Cell{});
    else if (w.cellsDirty)
        std::memset(static_cast<void*>(w.cells.data()), 0, kCellCount * sizeof(Cell));
    w.cellsDirty = false;
    if (w.colours.size() != std::size_t(1) << kExactBits)
        w.colours.assign(std::size_t(1) << kExactBits, 0);
    else if (w.coloursDirty)
        std::memset(w.colours.data(), 0, w.colours.size() * sizeof(std::uint64_t));
    w.coloursDirty = false;
    w.colourCount = 0;
    w.distinct.clear();
}

TWuQuantizer::~TWuQuantizer() = default;

void TWuQuantizer::feedImage(TDIBReader& reader, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const int step = int(pixels >> 30) + 1;
    if (step > 1)
        tracking_ = false; // rows left out: the colours seen are not all of them
    for (int y = 0; y < height; y += step)
        feedRow(reader.rowPointer(y), width);
}

void TWuQuantizer::feedRow(const std::uint8_t* bgr, int width)
{
    Workspace& w = *work_;
    w.cellsDirty = true;
    std::uint32_t run = runColour_;
    std::uint32_t length = runLength_;
    for (int x = 0; x < width; ++x, bgr += 3) {
        const std::uint32_t colour = std::uint32_t(bgr[2]) << 16 | std::uint32_t(bgr[1]) << 8 | bgr[0];
        if (colour == run) {
            ++length;
            continue;
        }
        runColour_ = run;
        runLength_ = length;
        flushRun();
        run = colour;
        length = 1;
    }
    runColour_ = run;
    runLength_ = length;
}

void TWuQuantizer::flushRun()
{
    if (runLength_ == 0)
        return;
    const std::uint32_t c = runColour_, n = runLength_;
    const std::uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    Cell& cell = work_->cells[(r >> 2) << 12 | (g >> 2) << 6 | b >> 2];
    cell.count += n;
    cell.red += n * (r & 3);
    cell.green += n * (g & 3);
    cell.blue += n * (b & 3);
    runLength_ = 0;
    if (tracking_)
        track(c, n);
}

void TWuQuantizer::track(std::uint32_t colour, std::uint32_t count)
{
    Workspace& w = *work_;
    w.coloursDirty = true;
    constexpr std::uint32_t mask = (1u << kExactBits) - 1;
    std::uint32_t slot = (colour * 0x9E3779B1u) >> (32 - kExactBits);
    for (;; slot = (slot + 1) & mask) {
        std::uint64_t& entry = w.colours[slot];
        if (entry == 0)
            break;
        if ((entry & kColourMask) == colour) {
            entry += std::uint64_t(count) << 24;
            return;
        }
    }
    if (w.colourCount == kExactLimit) {
        tracking_ = false; // too many: the cells alone stand for the picture
        return;
    }
    w.colours[slot] = std::uint64_t(count) << 24 | colour;
    ++w.colourCount;
    if (int(w.distinct.size()) <= maxColours_)
        w.distinct.push_back(colour);
}

ColourPalette TWuQuantizer::buildPalette()
{
    flushRun();
    rounds_ = 0;
    if (tracking_ && int(work_->colourCount) <= maxColours_)
        return exactPalette();

    const int cells = tracking_ ? gatherColours() : compactCells();
    Workspace& w = *work_;
    std::array<float, 3 * 256> centres{};
    int count;
    if (cells <= maxColours_) {
        // No more occupied cells than colours: each cell's mean is the best colour
        // (only with more distinct colours than cells).
        count = cells;
        for (int i = 0; i < cells; ++i) {
            const Point& p = w.points[std::size_t(i)];
            centres[std::size_t(3 * i)] = p.red;
            centres[std::size_t(3 * i + 1)] = p.green;
            centres[std::size_t(3 * i + 2)] = p.blue;
        }
    } else {
        count = splitBoxes(centres.data());
        refine(centres.data(), count);
    }
    ColourPalette palette(static_cast<std::size_t>(count));
    const auto toByte = [](float v) { return std::uint8_t(std::clamp(int(std::lround(v)), 0, 255)); };
    for (int i = 0; i < count; ++i)
        palette[std::size_t(i)] =
            PaletteEntry{toByte(centres[std::size_t(3 * i)]), toByte(centres[std::size_t(3 * i + 1)]),
                         toByte(centres[std::size_t(3 * i + 2)])};
    return palette;
}

ColourPalette TWuQuantizer::exactPalette()
{
    Workspace& w = *work_;
    ColourPalette palette;
    palette.reserve(w.distinct.size());
    for (const std::uint32_t c : w.distinct) {
        const std::uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        palette.push_back(PaletteEntry{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
        w.cells[(r >> 2) << 12 | (g >> 2) << 6 | b >> 2] = Cell{};
    }
    w.cellsDirty = false;
    return palette;
}

// Turns the distinct colours into points with their counts (clearing the cells they
// fell in) and gathers the moments of Wu's boxes. Returns the number of points.
int TWuQuantizer::gatherColours()
{
    Workspace& w = *work_;
    w.points.clear();
    w.pointCell.clear();
    w.moments.assign(kMomentCount, Moment{});
    for (const std::uint64_t entry : w.colours) {
        if (entry == 0)
            continue;
        const std::uint32_t c = std::uint32_t(entry & kColourMask);
        const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        const double n = double(entry >> 24);
        w.points.push_back(Point{float(r), float(g), float(b), float(n)});
        w.pointCell.push_back(std::uint32_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        w.moments[momentIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1)] +=
            Moment{n, n * r, n * g, n * b, n * double(r * r + g * g + b * b)};
        w.cells[std::size_t((r >> 2) << 12 | (g >> 2) << 6 | b >> 2)] = Cell{};
    }
    w.cellsDirty = false;
    return int(w.points.size());
}

// Turns the occupied cells into points (clearing the cells for the next picture) and
// gathers the moments of Wu's boxes. Returns the number of points.
int TWuQuantizer::compactCells()
{
    Workspace& w = *work_;
    w.points.clear();
    w.pointCell.clear();
    w.moments.assign(kMomentCount, Moment{});
    Cell* cells = w.cells.data();
    for (std::uint32_t i = 0; i < kCellCount; ++i) {
        Cell& cell = cells[i];
        if (cell.count == 0)
            continue;
        const double n = cell.count;
        const int r6 = int(i >> 12), g6 = int((i >> 6) & 63), b6 = int(i & 63);
        const double red = n * (r6 << 2) + cell.red;
        const double green = n * (g6 << 2) + cell.green;
        const double blue = n * (b6 << 2) + cell.blue;
        w.points.push_back(Point{float(red / n), float(green / n), float(blue / n), float(n)});
        const int r5 = (r6 >> 1) + 1, g5 = (g6 >> 1) + 1, b5 = (b6 >> 1) + 1;
        w.pointCell.push_back(std::uint32_t((r5 - 1) << 10 | (g5 - 1) << 5 | (b5 - 1)));
        // The squares of the cell mean stand for the pixels' own: enough to rank boxes.
        w.moments[momentIndex(r5, g5, b5)] +=
            Moment{n, red, green, blue, (red * red + green * green + blue * blue) / n};
        cell = Cell{};
    }
    w.cellsDirty = false;
    return int(w.points.size());
}

namespace {

// Sum of the moments of a box, from the cumulative table.
Moment volume(const std::vector<Moment>& m, const Box& b)
{
    const auto at = [&](int r, int g, int bl) -> const Moment& { return m[momentIndex(r, g, bl)]; };
    return at(b.hi[0], b.hi[1], b.hi[2]) - at(b.hi[0], b.hi[1], b.lo[2]) - at(b.hi[0], b.lo[1], b.hi[2]) +
           at(b.hi[0], b.lo[1], b.lo[2]) - at(b.lo[0], b.hi[1], b.hi[2]) + at(b.lo[0], b.hi[1], b.lo[2]) +
           at(b.lo[0], b.lo[1], b.hi[2]) - at(b.lo[0], b.lo[1], b.lo[2]);
}

// The squared error of a box around its mean.
double variance(const Moment& v)
{
    return v.weight > 0 ? v.squares - (v.red * v.red + v.green * v.green + v.blue * v.blue) / v.weight : 0;
}

double spread(const Moment& v)
{
    return (v.red * v.red + v.green * v.green + v.blue * v.blue) / v.weight;
}

// The cut of a box along one axis that leaves the least squared error in its halves
// (the largest sum of |sum|^2 / weight). Returns -1 when no cut leaves both halves
// with pixels.
int bestCut(const std::vector<Moment>& m, const Box& box, int axis, const Moment& whole, double& score)
{
    int cut = -1;
    score = -1;
    for (int at = box.lo[axis] + 1; at < box.hi[axis]; ++at) {
        Box lower = box;
        lower.hi[axis] = at;
        const Moment low = volume(m, lower);
        const Moment high = whole - low;
        if (low.weight <= 0 || high.weight <= 0)
            continue;
        const double s = spread(low) + spread(high);
        if (s > score) {
            score = s;
            cut = at;
        }
    }
    return cut;
}

bool splitBox(const std::vector<Moment>& m, Box& box, Box& other)
{
    const Moment whole = volume(m, box);
    double scores[3];
    int cuts[3];
    for (int axis = 0; axis < 3; ++axis)
        cuts[axis] = bestCut(m, box, axis, whole, scores[axis]);
    int axis = 0;
    if (scores[1] > scores[axis])
        axis = 1;
    if (scores[2] > scores[axis])
        axis = 2;
    if (cuts[axis] < 0)
        return false;
    other = box;
    box.hi[axis] = cuts[axis];
    other.lo[axis] = cuts[axis];
    return true;
}

} // namespace

// Wu's cuts: the box with the largest squared error is split where the halves keep
// the least, until there are maxColours boxes or none can be split. Returns the
// number of boxes; their means go to `centres`, and every point is labelled with its box.
int TWuQuantizer::splitBoxes(float* centres)
{
    Workspace& w = *work_;
    std::vector<Moment>& m = w.moments;
    // Cumulative sums along blue, then green, then red.
    for (int r = 1; r < kSide; ++r)
        for (int g = 1; g < kSide; ++g)
            for (int b = 1; b < kSide; ++b)
                m[momentIndex(r, g, b)] += m[momentIndex(r, g, b - 1)];
    for (int r = 1; r < kSide; ++r)
        for (int g = 1; g < kSide; ++g)
            for (int b = 1; b < kSide; ++b)
                m[momentIndex(r, g, b)] += m[momentIndex(r, g - 1, b)];
    for (int r = 1; r < kSide; ++r)
        for (int g = 1; g < kSide; ++g)
            for (int b = 1; b < kSide; ++b)
                m[momentIndex(r, g, b)] += m[momentIndex(r - 1, g, b)];

    std::array<Box, 256> boxes;
    std::array<double, 256> errors{};
    boxes[0] = Box{{0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1}};
    errors[0] = variance(volume(m, boxes[0]));
    int count = 1;
    while (count < maxColours_) {
        int next = 0;
        for (int i = 1; i < count; ++i)
            if (errors[std::size_t(i)] > errors[std::size_t(next)])
                next = i;
        if (errors[std::size_t(next)] <= 0)
            break;
        Box& box = boxes[std::size_t(next)];
        Box& other = boxes[std::size_t(count)];
        if (!splitBox(m, box, other)) {
            errors[std::size_t(next)] = 0;
            continue;
        }
        const auto cellsIn = [](const Box& b) {
            return (b.hi[0] - b.lo[0]) * (b.hi[1] - b.lo[1]) * (b.hi[2] - b.lo[2]);
        };
        errors[std::size_t(next)] = cellsIn(box) > 1 ? variance(volume(m, box)) : 0;
        errors[std::size_t(count)] = cellsIn(other) > 1 ? variance(volume(m, other)) : 0;
        ++count;
    }

    w.boxOfCell.assign(std::size_t(1) << 15, 0);
    for (int i = 0; i < count; ++i) {
        const Box& b = boxes[std::size_t(i)];
        const Moment v = volume(m, b);
        centres[3 * i] = float(v.red / v.weight);
        centres[3 * i + 1] = float(v.green / v.weight);
        centres[3 * i + 2] = float(v.blue / v.weight);
        for (int r = b.lo[0]; r < b.hi[0]; ++r)
            for (int g = b.lo[1]; g < b.hi[1]; ++g)
                std::memset(&w.boxOfCell[std::size_t(r << 10 | g << 5 | b.lo[2])], i,
                            std::size_t(b.hi[2] - b.lo[2]));
    }
    return count;
}

// Rounds of k-means from Wu's boxes, then a few swaps out of the local optimum they
// settle in: the colours that do least (two close ones merged) move to the clusters that
// cost most. A swap is kept only when the rounds after it lower the error.
void TWuQuantizer::refine(float* centres, int& count)
{
    Workspace& w = *work_;
    const std::size_t n = w.points.size();
    w.assignment.resize(n);
    w.errors.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        w.assignment[i] = w.boxOfCell[w.pointCell[i]];

    double error = runRounds(centres, count, kMaxRounds);
    for (int attempt = 0; attempt < kSwapAttempts && count == maxColours_; ++attempt) {
        std::array<float, 3 * 256> kept;
        std::copy(centres, centres + 3 * count, kept.begin());
        w.keptAssignment = w.assignment;
        if (!swapColours(centres, count))
            break;
        const double swapped = runRounds(centres, count, kSwapRounds);
        if (!(swapped < error * (1 - kSettled))) {
            std::copy(kept.begin(), kept.begin() + 3 * count, centres);
            w.assignment.swap(w.keptAssignment);
            break;
        }
        error = swapped;
    }
}

// k-means until the error settles; returns the last round's error.
double TWuQuantizer::runRounds(float* centres, int& count, int maxRounds)
{
    Workspace& w = *work_;
    double lastError = -1;
    for (int round = 0; round < maxRounds; ++round) {
        ++rounds_;
        w.neighbours.build(centres, count);
        ColourSums sums{};
        const RoundResult r = assignPoints(centres, count, sums);
        const int empty = moveCentres(centres, count, sums);
        const int wanted = empty + (maxColours_ - count);
        const int placed = wanted > 0 ? restartColours(centres, count, sums, wanted) : 0;
        const bool settled =
            r.changes == 0 || (lastError >= 0 && lastError - r.error <= kSettled * lastError);
        lastError = r.error;
        if (placed == 0 && settled)
            break;
    }
    return lastError;
}

// Merges the pairs of colours whose merging costs least and puts each freed colour on
// the costliest point of a cluster that costs most. Returns whether any moved.
bool TWuQuantizer::swapColours(float* centres, int count)
{
    Workspace& w = *work_;
    std::array<double, 256> weight{}, cost{};
    std::array<float, 256> worstError{};
    std::array<std::uint32_t, 256> worstPoint{};
    for (std::size_t i = 0; i < w.points.size(); ++i) {
        const int c = w.assignment[i];
        weight[std::size_t(c)] += w.points[i].weight;
        cost[std::size_t(c)] += double(w.errors[i]);
        if (w.errors[i] > worstError[std::size_t(c)]) {
            worstError[std::size_t(c)] = w.errors[i];
            worstPoint[std::size_t(c)] = std::uint32_t(i);
        }
    }
    w.neighbours.build(centres, count);
    struct Merge {
        double cost;
        int from, into;
    };
    std::array<Merge, 256> merges;
    for (int c = 0; c < count; ++c) {
        // Its nearest other colour ("itself among the first": ties at distance 0 too).
        int j = c;
        for (int k = 0; k < w.neighbours.kept() && j == c; ++k)
            j = w.neighbours.order(c)[k];
        const double a = weight[std::size_t(c)], b = weight[std::size_t(j)];
        const Point pc{centres[3 * c], centres[3 * c + 1], centres[3 * c + 2], 0};
        merges[std::size_t(c)] = {
            a + b > 0 ? a * b / (a + b) * double(squaredDistance(pc, centres + 3 * j)) : 0, c, j};
    }
    std::sort(merges.begin(), merges.begin() + count, [](const Merge& x, const Merge& y) {
        return x.cost != y.cost ? x.cost < y.cost : x.from < y.from;
    });
    std::array<int, 256> byCost;
    for (int c = 0; c < count; ++c)
        byCost[std::size_t(c)] = c;
    std::sort(byCost.begin(), byCost.begin() + count, [&](int x, int y) {
        return cost[std::size_t(x)] != cost[std::size_t(y)] ? cost[std::size_t(x)] > cost[std::size_t(y)]
                                                            : x < y;
    });

    std::array<bool, 256> touched{};
    int moved = 0;
    int split = 0;
    for (int m = 0; m < count && moved < kSwapsPerAttempt; ++m) {
        const Merge& merge = merges[std::size_t(m)];
        const double mergeCost = merge.cost;
        const int from = merge.from, into = merge.into;
        if (from == into || touched[std::size_t(from)] || touched[std::size_t(into)])
            continue;
        // The cluster to split: the costliest one not merged, whose worst point is off its colour.
        const auto unfit = [&](int c) {
            return c == from || c == into || touched[std::size_t(c)] || worstError[std::size_t(c)] <= 0;
        };
        while (split < count && unfit(byCost[std::size_t(split)]))
            ++split;
        if (split == count)
            break;
        const int target = byCost[std::size_t(split++)];
        if (cost[std::size_t(target)] <= mergeCost)
            break; // nothing gained past here
        const double a = weight[std::size_t(from)], b = weight[std::size_t(into)];
        for (int k = 0; k < 3; ++k)
            centres[3 * into + k] = float((a * centres[3 * from + k] + b * centres[3 * into + k]) / (a + b));
        const Point& p = w.points[worstPoint[std::size_t(target)]];
        centres[3 * from] = p.red;
        centres[3 * from + 1] = p.green;
        centres[3 * from + 2] = p.blue;
        w.assignment[worstPoint[std::size_t(target)]] = std::uint8_t(from);
        touched[std::size_t(from)] = touched[std::size_t(into)] = touched[std::size_t(target)] = true;
        ++moved;
    }
    return moved > 0;
}

// Moves every point to its nearest colour and sums the points of each colour.
TWuQuantizer::RoundResult TWuQuantizer::assignPoints(const float* centres, int count, ColourSums& sums)
{
    Workspace& w = *work_;
    RoundResult result;
    for (std::size_t i = 0; i < w.points.size(); ++i) {
        const Point& p = w.points[i];
        float distance = 0;
        const int best = nearestCentre(i, centres, count, distance);
        if (best != w.assignment[i]) {
            w.assignment[i] = std::uint8_t(best);
            ++result.changes;
        }
        double* s = &sums[std::size_t(4 * best)];
        s[0] += double(p.weight) * p.red;
        s[1] += double(p.weight) * p.green;
        s[2] += double(p.weight) * p.blue;
        s[3] += p.weight;
        w.errors[i] = p.weight * distance;
        result.error += double(w.errors[i]);
    }
    return result;
}

// The colour nearest to a point, starting from the one it has: only that colour's
// neighbours closer than twice the point's distance can be nearer.
int TWuQuantizer::nearestCentre(std::size_t point, const float* centres, int count, float& distance) const
{
    const Workspace& w = *work_;
    const Point& p = w.points[point];
    const int a = w.assignment[point];
    const float near = squaredDistance(p, centres + 3 * a);
    const float limit = 4 * near;
    const std::uint8_t* order = w.neighbours.order(a);
    const float* apart = w.neighbours.distances(a);
    int best = a;
    float bestDistance = near;
    const int kept = w.neighbours.kept();
    int k = 0;
    for (; k < kept && apart[k] < limit; ++k) {
        const int j = order[k];
        const float d = squaredDistance(p, centres + 3 * j);
        if (d < bestDistance) {
            bestDistance = d;
            best = j;
        }
    }
    if (k == kept && kept < count) {
        // Past the listed neighbours: every colour may be nearer.
        for (int j = 0; j < count; ++j) {
            const float d = squaredDistance(p, centres + 3 * j);
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
    }
    distance = bestDistance;
    return best;
}

// Moves each colour to the weighted mean of its points; returns how many have none.
int TWuQuantizer::moveCentres(float* centres, int count, const ColourSums& sums) const
{
    int empty = 0;
    for (int c = 0; c < count; ++c) {
        const double* s = &sums[std::size_t(4 * c)];
        if (s[3] > 0) {
            centres[3 * c] = float(s[0] / s[3]);
            centres[3 * c + 1] = float(s[1] / s[3]);
            centres[3 * c + 2] = float(s[2] / s[3]);
        } else {
            ++empty;
        }
    }
    return empty;
}

// Restarts up to `wanted` colours (the empty ones first, then new ones below
// maxColours) at the costliest points; returns how many were placed.
int TWuQuantizer::restartColours(float* centres, int& count, const ColourSums& sums, int wanted)
{
    Workspace& w = *work_;
    w.worst.clear();
    for (std::size_t i = 0; i < w.points.size(); ++i)
        if (w.errors[i] > 0)
            w.worst.push_back(std::uint32_t(i));
    const std::size_t take = std::min<std::size_t>(std::size_t(wanted), w.worst.size());
    const auto costlier = [&](std::uint32_t x, std::uint32_t y) {
        return w.errors[x] != w.errors[y] ? w.errors[x] > w.errors[y] : x < y;
    };
    std::partial_sort(w.worst.begin(), w.worst.begin() + std::ptrdiff_t(take), w.worst.end(), costlier);
    int placed = 0;
    int c = 0;
    for (std::size_t k = 0; k < take; ++k) {
        while (c < count && sums[std::size_t(4 * c + 3)] > 0)
            ++c;
        const std::uint32_t i = w.worst[k];
        const int slot = c < count ? c++ : count++;
        const Point& p = w.points[i];
        centres[3 * slot] = p.red;
        centres[3 * slot + 1] = p.green;
        centres[3 * slot + 2] = p.blue;
        w.assignment[i] = std::uint8_t(slot);
        ++placed;
    }
    return placed;
}

} // namespace gif
