// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One fake per desktop service, shared by every test. Each records what it was asked and
// answers as the test arranges.

#include "graphics/Bitmap.h"
#include "platform/PlatformError.h"
#include "platform/PlatformServices.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// Windows of other programs, as a test arranges them.
class FakeWindowQueries final : public platform::WindowQueries {
public:
    struct Window {
        QRect rect;
        bool visible = true;
        QString title;
    };
    std::map<platform::WindowId, Window> windows;
    platform::WindowId active = platform::noWindow;
    int rectQueries = 0;
    QStringList* steps = nullptr; // records "read title" at each title read

    bool isAvailable() const override { return true; }
    platform::WindowId activeWindow() override { return active; }
    QString windowTitle(platform::WindowId w) override
    {
        if (steps)
            *steps << QStringLiteral("read title");
        const auto it = windows.find(w);
        return it == windows.end() ? QString() : it->second.title;
    }
    std::optional<QRect> outerRect(platform::WindowId w) override
    {
        ++rectQueries;
        const auto it = windows.find(w);
        if (it == windows.end())
            return std::nullopt;
        return it->second.rect;
    }
    bool isWindowVisible(platform::WindowId w) override
    {
        const auto it = windows.find(w);
        return it != windows.end() && it->second.visible;
    }
    platform::WindowId windowUnderPointer() override { return platform::noWindow; }
    bool knowsEvery = true; // false: a desktop whose own windows cannot be told
    bool knowsEveryWindow() const override { return knowsEvery; }
};

// A 32-bit screen of one colour; records each grab's rectangle.
class FakeScreen final : public platform::ScreenGrabber {
public:
    QRect screenRect{0, 0, 320, 200};
    std::uint8_t r = 200, g = 30, b = 40;
    QList<QRect> grabs;
    QStringList* steps = nullptr; // records "grab WxH" at each grab
    bool fail = false;
    std::string refusal;    // not empty: the desktop refuses the picture with this text
    bool asksFirst = false; // the desktop asks the user at the first grab
    QSize desktopWindow;    // not empty: the desktop copies its active window, of this size
    int desktopWindowGrabs = 0;

    bool isAvailable() const override { return true; }
    bool asksUserFirst() const override { return asksFirst; }
    QRect primaryScreenRect() const override { return screenRect; }
    int displayDepth() const override { return 32; }
    bool grabActiveWindow(graphics::Bitmap& target) override
    {
        if (desktopWindow.isEmpty())
            return false;
        ++desktopWindowGrabs;
        target.reset(desktopWindow.width(), desktopWindow.height(), graphics::PixelFormat::Device, 32, false);
        return true;
    }
    void grab(const QRect& rect, graphics::Bitmap& target) override
    {
        if (steps)
            *steps << QStringLiteral("grab %1x%2").arg(rect.width()).arg(rect.height());
        asksFirst = false; // asked now, whatever the answer
        if (fail)
            throw platform::ServiceUnavailable("sin pantalla");
        if (!refusal.empty())
            throw platform::CaptureRefused(refusal);
        grabs << rect;
        target.reset(rect.width(), rect.height(), graphics::PixelFormat::Device, 32, false);
        for (int y = 0; y < target.height(); ++y) {
            std::uint8_t* p = target.scanLine(y);
            for (int x = 0; x < target.width(); ++x, p += 4) {
                p[0] = b;
                p[1] = g;
                p[2] = r;
                p[3] = 0;
            }
        }
    }
};

// Records every box; answers with answer() (Ok when unset). An answer of std::nullopt
// shows the real box after all.
class FakeMessageBoxes final : public platform::MessageBoxes {
public:
    using Answer = std::function<std::optional<platform::MessageAnswer>(const platform::MessageRequest&)>;
    std::vector<platform::MessageRequest> requests;
    Answer answer;

    using MessageBoxes::show;
    platform::MessageAnswer show(const platform::MessageRequest& request) override
    {
        requests.push_back(request);
        if (!answer)
            return platform::MessageAnswer::Ok;
        if (const auto given = answer(request))
            return *given;
        return platform::QtMessageBoxes().show(request);
    }

    QStringList titles() const
    {
        QStringList list;
        for (const auto& r : requests)
            list << r.title;
        return list;
    }
};

// Records what it is asked to open or mail.
class FakeDesktop final : public platform::Desktop {
public:
    QStringList opened;
    QList<std::pair<QString, QString>> mails; // subject, attachment
    std::uint32_t mailResult = 0;

    void openPath(const QString& path) override { opened << path; }
    void openUrl(const QUrl& url) override { opened << url.toString(); }
    std::uint32_t sendMail(const QString& subject, const QString& attachmentPath) override
    {
        mails.append({subject, attachmentPath});
        return mailResult;
    }
};

// Records the sources played.
class FakeSoundPlayer final : public platform::SoundPlayer {
public:
    QStringList played;
    void play(const QString& source) override { played << source; }
};

// Keeps the last picture's size and how many were copied.
class FakeClipboard final : public platform::Clipboard {
public:
    int copies = 0;
    QSize lastSize;
    void setBitmap(const graphics::Bitmap& bitmap) override
    {
        ++copies;
        lastSize = QSize(bitmap.width(), bitmap.height());
    }
};

// Records the waits asked for and returns at once.
class FakePause final : public platform::Pause {
public:
    std::vector<int> waits;
    void wait(int milliseconds) override { waits.push_back(milliseconds); }
};

// Installs a fake in the services and returns it, still owned by the services.
template <typename Fake, typename Setter> Fake* install(platform::PlatformServices& services, Setter setter)
{
    auto fake = std::make_unique<Fake>();
    Fake* raw = fake.get();
    (services.*setter)(std::move(fake));
    return raw;
}

} // namespace testkit
