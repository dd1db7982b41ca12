// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window on the offscreen platform, in a private home, with fake desktop services:
// windows of other programs, a screen of one colour, a desktop that records what it opens,
// and message boxes answered (Ok unless the test says otherwise) and recorded. The quick
// help of a first run is answered but not recorded in `mensajes`. The program's dialogs are
// made on request, as the program makes them.

#include "app/FormCapGuardada.h"
#include "app/FormOpciones.h"
#include "app/Unit1.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/FakeServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        env_.set("HOME", home_.path().toUtf8());
        env_.set("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
        windows =
            testkit::install<testkit::FakeWindowQueries>(services, &platform::PlatformServices::setWindows);
        screen = testkit::install<testkit::FakeScreen>(services, &platform::PlatformServices::setScreen);
        desktop = testkit::install<testkit::FakeDesktop>(services, &platform::PlatformServices::setDesktop);
        messages =
            testkit::install<testkit::FakeMessageBoxes>(services, &platform::PlatformServices::setMessages);
        messages->answer =
            [this](const platform::MessageRequest& r) -> std::optional<platform::MessageAnswer> {
            if (r.title == QString::fromUtf8("Ayuda rápida"))
                return platform::MessageAnswer::Ok; // first run: the quick help
            mensajes.push_back(r);
            if (alMensaje)
                alMensaje(r);
            return respuesta;
        };
        main = std::make_unique<TFrmMain>(services);
        FrmMain = main.get();
        main->move(100, 100);
    }

    void TearDown() override
    {
        FrmCapGuar = nullptr;
        FrmOpciones = nullptr;
        capGuar.reset();
        opciones.reset();
        main.reset();
    }

    // The after-capture and options dialogs, as the program makes them.
    void crearDialogos()
    {
        opciones = std::make_unique<TFrmOpciones>(services, main->ajustes(), main.get());
        FrmOpciones = opciones.get();
        capGuar = std::make_unique<TFrmCapGuar>(services, main.get());
        FrmCapGuar = capGuar.get();
    }

    // Message boxes show for real from now on (tests that answer them on the screen).
    void cajasReales()
    {
        messages->answer = [](const platform::MessageRequest&) { return std::nullopt; };
    }

    QString home() const { return home_.path(); }

    // The texts of the message boxes shown so far.
    std::vector<QString> textos() const
    {
        std::vector<QString> t;
        for (const auto& m : mensajes)
            t.push_back(m.text);
        return t;
    }

    platform::PlatformServices services;
    testkit::FakeWindowQueries* windows = nullptr;
    testkit::FakeScreen* screen = nullptr;
    testkit::FakeDesktop* desktop = nullptr;
    testkit::FakeMessageBoxes* messages = nullptr;
    std::unique_ptr<TFrmMain> main;
    std::unique_ptr<TFrmOpciones> opciones;
    std::unique_ptr<TFrmCapGuar> capGuar;
    std::vector<platform::MessageRequest> mensajes;
    std::function<void(const platform::MessageRequest&)> alMensaje;
    platform::MessageAnswer respuesta = platform::MessageAnswer::Ok;

private:
    QTemporaryDir home_;
    testkit::EnvironmentGuard env_;
};
