// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColorQuantizer.h"
#include "gif/DIB.h"
#include "tests/gif/ScreenLikeImage.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace gif;

namespace {

struct Colour {
    std::uint8_t r, g, b;
};

// The table as (red, green, blue) triples, entries from 0 to count - 1.
std::vector<std::array<int, 3>> tableOf(const TColorQuantizer& q)
{
    std::uint8_t table[256 * 4];
    // The filler makes untouched entries recognisable. Each written entry is four bytes, blue,
    // green, red and a zero, and the loop below turns them into red-first triples.
    std::fill(std::begin(table), std::end(table), 0xAB);
    const int n = q.readColourTable(table, 256);
    std::vector<std::array<int, 3>> out;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(table[4 * i + 3], 0);
        out.push_back({table[4 * i + 2], table[4 * i + 1], table[4 * i]});
    }
    // With all 256 entries in use there is no entry after the last, and table[4 * n] would lie
    // past the end of the array.
    if (n < 256) {
        EXPECT_EQ(table[4 * n], 0xAB) << "entries after the leaves stay as they were";
    }
    return out;
}

// The reference path: one call per pixel, against which the row and image feeders are compared.
void feedPlain(TColorQuantizer& q, const std::vector<Colour>& pixels)
{
    for (const Colour& c : pixels)
        q.feedPixel(c.r, c.g, c.b);
}

// Packs the pixels into blue, green, red rows without padding. The pixel count must be a multiple
// of width, because the inner loop always reads a full row.
void feedRows(TColorQuantizer& q, const std::vector<Colour>& pixels, int width)
{
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (std::size_t start = 0; start < pixels.size(); start += std::size_t(width)) {
        for (int x = 0; x < width; ++x) {
            const Colour& c = pixels[start + std::size_t(x)];
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
        q.feedRow(row.data(), width);
    }
}

} // namespace

TEST(OctreeQuantizerTest, SingleColourImageGivesOneLeaf)
{
    graphics::Bitmap bmp(37, 11, graphics::PixelFormat::Bits32);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            std::uint8_t* p = bmp.scanLine(y) + 4 * x;
            p[0] = 30;
            p[1] = 20;
            p[2] = 10;
        }
    TDIBReader reader(bmp, graphics::PixelFormat::Bits24);
    TColorQuantizer q(236, 8);
    EXPECT_TRUE(q.feedImage(reader));
    EXPECT_EQ(q.numLeaves(), 1);
    // Room for two entries, prefilled with ones: the single leaf fills the first, and the second
    // must keep its ones.
    std::uint8_t table[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(q.readColourTable(table, 2), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(table, table + 8),
              (std::vector<std::uint8_t>{30, 20, 10, 0, 1, 1, 1, 1}));
}

TEST(OctreeQuantizerTest, FewColoursComeOutInInterleavedBitOrder)
{
    TColorQuantizer q(8, 8);
    // Six pixels but four distinct colours, so repeats add no leaf and the limit of 8 forces no
    // folding. The order follows the top bits, with red weighing most, then green, then blue: (9,
    // 9, 9) has none set and comes first, pure red last.
    feedPlain(q, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 0}, {9, 9, 9}, {255, 0, 0}});
    EXPECT_EQ(q.numLeaves(), 4);
    EXPECT_EQ(tableOf(q),
              (std::vector<std::array<int, 3>>{{9, 9, 9}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}));

    TColorQuantizer empty(4, 8);
    // A null table is accepted here because no entries are asked for.
    EXPECT_EQ(empty.readColourTable(nullptr, 0), 0);
    EXPECT_TRUE(tableOf(empty).empty());
}

TEST(OctreeQuantizerTest, BlackAndWhiteFoldIntoTheRootWithTruncatedAverage)
{
    // The two colours differ in their very first bit and share no node below the root, so a limit
    // of one leaf folds everything up to it. The mean is 255 / 2 = 127 in each channel.
    TColorQuantizer q(1, 8);
    feedPlain(q, {{0, 0, 0}, {255, 255, 255}});
    EXPECT_EQ(q.numLeaves(), 1);
    EXPECT_EQ(q.nodeCount(), 1); // only the root is left, as a leaf
    EXPECT_EQ(tableOf(q), (std::vector<std::array<int, 3>>{{127, 127, 127}}));
}

TEST(OctreeQuantizerTest, NewestDeepestNodeIsFoldedFirst)
{
    TColorQuantizer q(2, 8);
    // The first two colours differ in the last bit alone and share a level-7 node; (0, 0, 3) has
    // its own. Folding that newer node replaces one leaf by another and leaves three, so the older
    // node is folded as well. Its blue mean is (0 + 1) / 2 = 0.
    feedPlain(q, {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}});
    EXPECT_EQ(q.numLeaves(), 2);
    EXPECT_EQ(tableOf(q), (std::vector<std::array<int, 3>>{{0, 0, 0}, {0, 0, 3}}));
    // Later pixels join the folded leaves: (0, 0, 2) the leaf of (0, 0, 3), made by
    // folding its level-7 node, and (0, 0, 1) that of the first two pixels.
    q.feedPixel(0, 0, 2);
    q.feedPixel(0, 0, 1);
    q.feedPixel(0, 0, 1);
    EXPECT_EQ(q.numLeaves(), 2);
    EXPECT_EQ(tableOf(q), (std::vector<std::array<int, 3>>{{0, 0, 0}, {0, 0, 2}})); // 3 / 4 and 5 / 2
}

// The row feeder (leaf cache, runs) builds exactly the tree the plain pixel feeder builds.
TEST(OctreeQuantizerTest, RowShortcutsGiveTheSameTreeAsPlainFeeding)
{
    // A fixed seed keeps the pixels the same on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int maxColours : {1, 2, 7, 16, 236, 256}) {
        for (int kind = 0; kind < 3; ++kind) {
            const int width = 97, height = 61;
            std::vector<Colour> pixels;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    Colour c{};
                    if (kind == 0) { // few colours, long runs
                        // At most five colours, in runs of 13 pixels along a row, so limits of 7
                        // and more need no folding while 1 and 2 do.
                        const int v = (x / 13 + y / 7) % 5;
                        c = {std::uint8_t(v * 50), std::uint8_t(255 - v * 40), std::uint8_t(v * 3)};
                    } else if (kind == 1) { // noisy photo-like area with repeats
                        const std::uint32_t r = static_cast<std::uint32_t>(random());
                        c = {std::uint8_t(x * 2 + (r & 7)), std::uint8_t(y * 4 + ((r >> 3) & 3)),
                             std::uint8_t((r >> 8) & 0xF0)};
                        // About a third of the pixels copy the one before. At x = 0 that is the
                        // last pixel of the previous row, so runs also continue across row ends.
                        if (r % 3 == 0 && !pixels.empty())
                            c = pixels.back();
                    } else { // everything random
                        const std::uint32_t r = static_cast<std::uint32_t>(random());
                        c = {std::uint8_t(r), std::uint8_t(r >> 8), std::uint8_t(r >> 16)};
                    }
                    pixels.push_back(c);
                }
            TColorQuantizer plain(maxColours, 8), rows(maxColours, 8);
            feedPlain(plain, pixels);
            feedRows(rows, pixels, width);
            SCOPED_TRACE(testing::Message() << "max " << maxColours << " kind " << kind);
            EXPECT_EQ(plain.numLeaves(), rows.numLeaves());
            // Equal colour tables could still hide a different inner structure, so the node counts
            // are compared too.
            EXPECT_EQ(plain.nodeCount(), rows.nodeCount());
            EXPECT_EQ(tableOf(plain), tableOf(rows));
            EXPECT_LE(plain.numLeaves(), maxColours);
        }
    }
}

TEST(OctreeQuantizerTest, ShallowTreesMergeColoursSharingTheirTopBits)
{
    TColorQuantizer q(256, 1); // level 1 nodes are leaves: one per top bit pattern
    // The first two pixels have no top bit set and average to 127 / 2 = 63. The other two have it
    // in red alone and give (383 / 2, 10 / 2, 20 / 2), truncated to (191, 5, 10).
    feedPlain(q, {{0, 0, 0}, {127, 127, 127}, {128, 0, 0}, {255, 10, 20}});
    EXPECT_EQ(tableOf(q), (std::vector<std::array<int, 3>>{{63, 63, 63}, {191, 5, 10}}));
}

// A whole desktop-like capture through the reader, against plain pixel feeding.
TEST(OctreeQuantizerTest, FeedImageMatchesPlainFeedingOnAScreenCapture)
{
    graphics::Bitmap screen;
    testsupport::paintScreenLikeImage(screen, 640, 360, 11);
    TDIBReader reader(screen, graphics::PixelFormat::Bits24);
    TColorQuantizer fast(236, 8), plain(236, 8);
    fast.feedImage(reader);
    // Rows are fed from 0 downwards and pixels from left to right, since folding depends on which
    // nodes are newest and another order could give a different tree.
    for (int y = 0; y < screen.height(); ++y) {
        const std::uint8_t* row = reader.rowPointer(y);
        // The reader's 24-bit rows hold blue first, so red is at offset 2.
        for (int x = 0; x < screen.width(); ++x)
            plain.feedPixel(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    EXPECT_EQ(fast.numLeaves(), plain.numLeaves());
    EXPECT_GT(fast.numLeaves(), 200); // folding took place
    EXPECT_EQ(fast.nodeCount(), plain.nodeCount());
    EXPECT_EQ(tableOf(fast), tableOf(plain));
}
