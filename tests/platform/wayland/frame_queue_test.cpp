// SPDX-License-Identifier: GPL-3.0-or-later
// The frames a stream sent and the recorder has not taken yet: oldest first with their
// own moments, none lost while there is room, the oldest giving way when there is none,
// frames too close to show apart merged, and memory taken once within its budget.

#include "platform/wayland/FrameQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 4;

// A frame whose pixels all hold its number, with a row padding the stream may have.
std::vector<std::uint8_t> frameOf(std::uint8_t number, std::size_t stride = kWidth * 4 + 8)
{
    return std::vector<std::uint8_t>(stride * kHeight, number);
}

void push(FrameQueue& queue, std::uint8_t number, std::int64_t shownAtMs)
{
    const auto pixels = frameOf(number);
    queue.push(pixels.data(), kWidth, kHeight, kWidth * 4 + 8, shownAtMs);
}

// The numbers and moments of the frames taken, oldest first.
std::vector<std::pair<int, std::int64_t>> takeAll(FrameQueue& queue)
{
    std::vector<std::pair<int, std::int64_t>> taken;
    graphics::Bitmap frame;
    std::int64_t shown = 0;
    while (queue.take(frame, shown)) {
        EXPECT_EQ(frame.width(), kWidth);
        EXPECT_EQ(frame.height(), kHeight);
        EXPECT_EQ(frame.deviceDepth(), 32);
        const std::uint8_t number = frame.scanLine(kHeight - 1)[kWidth * 4 - 1];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                EXPECT_EQ(frame.scanLine(y)[x], number) << "a whole frame, padding left out";
        taken.emplace_back(number, shown);
    }
    return taken;
}

using Taken = std::vector<std::pair<int, std::int64_t>>;

} // namespace

TEST(FrameQueue, FramesWaitOldestFirstWithTheirMomentsAndTheFullQueueDropsTheOldest)
{
    FrameQueue queue(nullptr, 3);
    graphics::Bitmap frame;
    std::int64_t shown = 0;
    EXPECT_FALSE(queue.take(frame, shown)) << "nothing sent yet";
    push(queue, 1, 1000);
    push(queue, 2, 1033);
    EXPECT_EQ(takeAll(queue), (Taken{{1, 1000}, {2, 1033}}));

    for (std::uint8_t n = 3; n <= 7; ++n)
        push(queue, n, 1000 + 33 * n);
    EXPECT_EQ(queue.waiting(), 3u);
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(takeAll(queue), (Taken{{5, 1165}, {6, 1198}, {7, 1231}}));
}

TEST(FrameQueue, AFrameTooCloseToTheOneWaitingTakesItsPlace)
{
    FrameQueue queue(nullptr);
    push(queue, 1, 1000);
    push(queue, 2, 1004); // both within one GIF time unit: only the newer can show
    push(queue, 3, 1020);
    EXPECT_EQ(queue.dropped(), 0u);
    EXPECT_EQ(takeAll(queue), (Taken{{2, 1004}, {3, 1020}}));
    // Once taken, a frame is no longer replaced: the next close one waits on its own.
    push(queue, 4, 1025);
    EXPECT_EQ(takeAll(queue), (Taken{{4, 1025}}));
}

TEST(FrameQueue, ItsBuffersFitTheBudgetButTwoAlwaysWait)
{
    const std::size_t frameBytes = kWidth * kHeight * 4;
    struct Case {
        std::size_t maxFrames, budget, capacity;
    };
    for (const Case c : {Case{8, 5 * frameBytes, 5}, Case{8, 1, 2}, Case{4, 100 * frameBytes, 4}}) {
        FrameQueue queue(nullptr, c.maxFrames, c.budget);
        push(queue, 1, 0);
        EXPECT_EQ(queue.capacity(), c.capacity) << c.budget;
    }
}

TEST(FrameQueue, PresentationTimesOnAnotherClockGiveWayToTheArrival)
{
    EXPECT_EQ(presentedAtMs(5'020'000'000u, 5'030), 5'020) << "the desktop's moment, in milliseconds";
    EXPECT_EQ(presentedAtMs(0, 5'030), 5'030) << "none given";
    EXPECT_EQ(presentedAtMs(1'700'000'000'000'000'000u, 5'030), 5'030) << "the wall clock's";
    EXPECT_EQ(presentedAtMs(1'000'000'000u, 5'030), 5'030) << "long before it arrived";
}

TEST(FrameQueue, TheNextRecordingsQueueReusesTheLastOnesBuffers)
{
    const auto memory = std::make_shared<FrameMemory>();
    const auto buffersIn = [&memory] {
        auto buffers = memory->take();
        std::set<const std::uint8_t*> data;
        for (const auto& buffer : buffers)
            data.insert(buffer.data());
        memory->keep(std::move(buffers));
        return data;
    };
    {
        FrameQueue queue(memory, 3);
        push(queue, 1, 0);
    }
    const auto first = buffersIn();
    ASSERT_EQ(first.size(), 3u) << "given back when the recording ends";
    {
        FrameQueue queue(memory, 2);
        push(queue, 2, 0);
        EXPECT_EQ(takeAll(queue), (Taken{{2, 0}}));
        EXPECT_EQ(buffersIn().size(), 1u) << "the one this queue does not need stays";
    }
    EXPECT_EQ(buffersIn(), first) << "no buffer of its own";
}
