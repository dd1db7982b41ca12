// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/FrameQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>

namespace platform {
namespace {

// A presentation time further from the arrival than this is on another clock.
constexpr std::int64_t kPlausibleMs = 1000;

} // namespace

std::int64_t steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t presentedAtMs(std::uint64_t presentedNs, std::int64_t arrivedMs)
{
    // The steady clock is CLOCK_MONOTONIC, the clock the compositors present by.
    static_assert(std::chrono::steady_clock::is_steady);
    if (presentedNs == 0)
        return arrivedMs;
    const auto presented = static_cast<std::int64_t>(presentedNs / 1'000'000);
    return presented > arrivedMs - kPlausibleMs && presented <= arrivedMs + kPlausibleMs ? presented
                                                                                         : arrivedMs;
}

void copyPacked(const std::uint8_t* pixels, int width, int height, graphics::Bitmap& target)
{
    if (target.width() != width || target.height() != height ||
        target.pixelFormat() != graphics::PixelFormat::Device || target.deviceDepth() != 32)
        target.reset(width, height, graphics::PixelFormat::Device, 32, false);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(target.scanLine(y), pixels + row * static_cast<std::size_t>(y), row);
}

std::vector<std::vector<std::uint8_t>> FrameMemory::take()
{
    std::lock_guard lock(mutex_);
    return std::move(buffers_);
}

void FrameMemory::keep(std::vector<std::vector<std::uint8_t>> buffers)
{
    std::lock_guard lock(mutex_);
    for (auto& buffer : buffers)
        buffers_.push_back(std::move(buffer));
}

FrameQueue::FrameQueue(std::shared_ptr<FrameMemory> memory, std::size_t maxFrames, std::size_t byteBudget)
    : memory_(std::move(memory)), maxFrames_(std::max<std::size_t>(2, maxFrames)), byteBudget_(byteBudget)
{
}

FrameQueue::~FrameQueue()
{
    if (!memory_)
        return;
    std::vector<std::vector<std::uint8_t>> buffers;
    for (Frame& f : frames_)
        buffers.push_back(std::move(f.pixels));
    memory_->keep(std::move(buffers));
}

void FrameQueue::push(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                      std::int64_t shownAtMs)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = row * static_cast<std::size_t>(height);
    if (frames_.empty()) {
        // Every buffer now, the last recording's where there are some, written once so
        // that its pages are there before frames flow.
        const std::size_t fit = std::clamp<std::size_t>(byteBudget_ / bytes, 2, maxFrames_);
        std::vector<std::vector<std::uint8_t>> kept;
        if (memory_)
            kept = memory_->take();
        // The largest first: they hold the most pages already.
        std::sort(kept.begin(), kept.end(),
                  [](const auto& a, const auto& b) { return a.capacity() > b.capacity(); });
        frames_.resize(fit);
        for (std::size_t i = 0; i < fit && i < kept.size(); ++i)
            frames_[i].pixels = std::move(kept[i]);
        for (Frame& f : frames_)
            f.pixels.resize(bytes);
        if (memory_ && kept.size() > fit) // too many for these frames: kept for larger ones
            memory_->keep(std::vector<std::vector<std::uint8_t>>(
                std::make_move_iterator(kept.begin() + long(fit)), std::make_move_iterator(kept.end())));
    }
    std::size_t at = 0;
    if (count_ > 0 &&
        shownAtMs - frames_[(head_ + count_ - 1) % frames_.size()].shownAtMs < kMinFrameSpacingMs) {
        at = (head_ + count_ - 1) % frames_.size(); // too close to show apart: the newer one stays
    } else if (count_ == frames_.size()) {
        at = head_; // the oldest gives way
        head_ = (head_ + 1) % frames_.size();
        ++dropped_;
    } else {
        at = (head_ + count_) % frames_.size();
        ++count_;
    }
    Frame& f = frames_[at];
    if (f.pixels.size() < bytes)
        f.pixels.resize(bytes); // a larger frame than the first: the recorder ends on it anyway
    f.width = width;
    f.height = height;
    f.shownAtMs = shownAtMs;
    for (int y = 0; y < height; ++y)
        std::memcpy(f.pixels.data() + row * static_cast<std::size_t>(y),
                    pixels + stride * static_cast<std::size_t>(y), row);
}

bool FrameQueue::take(graphics::Bitmap& target, std::int64_t& shownAtMs)
{
    if (count_ == 0)
        return false;
    const Frame& f = frames_[head_];
    copyPacked(f.pixels.data(), f.width, f.height, target);
    shownAtMs = f.shownAtMs;
    head_ = (head_ + 1) % frames_.size();
    --count_;
    return true;
}

} // namespace platform
