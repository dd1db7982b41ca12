// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PlatformServices.h"

#include <utility>

namespace platform {
namespace {

// Keeps one owned object for each desktop service and makes sure that none is ever null. The
// constructor fills every slot with a default, and each setter goes through put, which takes the
// given service or builds a new default when it gets nullptr. Replacing a service destroys the old
// one at once, so a reference taken earlier from its getter must not be used afterwards. Moves
// swap the slots between two objects, so both sides stay full.
template <typename Service, typename Null>
void put(std::unique_ptr<Service>& member, std::unique_ptr<Service> service)
{
    member = service ? std::move(service) : std::make_unique<Null>();
}

} // namespace

// Folders and settings files start with their working implementations, the rest with null
// services. The two hot keys get separate objects, so replacing one leaves the other alone.
PlatformServices::PlatformServices()
    : hotKey_(std::make_unique<NullHotKey>()), recordHotKey_(std::make_unique<NullHotKey>()),
      windows_(std::make_unique<NullWindowQueries>()), screen_(std::make_unique<NullScreenGrabber>()),
      streams_(std::make_unique<NullScreenStreams>()), messages_(std::make_unique<NullMessageBoxes>()),
      clipboard_(std::make_unique<NullClipboard>()), desktop_(std::make_unique<NullDesktop>()),
      sound_(std::make_unique<NullSoundPlayer>()), folders_(std::make_unique<XdgSpecialFolders>()),
      settingsFiles_(std::make_unique<IniSettingsFiles>()), pause_(std::make_unique<NullPause>())
{
}

PlatformServices::~PlatformServices() = default;

// A moved-from object gets the null services again, so that it keeps the promise too.
PlatformServices::PlatformServices(PlatformServices&& other) : PlatformServices()
{
    *this = std::move(other);
}

// Nothing is allocated or destroyed here: the source leaves with the services this object held,
// and they live until it dies or is given others. The move constructor relies on this too, so a
// service missing from the list of swaps would stay behind in the source after either kind of
// move.
PlatformServices& PlatformServices::operator=(PlatformServices&& other) noexcept
{
    std::swap(hotKey_, other.hotKey_);
    std::swap(recordHotKey_, other.recordHotKey_);
    std::swap(windows_, other.windows_);
    std::swap(screen_, other.screen_);
    std::swap(streams_, other.streams_);
    std::swap(messages_, other.messages_);
    std::swap(clipboard_, other.clipboard_);
    std::swap(desktop_, other.desktop_);
    std::swap(sound_, other.sound_);
    std::swap(folders_, other.folders_);
    std::swap(settingsFiles_, other.settingsFiles_);
    std::swap(pause_, other.pause_);
    return *this;
}

void PlatformServices::setHotKey(std::unique_ptr<HotKey> service)
{
    put<HotKey, NullHotKey>(hotKey_, std::move(service));
}
void PlatformServices::setRecordHotKey(std::unique_ptr<HotKey> service)
{
    put<HotKey, NullHotKey>(recordHotKey_, std::move(service));
}
void PlatformServices::setWindows(std::unique_ptr<WindowQueries> service)
{
    put<WindowQueries, NullWindowQueries>(windows_, std::move(service));
}
void PlatformServices::setScreen(std::unique_ptr<ScreenGrabber> service)
{
    put<ScreenGrabber, NullScreenGrabber>(screen_, std::move(service));
}
void PlatformServices::setStreams(std::unique_ptr<ScreenStreams> service)
{
    put<ScreenStreams, NullScreenStreams>(streams_, std::move(service));
}
void PlatformServices::setMessages(std::unique_ptr<MessageBoxes> service)
{
    put<MessageBoxes, NullMessageBoxes>(messages_, std::move(service));
}
void PlatformServices::setClipboard(std::unique_ptr<Clipboard> service)
{
    put<Clipboard, NullClipboard>(clipboard_, std::move(service));
}
void PlatformServices::setDesktop(std::unique_ptr<Desktop> service)
{
    put<Desktop, NullDesktop>(desktop_, std::move(service));
}
void PlatformServices::setSound(std::unique_ptr<SoundPlayer> service)
{
    put<SoundPlayer, NullSoundPlayer>(sound_, std::move(service));
}
// Here nullptr brings back the XDG folders, not a service that does nothing.
void PlatformServices::setFolders(std::unique_ptr<SpecialFolders> service)
{
    put<SpecialFolders, XdgSpecialFolders>(folders_, std::move(service));
}
// As with the folders, nullptr restores the working INI implementation.
void PlatformServices::setSettingsFiles(std::unique_ptr<SettingsFiles> service)
{
    put<SettingsFiles, IniSettingsFiles>(settingsFiles_, std::move(service));
}
void PlatformServices::setPause(std::unique_ptr<Pause> service)
{
    put<Pause, NullPause>(pause_, std::move(service));
}

} // namespace platform
