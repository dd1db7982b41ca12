// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/ScreencopyGrabber.h"

#include "imageio/ImageConversion.h"
#include "platform/ServiceMakers.h"
#include "platform/wayland/ScreencopyConnection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Fills a bitmap with a rectangle of the desktop, copied output by output from the compositor. The
// grab cuts the rectangle along the outputs, learns the scale from the widths of the copied
// frames, sizes the target by the finest one and places each part in it, stretched where its own
// scale is lower. The copies overwrite one another in the connection's memory, so a frame must be
// placed before the next copy. When no output meets the rectangle or a copy fails, the fallback
// grabs the whole rectangle.
constexpr std::uint32_t kBlack = 0xFF000000u;

// Positions and sizes are rounded separately, so a part can end past the target. At scale 1.5, a
// part at x 1 and 3 wide in a rectangle 4 wide gets left 2 and width 5, one column more than the
// target's 6; place clips it.
int scaled(int value, double factor)
{
    return static_cast<int>(std::lround(value * factor));
}

// Copies the frame into the target's rectangle at (left, top), size width x height,
// nearest pixel when the frame's scale differs from the target's.
void place(const ScreencopyConnection::Frame& frame, graphics::Bitmap& target, int left, int top, int width,
           int height)
{
    for (int y = 0; y < height; ++y) {
        const int targetRow = top + y;
        if (targetRow < 0 || targetRow >= target.height())
            continue;
        // A frame 1080 rows high placed 2160 high shows each source row twice: y 2159 reads row
        // 1079, or row 0 when the frame is upside down.
        int sourceRow = std::min(frame.height - 1, y * frame.height / std::max(1, height));
        if (frame.upsideDown)
            sourceRow = frame.height - 1 - sourceRow;
        const std::uint8_t* source = frame.pixels + static_cast<std::size_t>(sourceRow) * frame.stride;
        std::uint8_t* row = target.scanLine(targetRow);
        const bool straight = width == frame.width && !frame.redFirst;
        // Only the width must match for a whole-row copy, as rows are picked one by one. A row
        // that sticks out of the target goes pixel by pixel, where each column is checked.
        if (straight && left >= 0 && left + width <= target.width()) {
            std::memcpy(row + static_cast<std::size_t>(left) * 4, source,
                        static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int targetColumn = left + x;
            if (targetColumn < 0 || targetColumn >= target.width())
                continue;
            const std::uint8_t* pixel =
                source + static_cast<std::size_t>(std::min(frame.width - 1, x * frame.width / width)) * 4;
            std::uint8_t* out = row + static_cast<std::size_t>(targetColumn) * 4;
            out[0] = frame.redFirst ? pixel[2] : pixel[0];
            out[1] = pixel[1];
            out[2] = frame.redFirst ? pixel[0] : pixel[2];
            out[3] = 0xFF;
        }
    }
}

} // namespace

ScreencopyGrabber::ScreencopyGrabber(std::unique_ptr<ScreencopyConnection> connection,
                                     std::unique_ptr<ScreenGrabber> fallback)
    : connection_(std::move(connection)), fallback_(std::move(fallback))
{
}

// Defined here because the header only declares ScreencopyConnection, and its unique_ptr needs the
// complete type to delete it.
ScreencopyGrabber::~ScreencopyGrabber() = default;

void ScreencopyGrabber::grab(const QRect& rect, graphics::Bitmap& target)
{
    const int depth = deviceDepthForDisplay(displayDepth());
    if (rect.width() <= 0 || rect.height() <= 0) {
        target.reset(0, 0, graphics::PixelFormat::Device, depth, false);
        return;
    }
    struct Part {
        const ScreencopyConnection::Output* output;
        QRect area; // desktop coordinates
    };
    std::vector<Part> parts;
    for (const auto& output : connection_->outputs()) {
        const QRect area = output->logical.intersected(rect);
        if (!area.isEmpty())
            parts.push_back({output.get(), area});
    }
    if (parts.empty())
        return fallback_->grab(rect, target);

    // Copies share one piece of memory. One output (the usual case) is copied once; across
    // outputs the first round learns each one's scale, and the target takes the finest.
    ScreencopyConnection::Frame frame;
    const auto copy = [&](const Part& part) {
        return connection_->copy(*part.output, part.area.translated(-part.output->logical.topLeft()), frame);
    };
    double scale = 0;
    for (const Part& part : parts) {
        if (!copy(part))
            return fallback_->grab(rect, target);
        // A part 1920 wide that arrives as 3840 pixels gives scale 2. Beside another output at
        // scale 1, the target still takes 2 and the coarser part is doubled.
        scale = std::max(scale, static_cast<double>(frame.width) / part.area.width());
    }
    const int width = std::max(1, scaled(rect.width(), scale));
    const int height = std::max(1, scaled(rect.height(), scale));
    // Always 32 bits at first, since place writes four bytes per pixel; the display's depth is
    // applied at the end.
    target.reset(width, height, graphics::PixelFormat::Device, 32, false);
    // A single part that equals the rectangle covers every pixel, so only the other cases need the
    // black ground.
    if (parts.size() > 1 || parts.front().area != rect) {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
            std::fill(row, row + width, kBlack);
        }
    }
    for (const Part& part : parts) {
        // With one part, the frame of the first round is still in memory and is placed without a
        // second copy.
        if (parts.size() > 1 && !copy(part))
            return fallback_->grab(rect, target);
        place(frame, target, scaled(part.area.x() - rect.x(), scale), scaled(part.area.y() - rect.y(), scale),
              scaled(part.area.width(), scale), scaled(part.area.height(), scale));
    }
    if (depth != 32)
        imageio::imageToDeviceBitmap(imageio::bitmapToImage(target), depth, target);
}

std::unique_ptr<ScreenGrabber> makeScreencopyGrabber(std::unique_ptr<ScreenGrabber>& fallback)
{
    // The fallback is moved only once the connection stands, so a null return leaves the caller's
    // pointer untouched.
    auto connection = ScreencopyConnection::connect();
    if (!connection)
        return nullptr;
    return std::make_unique<ScreencopyGrabber>(std::move(connection), std::move(fallback));
}

} // namespace platform
