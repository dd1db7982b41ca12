// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/HotKey.h"
#include "platform/MessageBox.h"
#include "platform/Pause.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScreenStream.h"
#include "platform/SettingsFiles.h"
#include "platform/SoundPlayer.h"
#include "platform/SpecialFolders.h"
#include "platform/WindowQueries.h"

#include <memory>

namespace platform {

// Every desktop service the program uses, built once at start-up (PlatformLoader.h) and
// handed to the windows and the capture. A member is never null: a new object holds the
// null services, and a setter given nullptr puts the null service back. Special folders
// and settings files need only the file system, so their one implementation serves every
// set. Tests replace any member with a fake.
class PlatformServices {
public:
    PlatformServices();
    ~PlatformServices();
    PlatformServices(PlatformServices&&);
    PlatformServices& operator=(PlatformServices&&) noexcept;
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    HotKey& hotKey() const noexcept { return *hotKey_; }
    HotKey& recordHotKey() const noexcept { return *recordHotKey_; } // Control+Shift+F12
    WindowQueries& windows() const noexcept { return *windows_; }
    ScreenGrabber& screen() const noexcept { return *screen_; }
    ScreenStreams& streams() const noexcept { return *streams_; } // for recordings
    MessageBoxes& messages() const noexcept { return *messages_; }
    Clipboard& clipboard() const noexcept { return *clipboard_; }
    Desktop& desktop() const noexcept { return *desktop_; }
    SoundPlayer& sound() const noexcept { return *sound_; }
    SpecialFolders& folders() const noexcept { return *folders_; }
    SettingsFiles& settingsFiles() const noexcept { return *settingsFiles_; }
    Pause& pause() const noexcept { return *pause_; }

    void setHotKey(std::unique_ptr<HotKey> service);
    void setRecordHotKey(std::unique_ptr<HotKey> service);
    void setWindows(std::unique_ptr<WindowQueries> service);
    void setScreen(std::unique_ptr<ScreenGrabber> service);
    void setStreams(std::unique_ptr<ScreenStreams> service);
    void setMessages(std::unique_ptr<MessageBoxes> service);
    void setClipboard(std::unique_ptr<Clipboard> service);
    void setDesktop(std::unique_ptr<Desktop> service);
    void setSound(std::unique_ptr<SoundPlayer> service);
    void setFolders(std::unique_ptr<SpecialFolders> service);
    void setSettingsFiles(std::unique_ptr<SettingsFiles> service);
    void setPause(std::unique_ptr<Pause> service);

private:
    std::unique_ptr<HotKey> hotKey_;
    std::unique_ptr<HotKey> recordHotKey_;
    std::unique_ptr<WindowQueries> windows_;
    std::unique_ptr<ScreenGrabber> screen_;
    std::unique_ptr<ScreenStreams> streams_;
    std::unique_ptr<MessageBoxes> messages_;
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<SoundPlayer> sound_;
    std::unique_ptr<SpecialFolders> folders_;
    std::unique_ptr<SettingsFiles> settingsFiles_;
    std::unique_ptr<Pause> pause_;
};

} // namespace platform
