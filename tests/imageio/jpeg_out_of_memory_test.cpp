// SPDX-License-Identifier: GPL-3.0-or-later
// The JPG writer when memory runs out: the failure comes back as a JPEG error, libjpeg's
// own memory is released (nothing thrown through its C code), and the next picture is
// written as usual.

#include "graphics/Bitmap.h"
#include "imageio/ImageWriters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include <jerror.h>

namespace {

// While set, operator new refuses blocks of at least this many bytes: the limit of a
// machine whose memory is used up, for the writer's growing output buffer.
std::atomic<std::size_t> refuseFrom{0};

class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes) { refuseFrom = bytes; }
    ~AllocationLimit() { refuseFrom = 0; }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

graphics::Bitmap noise(int width, int height)
{
    graphics::Bitmap b;
    b.reset(width, height, graphics::PixelFormat::Bits24, 24, false);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<std::uint8_t>(state >> 24);
        }
    }
    return b;
}

} // namespace

// The replaced operators pair malloc with free; GCC, inlining them where a test is
// created and deleted, takes that for new with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    const std::size_t limit = refuseFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(JpgWriterOutOfMemory, FailsWithAJpegErrorAndReleasesLibjpeg)
{
    // Noise compresses badly: the output grows past the first 64 KiB buffer.
    const graphics::Bitmap picture = noise(600, 400);
    WriterBuffers ok;
    encodeJpg(picture, 95, ok);
    ASSERT_GT(ok.used, 65536u);

    const auto inUse = [] { return mallinfo2().uordblks; };
    std::size_t before = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt == 1)
            before = inUse(); // after the first round's one-time allocations
        WriterBuffers fresh;
        AllocationLimit limit(100000);
        try {
            encodeJpg(picture, 95, fresh);
            ADD_FAILURE() << "encoded without the memory it needs";
        } catch (const EJPEGError& e) {
            EXPECT_EQ(e.code(), JERR_OUT_OF_MEMORY);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc came through libjpeg";
        }
        EXPECT_EQ(fresh.used, 0u);
    }
    // libjpeg's pools (hundreds of KiB for this picture) were given back each time.
    EXPECT_LT(inUse(), before + 64 * 1024);

    WriterBuffers again;
    encodeJpg(picture, 95, again);
    EXPECT_EQ(again.used, ok.used);
}
