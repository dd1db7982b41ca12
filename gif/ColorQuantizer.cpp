// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColorQuantizer.h"

#include "gif/DIB.h"

namespace gif {

namespace {

// Reduces the colours of an image to a limited number by growing an octree of colour sums and
// folding it whenever it has too many leaves. Pixels come in singly or by rows, each walks down to
// a leaf and adds to its sums, and readColourTable finally averages each leaf into a table entry.
// Nodes live in one vector and refer to each other by index, with freed slots reused. A generation
// counter per slot lets the row path keep a cache of colour to leaf and notice when a cached leaf
// has gone.
constexpr std::size_t leafCacheSize = 8192; // a power of two

// Takes one bit of each channel, the top bit at level 0, and packs them as red, green, blue. For
// (200, 100, 50) level 0 gives 4 (bits 1, 0, 0) and level 1 gives 6 (bits 1, 1, 0).
inline int childIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue, int level)
{
    const int shift = 7 - level;
    return (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
}

inline std::size_t cacheSlot(std::uint32_t colour)
{
    // The product wraps at 32 bits and the shift keeps its top 13 bits, which is exactly the range
    // of 8192 slots. A larger cache needs a smaller shift, or the added slots stay unused.
    return ((colour * 2654435761u) >> 19) & (leafCacheSize - 1);
}

} // namespace

// The depth is held to 1 to 8 because childIndex shifts by 7 - level: the deepest inner level is
// then 7, with shift 0. For 256 colours at depth 8 the reserve is 258 * 9 = 2322 nodes.
TColorQuantizer::TColorQuantizer(int maxColours, int colourDepth)
    : maxColours_(maxColours < 1 ? 1 : maxColours),
      colourDepth_(colourDepth < 1 ? 1 : (colourDepth > 8 ? 8 : colourDepth))
{
    // Leaves never exceed maxColours + 1, with at most colourDepth inner nodes above each.
    nodes_.reserve(std::size_t(maxColours_ + 2) * std::size_t(colourDepth_ + 1));
}

// Returns an index, not a reference, since growing nodes_ can move every node. The caller has to
// link the new node to its parent.
std::int32_t TColorQuantizer::newNode(int level)
{
    std::int32_t n;
    if (!freeNodes_.empty()) {
        n = freeNodes_.back();
        freeNodes_.pop_back();
        // The node is cleared but its generation is not, so cache entries made for the slot's
        // former leaf stay void.
        nodes_[std::size_t(n)] = TOctreeNode{};
    } else {
        n = std::int32_t(nodes_.size());
        nodes_.emplace_back();
        generation_.push_back(0);
    }
    TOctreeNode& node = nodes_[std::size_t(n)];
    node.leafFlag = level == colourDepth_;
    if (node.leafFlag) {
        ++numLeaves_;
    } else {
        // Inner nodes are pushed at the head of their level's list, so the newest one of a level
        // is folded first.
        node.nextReducible = reducibleByLevel_[std::size_t(level)];
        reducibleByLevel_[std::size_t(level)] = n;
    }
    return n;
}

// Releases a node after its children. It leaves numLeaves_ and the reducible lists alone, so the
// caller must correct the leaf count and pass no node that is still on such a list.
void TColorQuantizer::freeNode(std::int32_t n)
{
    TOctreeNode& node = nodes_[std::size_t(n)];
    for (int i = 7; i >= 0; --i) {
        if (node.children[std::size_t(i)] >= 0) {
            freeNode(node.children[std::size_t(i)]);
            node.children[std::size_t(i)] = -1;
        }
    }
    ++generation_[std::size_t(n)];
    freeNodes_.push_back(n);
}

[[gnu::always_inline]] inline void TColorQuantizer::addToLeaf(std::int32_t leaf, std::uint32_t colour,
                                                              std::int64_t count)
{
    TOctreeNode& node = nodes_[std::size_t(leaf)];
    node.pixelTotal += count;
    node.sumRed += std::int64_t((colour >> 16) & 0xFF) * count;
    node.sumGreen += std::int64_t((colour >> 8) & 0xFF) * count;
    node.sumBlue += std::int64_t(colour & 0xFF) * count;
}

// Walks down, making missing nodes, until it meets a leaf, either at full depth or at a node
// folded earlier. It can leave one leaf more than maxColours_, which the callers fold away.
std::int32_t TColorQuantizer::insertColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (treeRoot_ < 0)
        treeRoot_ = newNode(0);
    std::int32_t n = treeRoot_;
    for (int level = 0;; ++level) {
        if (nodes_[std::size_t(n)].leafFlag) {
            addToLeaf(n, (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue, 1);
            return n;
        }
        const int index = childIndex(red, green, blue, level);
        std::int32_t child = nodes_[std::size_t(n)].children[std::size_t(index)];
        if (child < 0) {
            child = newNode(level + 1); // may move nodes_: index again afterwards
            nodes_[std::size_t(n)].children[std::size_t(index)] = child;
        }
        n = child;
    }
}

std::int32_t TColorQuantizer::findLeaf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
{
    std::int32_t n = treeRoot_;
    for (int level = 0; n >= 0; ++level) {
        const TOctreeNode& node = nodes_[std::size_t(n)];
        if (node.leafFlag)
            return n;
        n = node.children[std::size_t(childIndex(red, green, blue, level))];
    }
    return -1;
}

void TColorQuantizer::foldOnce()
{
    // Starts from the deepest level that has an inner node. No inner node exists below it, so all
    // children of the chosen node are leaves and freeing them leaves no stale index in the lists.
    int level = colourDepth_ - 1;
    while (level > 0 && reducibleByLevel_[std::size_t(level)] < 0)
        --level;
    const std::int32_t n = reducibleByLevel_[std::size_t(level)];
    if (n < 0)
        return;
    reducibleByLevel_[std::size_t(level)] = nodes_[std::size_t(n)].nextReducible;
    std::int64_t total = 0, red = 0, green = 0, blue = 0;
    int children = 0;
    for (int i = 0; i < 8; ++i) {
        const std::int32_t child = nodes_[std::size_t(n)].children[std::size_t(i)];
        if (child < 0)
            continue;
        const TOctreeNode& c = nodes_[std::size_t(child)];
        total += c.pixelTotal;
        red += c.sumRed;
        green += c.sumGreen;
        blue += c.sumBlue;
        freeNode(child);
        nodes_[std::size_t(n)].children[std::size_t(i)] = -1;
        ++children;
    }
    TOctreeNode& node = nodes_[std::size_t(n)];
    node.pixelTotal += total;
    node.leafFlag = true;
    node.sumRed = red;
    node.sumGreen = green;
    node.sumBlue = blue;
    // The children go and the node itself becomes a leaf: three children lower the count by 2, a
    // single child by 0.
    numLeaves_ -= children - 1;
}

void TColorQuantizer::feedPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    insertColour(red, green, blue);
    // Folding a node with one child removes no leaf, so one fold may not be enough. The loop ends
    // because more than maxColours_ (at least 1) leaves means the root is still an inner node that
    // can be folded.
    while (numLeaves_ > maxColours_)
        foldOnce();
}

// Shortcuts that keep the tree exactly as feedPixel would build it:
// - a colour whose leaf still exists reaches that same leaf again (a leaf never gets
//   children, and no ancestor of a live leaf can be folded before the leaf itself),
//   so only its count and sums change, no node is made and nothing is folded;
// - a run of equal pixels adds its whole count at once after the first pixel.
// A leaf that was freed by folding has a new generation, which voids cache entries.
void TColorQuantizer::feedRow(const std::uint8_t* bgr, int width)
{
    if (leafCache_.empty())
        leafCache_.resize(leafCacheSize);
    int x = 0;
    while (x < width) {
        const std::uint8_t* p = bgr + 3 * x;
        const std::uint8_t blue = p[0], green = p[1], red = p[2];
        int run = 1;
        while (x + run < width && p[3 * run] == blue && p[3 * run + 1] == green && p[3 * run + 2] == red)
            ++run;
        const std::uint32_t colour = (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
        LeafCacheEntry& entry = leafCache_[cacheSlot(colour)];
        std::int32_t leaf;
        if (entry.colour == colour && generation_[std::size_t(entry.node)] == entry.generation) {
            leaf = entry.node;
            addToLeaf(leaf, colour, run);
        } else {
            leaf = insertColour(red, green, blue);
            entry.colour = colour;
            entry.node = leaf;
            entry.generation = generation_[std::size_t(leaf)];
            if (numLeaves_ > maxColours_) {
                while (numLeaves_ > maxColours_)
                    foldOnce();
                // The new leaf itself may have been folded into an ancestor. The colour's path
                // then ends at that ancestor, so findLeaf finds it, and the cache entry must point
                // there.
                if (generation_[std::size_t(leaf)] != entry.generation) {
                    leaf = findLeaf(red, green, blue);
                    entry.node = leaf;
                    entry.generation = generation_[std::size_t(leaf)];
                }
            }
            // insertColour has already counted the first pixel, so a run of 5 adds 4 here. This
            // has to follow the folding, or the rest of the run could go to a freed node.
            if (run > 1)
                addToLeaf(leaf, colour, run - 1);
        }
        x += run;
    }
}

// Adds to whatever the tree already holds, so several images can share one table. Rows must be
// packed blue, green, red, as feedRow steps 3 bytes per pixel. The result is true in every case.
bool TColorQuantizer::feedImage(TDIBReader& reader)
{
    const int width = reader.bitmap().width();
    const int height = reader.bitmap().height();
    for (int y = 0; y < height; ++y)
        feedRow(reader.rowPointer(y), width);
    return true;
}

// Visits leaves depth first, children 0 to 7, and writes blue, green, red, 0 for each. Averages
// round down: reds 10 and 13 give 23 / 2 = 11. Past tableEntries leaves are still counted but not
// written.
void TColorQuantizer::readSubtree(std::int32_t n, std::uint8_t* table, int tableEntries, int& count) const
{
    const TOctreeNode& node = nodes_[std::size_t(n)];
    if (node.leafFlag) {
        if (count < tableEntries) {
            std::uint8_t* e = table + 4 * count;
            if (node.pixelTotal > 0) {
                e[0] = std::uint8_t(node.sumBlue / node.pixelTotal);
                e[1] = std::uint8_t(node.sumGreen / node.pixelTotal);
                e[2] = std::uint8_t(node.sumRed / node.pixelTotal);
            } else {
                e[0] = e[1] = e[2] = 0;
            }
            e[3] = 0;
        }
        ++count;
        return;
    }
    for (int i = 0; i < 8; ++i)
        if (node.children[std::size_t(i)] >= 0)
            readSubtree(node.children[std::size_t(i)], table, tableEntries, count);
}

int TColorQuantizer::readColourTable(std::uint8_t* table, int tableEntries) const
{
    int count = 0;
    if (treeRoot_ >= 0)
        readSubtree(treeRoot_, table, tableEntries, count);
    // The count may have run past the table, so it is cut to the entries really written; an empty
    // tree gives 0.
    return count < tableEntries ? count : tableEntries;
}

} // namespace gif
