// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ServiceMakers.h"
#include "platform/wayland/FrameQueue.h"
#include "platform/wayland/KWinScreenCast.h"
#include "platform/wayland/KWinScreenshotGrabber.h"
#include "platform/wayland/MutterScreenCast.h"
#include "platform/wayland/MutterScreenGrabber.h"
#include "platform/wayland/ScreencopyGrabber.h"
#include "platform/wayland/ScreencopyStream.h"

#include <QDBusConnection>

#include <vector>

namespace platform {
namespace {

// The first desktop's streams that answer: each gives null when its desktop is not this one.
class FirstScreenStreams final : public ScreenStreams {
public:
    explicit FirstScreenStreams(std::vector<std::unique_ptr<ScreenStreams>> choices)
        : choices_(std::move(choices))
    {
    }
    std::unique_ptr<ScreenStream> open(const QRect& area) override
    {
        for (const auto& choice : choices_)
            if (auto stream = choice->open(area))
                return stream;
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<ScreenStreams>> choices_;
};

} // namespace

// The compositor's own copy of the rectangle where it offers one to us, the portal's
// whole-screen picture behind it.
std::unique_ptr<ScreenGrabber> makeWaylandScreenGrabber()
{
    std::unique_ptr<ScreenGrabber> portal = makePortalScreenGrabber();
    if (qgetenv(kGrabVariable) == "portal")
        return portal;
    if (auto screencopy = makeScreencopyGrabber(portal))
        return screencopy;
    if (auto call = kwinAreaCall())
        return std::make_unique<KWinScreenshotGrabber>(std::move(call), std::move(portal));
    if (auto mutter = makeMutterScreenGrabber(portal))
        return mutter;
    return portal;
}

std::unique_ptr<ScreenStreams> makeWaylandScreenStreams()
{
    // One recording at a time: its frame buffers serve the next, whichever desktop streams.
    const auto memory = std::make_shared<FrameMemory>();
    std::vector<std::unique_ptr<ScreenStreams>> choices;
    choices.push_back(std::make_unique<MutterScreenStreams>(QDBusConnection::sessionBus(), memory));
    choices.push_back(std::make_unique<KWinScreenStreams>(memory));
    choices.push_back(std::make_unique<ScreencopyScreenStreams>(memory));
    return std::make_unique<FirstScreenStreams>(std::move(choices));
}

} // namespace platform
