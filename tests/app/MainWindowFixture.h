/*
 * Builds a main window that a test can drive without touching the user's home or waiting on a
 * message box. SetUp redirects the environment first, then assembles the services and the message
 * answerer, and only then creates the window, which may use all of them. A test arranges other
 * programs' windows through the fake list and reads the recorded messages afterwards. TearDown
 * takes things apart from the window outwards.
 */
#pragma once

// A main window on the offscreen platform with null desktop services, a fake window list
// and every message box answered and recorded; the capture folder lives in a temporary home.

#include "app/Unit1.h"
#include "platform/MessageBox.h"
#include "platform/PlatformServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <vector>

// GoogleTest finds PrintTo through the argument's own namespace, so it must sit where QString
// does, even in a Qt built inside a namespace. Failures then print the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

// Windows of other programs, as a test arranges them.
class FakeWindows final : public platform::WindowQueries {
public:
    struct Ventana {
        QRect rect;
        bool visible = true;
    };
    std::map<platform::WindowId, Ventana> ventanas;
    platform::WindowId activa = platform::noWindow;
    // Counts the calls of outerRect, those for unknown windows included; the other queries do not
    // change it.
    int consultas = 0;

    bool isAvailable() const override { return true; }
    platform::WindowId activeWindow() override { return activa; }
    QString windowTitle(platform::WindowId) override { return {}; }
    std::optional<QRect> outerRect(platform::WindowId w) override
    {
        ++consultas;
        auto it = ventanas.find(w);
        if (it == ventanas.end())
            return std::nullopt;
        return it->second.rect;
    }
    bool isWindowVisible(platform::WindowId w) override
    {
        auto it = ventanas.find(w);
        return it != ventanas.end() && it->second.visible;
    }
    platform::WindowId windowUnderPointer() override { return platform::noWindow; }
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        oldHome_ = qgetenv("HOME");
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
        services_ = platform::PlatformServices::null();
        auto ventanas = std::make_unique<FakeWindows>();
        // Ownership moves into services_ on the next line; this plain pointer stays behind so that
        // tests can still arrange the windows.
        windows = ventanas.get();
        services_.windows = std::move(ventanas);
        answerer_ = std::make_unique<platform::ScopedMessageAnswerer>(
            [this](const platform::MessageRequest& r) -> std::optional<platform::MessageAnswer> {
                // Answered before it is recorded, so mensajes and alMensaje do not see the quick
                // help.
                if (r.title == QString::fromUtf8("Ayuda rápida"))
                    return platform::MessageAnswer::Ok; // first run: the quick help
                // Recorded before the hook runs, so alMensaje already finds its own message at the
                // end of mensajes.
                mensajes.push_back(r);
                if (alMensaje)
                    alMensaje(r);
                return platform::MessageAnswer::Ok;
            });
        main = std::make_unique<TFrmMain>(services_);
        FrmMain = main.get();
        main->move(100, 100);
    }

    void TearDown() override
    {
        // The window goes first, while its services and the answerer still exist. Left to the
        // destructor it would outlive both, because members die in reverse order of declaration
        // and main is declared before them.
        main.reset();
        FrmMain = nullptr;
        answerer_.reset();
        qputenv("HOME", oldHome_);
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    }

    // The texts of the message boxes shown so far.
    std::vector<QString> textos() const
    {
        std::vector<QString> t;
        for (const auto& m : mensajes)
            t.push_back(m.text);
        return t;
    }

    FakeWindows* windows = nullptr;
    std::unique_ptr<TFrmMain> main;
    std::vector<platform::MessageRequest> mensajes;
    // Optional hook, run while the code that asked for the message is still waiting for its
    // answer.
    std::function<void(const platform::MessageRequest&)> alMensaje;

private:
    QTemporaryDir home_;
    QByteArray oldHome_, oldConfig_;
    platform::PlatformServices services_;
    std::unique_ptr<platform::ScopedMessageAnswerer> answerer_;
};
