// SPDX-License-Identifier: GPL-3.0-or-later
// Grouping of bytes into GIF data sub-blocks.

#include "gif/GIFWriter.h"
#include "graphics/Exceptions.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Counts up from 1 and wraps after 255, so the byte at index 255 is 0. Neighbouring bytes always
// differ, which lets a lost, doubled or swapped byte show up in a comparison.
Bytes sequence(std::size_t n)
{
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t(1));
    return b;
}

Bytes throughWriter(const std::vector<Bytes>& writes, bool singleBytes)
{
    graphics::MemoryStream target;
    {
        // The inner scope ends the writer's life before the target is read. Bytes of a last,
        // partly filled block go out on destruction, so reading earlier would miss them.
        gif::TGIFWriter writer(target);
        for (const auto& w : writes) {
            if (singleBytes)
                for (auto b : w)
                    writer.putByte(b);
            else
                EXPECT_EQ(writer.writeBytes(w.data(), w.size()), w.size());
        }
    }
    return target.bytes();
}

// Builds the expected framing independently of the writer: a length byte, then up to 255 data
// bytes. 256 bytes become 255 plus data, then 1 plus data; 510 give two full blocks with no empty
// one after them, and empty input gives no output at all.
Bytes blocks(const Bytes& data)
{
    Bytes out;
    for (std::size_t pos = 0; pos < data.size(); pos += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - pos);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + n));
    }
    return out;
}

} // namespace

TEST(GifWriter, PacksBytesIntoSubBlocks)
{
    for (std::size_t n : {0, 1, 254, 255, 256, 510, 511, 1000}) {
        const Bytes data = sequence(n);
        EXPECT_EQ(throughWriter({data}, true), blocks(data)) << n;
        EXPECT_EQ(throughWriter({data}, false), blocks(data)) << n;
    }
}

TEST(GifWriter, KeepsTheTailOfAWriteThatCrossesABlock)
{
    // 200 + 100 bytes: the second write fills the first block and leaves 45 bytes
    // behind, which must still go out when the writer is destroyed.
    const Bytes a = sequence(200), b = sequence(100);
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(throughWriter({a, b}, false), blocks(all));
}

TEST(GifWriter, FlushingAnEmptyBufferWritesNothing)
{
    graphics::MemoryStream target;
    // This writer is still alive when the target is compared, so the bytes seen there come from
    // flushBlock and not from destruction.
    gif::TGIFWriter writer(target);
    writer.flushBlock();
    writer.putByte(9);
    writer.flushBlock();
    writer.flushBlock();
    // One length byte and one data byte: the first and third flush add nothing. A zero length here
    // would read as the end of the sub-block chain in a GIF.
    EXPECT_EQ(target.bytes(), (Bytes{1, 9}));
}

TEST(GifWriter, RefusesReadAndSeek)
{
    graphics::MemoryStream target;
    gif::TGIFWriter writer(target);
    std::uint8_t byte;
    try {
        writer.read(&byte, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
    EXPECT_THROW(writer.seek(0, graphics::SeekOrigin::Begin), std::runtime_error);
}
