// SPDX-License-Identifier: GPL-3.0-or-later
// GIF colour tables: capacity, search order, overflow and how they are written.

#include "gif/GIFColorMap.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"

#include <gtest/gtest.h>

#include <array>

using Bytes = std::vector<std::uint8_t>;

namespace {
// Exercises a colour table through the global table of a fresh TGIFImage, which this helper
// reaches. Colours are packed with red in the low byte, and the order in which they were added
// decides their index. The tests run from capacity through lookup and overflow to the written
// bytes.
gif::TGIFColorMap& globalTable(gif::TGIFImage& image)
{
    return image.header().globalColourTable();
}
} // namespace

TEST(GifColourTable, CapacityGrowsInSteps)
{
    // Requests are rounded up to a step, so 17 takes 32, and 300 is held to the limit of 256.
    const std::pair<int, int> cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {250, 256}, {300, 256}};
    for (auto [n, capacity] : cases) {
        gif::TGIFImage image;
        globalTable(image).setColourCapacity(n);
        EXPECT_EQ(globalTable(image).entryCapacity(), capacity) << n;
    }
}

TEST(GifColourTable, SearchOrderDependsOnSorting)
{
    gif::TGIFImage image;
    auto& table = globalTable(image);
    // The same colour goes in at 3 and 7, since addColour does not look for duplicates. The search
    // direction then decides which one is found.
    for (int i = 0; i < 8; ++i)
        table.addColour(i == 3 || i == 7 ? 0x00123456 : gif::TGIFColour(i));
    EXPECT_EQ(table.indexOfColour(0x00123456), 7);
    // Setting the flag moves no entries; it makes the search return the first match instead of the
    // last.
    table.setSortedByUse(true);
    EXPECT_EQ(table.indexOfColour(0x00123456), 3);
    EXPECT_EQ(table.indexOfColour(0x00FFFFFF), -1);
    // A colour already present returns its index and adds nothing, while a new one is appended
    // behind the eight entries.
    EXPECT_EQ(table.addUniqueColour(0x00123456), 3);
    EXPECT_EQ(table.addUniqueColour(0x00ABCDEF), 8);
    EXPECT_FALSE(table.sortedByUse()); // adding a colour spoils the order
    const auto& e = table.entry(8);
    EXPECT_EQ((std::array<int, 3>{e.red, e.green, e.blue}), (std::array<int, 3>{0xEF, 0xCD, 0xAB}));
}

TEST(GifColourTable, The257thColourOverflows)
{
    gif::TGIFImage image;
    auto& table = globalTable(image);
    // These 256 colours differ only in red, so 0x010101 is new to the table and needs a slot of
    // its own.
    for (int i = 0; i < 256; ++i)
        table.addColour(gif::TGIFColour(i));
    try {
        table.addColour(0x010101);
        FAIL();
    } catch (const gif::GIFException& e) {
        EXPECT_STREQ(e.what(), "Color table overflow");
    }
    // The failed call must leave the full table as it was.
    EXPECT_EQ(table.entryCount(), 256);
}

TEST(GifColourTable, WritesEntriesThenBlackUpToAPowerOfTwo)
{
    gif::TGIFImage image;
    auto& table = globalTable(image);
    // A table without entries writes nothing at all, not even black padding.
    graphics::MemoryStream empty;
    table.writeColourTable(empty);
    EXPECT_TRUE(empty.bytes().empty());

    for (int i = 1; i <= 5; ++i)
        table.addColour(gif::TGIFColour(i) | gif::TGIFColour(i + 10) << 8 | gif::TGIFColour(i + 20) << 16);
    // Five entries need 3 bits, so eight entries, or 24 bytes, are written.
    EXPECT_EQ(table.bitsPerPixel(), 3);
    graphics::MemoryStream stream;
    table.writeColourTable(stream);
    // Filled in place: GCC 12 at -O3 takes an insert of three bytes here for an overflow.
    Bytes expected(8 * 3, 0);
    // The five colours fill bytes 0 to 14, and bytes 15 to 23 stay zero for the three black
    // entries.
    for (int i = 1; i <= 5; ++i) {
        const auto at = static_cast<std::size_t>(i - 1) * 3;
        expected[at] = std::uint8_t(i);
        expected[at + 1] = std::uint8_t(i + 10);
        expected[at + 2] = std::uint8_t(i + 20);
    }
    EXPECT_EQ(stream.bytes(), expected);
}
