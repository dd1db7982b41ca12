// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace gif {

class TDIBReader;

// A node of the colour octree. Nodes live in the quantizer's pool and refer to each
// other by index (-1: none).
struct TOctreeNode {
    bool leafFlag = false;
    std::int64_t pixelTotal = 0;
    std::int64_t sumRed = 0;
    std::int64_t sumGreen = 0;
    std::int64_t sumBlue = 0;
    std::int32_t nextReducible = -1;
    std::array<std::int32_t, 8> children{-1, -1, -1, -1, -1, -1, -1, -1};
};

// Octree colour quantization: every pixel is inserted, and as soon as there are more
// than maxColours leaves the newest inner node of the deepest level that has one is
// folded into a leaf. The colours read out are the leaves' truncated averages, in
// depth-first order (children 0 to 7).
class TColorQuantizer {
public:
    TColorQuantizer(int maxColours, int colourDepth);

    // Feeds every pixel of a 24-bit reader, rows from the top, pixels left to right.
    bool feedImage(TDIBReader& reader);
    // Feeds one row of blue, green, red pixels; the same as feedPixel for each pixel
    // in turn, with shortcuts for colours whose leaf is already known.
    void feedRow(const std::uint8_t* bgr, int width);
    // One pixel the plain way: insert, then fold while there are too many leaves.
    void feedPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Writes one entry (blue, green, red, 0) per leaf from table[0] on; returns the
    // number of entries written (at most 256 are written).
    int readColourTable(std::uint8_t* table, int tableEntries) const;

    int numLeaves() const noexcept { return numLeaves_; }
    int maxColours() const noexcept { return maxColours_; }
    int colourDepth() const noexcept { return colourDepth_; }
    // The nodes in use (inner nodes and leaves), for tests.
    int nodeCount() const noexcept { return int(nodes_.size() - freeNodes_.size()); }

private:
    std::int32_t newNode(int level);
    void freeNode(std::int32_t node);
    std::int32_t insertColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    std::int32_t findLeaf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
    void addToLeaf(std::int32_t leaf, std::uint32_t colour, std::int64_t count);
    void foldOnce();
    void readSubtree(std::int32_t node, std::uint8_t* table, int tableEntries, int& count) const;

    std::vector<TOctreeNode> nodes_;
    std::vector<std::int32_t> freeNodes_;
    std::vector<std::uint32_t> generation_; // bumped when a node is freed
    std::int32_t treeRoot_ = -1;
    int numLeaves_ = 0;
    std::array<std::int32_t, 8> reducibleByLevel_{-1, -1, -1, -1, -1, -1, -1, -1};
    int maxColours_;
    int colourDepth_;

    // Colours whose leaf is known: valid while that leaf's generation is unchanged.
    struct LeafCacheEntry {
        std::uint32_t colour = 0xFFFFFFFF; // 0x00RRGGBB, or none
        std::int32_t node = -1;
        std::uint32_t generation = 0;
    };
    std::vector<LeafCacheEntry> leafCache_;
};

} // namespace gif
