// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window on the offscreen platform, in a private home, with fake desktop services:
// windows of other programs, a screen of one colour, a desktop that records what it opens,
// and message boxes answered (Ok unless the test says otherwise) and recorded. The quick
// help of a first run is answered but not recorded in `messagesShown`. The program's dialogs are
// made on request, as the program makes them.

#include "app/AboutDialog.h"
#include "app/AfterCaptureDialog.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "app/SizeDialog.h"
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
            messagesShown.push_back(r);
            if (onMessage)
                onMessage(r);
            return answerWith;
        };
        main = std::make_unique<MainWindow>(services);
        main->move(100, 100);
    }

    void TearDown() override
    {
        afterCapture = nullptr;
        options = nullptr;
        main.reset();
    }

    // The program's dialogs, as the program makes them (children of the main window).
    void createDialogs()
    {
        main->createDialogs();
        options = main->optionsDialog();
        afterCapture = main->afterCaptureDialog();
    }

    // Message boxes show for real from now on (tests that answer them on the screen).
    void useRealMessageBoxes()
    {
        messages->answer = [](const platform::MessageRequest&) { return std::nullopt; };
    }

    QString home() const { return home_.path(); }

    // The texts of the message boxes shown so far.
    std::vector<QString> texts() const
    {
        std::vector<QString> t;
        for (const auto& m : messagesShown)
            t.push_back(m.text);
        return t;
    }

    platform::PlatformServices services;
    testkit::FakeWindowQueries* windows = nullptr;
    testkit::FakeScreen* screen = nullptr;
    testkit::FakeDesktop* desktop = nullptr;
    testkit::FakeMessageBoxes* messages = nullptr;
    std::unique_ptr<MainWindow> main;
    OptionsDialog* options = nullptr;
    AfterCaptureDialog* afterCapture = nullptr;
    std::vector<platform::MessageRequest> messagesShown;
    std::function<void(const platform::MessageRequest&)> onMessage;
    platform::MessageAnswer answerWith = platform::MessageAnswer::Ok;

private:
    QTemporaryDir home_;
    testkit::EnvironmentGuard env_;
};
