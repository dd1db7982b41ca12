// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up warning about CTRL+F12 and CTRL+SHIFT+F12: taken by another program, or (on
// Wayland desktops without a shortcuts portal) to be bound by the user to "fotomarco
// --capturar" and "fotomarco --grabar"; also when the desktop refuses a key after start-up.

#include "app/MainWindow.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/EventPump.h"
#include "tests/support/FakeServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opens a real MainWindow on fake platform services and checks the warnings it requests when its
// capture or recording key is not registered. A test chooses what each key answers, open() builds
// and shows the window and lets the event loop run, and warnings() returns the boxes requested so
// far. FakeHotKey gives its chosen status to any registration, and refuse() stands for a desktop
// that says no later on. The window depends on the services and on a temporary home, so it is
// destroyed before either of them is replaced or removed.
class FakeHotKey final : public platform::HotKey {
public:
    platform::HotKeyStatus status = platform::HotKeyStatus::Registered;
    platform::HotKeyStatus registerHotKey(int) override { return status; }
    void unregisterHotKey() override {}
    bool isRegistered() const override { return status == platform::HotKeyStatus::Registered; }
    // Only emits the signal: `status` stays as it was, so isRegistered() still gives its earlier
    // answer.
    void refuse() { emit registrationFailed(platform::HotKeyStatus::BindInDesktop); }
};

class HotKeyWarning : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // Settings are looked for in the temporary folder, so the tests neither read nor change
        // those of the user. The folder starts empty for each test, which is why the quick help of
        // a first run can appear.
        env_.set("HOME", home_.path().toUtf8());
        env_.set("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/.config")).toUtf8());
    }

    // home_ and env_ are declared after `main` and so would be destroyed before it. Closing the
    // window here lets it go while its home and environment still stand.
    void TearDown() override { main.reset(); }

    // A main window whose hot keys answer these, shown; its boxes are recorded.
    FakeHotKey* open(platform::HotKeyStatus status,
                     platform::HotKeyStatus recordStatus = platform::HotKeyStatus::Registered)
    {
        // The old window goes before the services it was built on are replaced. Pointers to fakes
        // from an earlier open() must not be used after this.
        main.reset();
        services = platform::PlatformServices();
        hotKey = testkit::install<FakeHotKey>(services, &platform::PlatformServices::setHotKey);
        // Set before the window is built, so that its registration gets this answer.
        hotKey->status = status;
        recordKey = testkit::install<FakeHotKey>(services, &platform::PlatformServices::setRecordHotKey);
        recordKey->status = recordStatus;
        boxes =
            testkit::install<testkit::FakeMessageBoxes>(services, &platform::PlatformServices::setMessages);
        main = std::make_unique<MainWindow>(services);
        main->show();
        // Gives the event loop time to show the boxes that come after show().
        testkit::pumpFor(300);
        return hotKey;
    }

    // The boxes shown, the first run's quick help left out.
    std::vector<platform::MessageRequest> warnings() const
    {
        std::vector<platform::MessageRequest> r;
        for (const auto& m : boxes->requests) {
            // Recognised by its title, so a change to that title in the program would make the
            // quick help count as a warning here.
            if (m.title != QString::fromUtf8("Ayuda rápida"))
                r.push_back(m);
        }
        return r;
    }

    platform::PlatformServices services;
    FakeHotKey* hotKey = nullptr;
    FakeHotKey* recordKey = nullptr;
    testkit::FakeMessageBoxes* boxes = nullptr;
    std::unique_ptr<MainWindow> main;

private:
    QTemporaryDir home_;
    testkit::EnvironmentGuard env_;
};

void expectDesktopAdvice(const platform::MessageRequest& m)
{
    EXPECT_EQ(m.title, QStringLiteral("Hot-key no activada"));
    EXPECT_EQ(m.icon, platform::MessageIcon::Warning);
    // The line breaks at both ends of the command fragments make them match whole lines, not a
    // piece of a longer one.
    for (const char* text : {"\n    CTRL+F12 (capturar): fotomarco --capturar\n",
                             "GNOME: Configuración > Teclado > Atajos personalizados",
                             "KDE Plasma: Preferencias del sistema > Atajos", "~/.config/sway/config",
                             "\n    bindsym ctrl+F12 exec fotomarco --capturar\n"})
        EXPECT_TRUE(m.text.contains(QString::fromUtf8(text))) << text << "\n" << m.text.toStdString();
    // Nobody else holds the key: the message must not say so.
    EXPECT_FALSE(m.text.contains(QStringLiteral("otra aplicación"))) << m.text.toStdString();
}

} // namespace

TEST_F(HotKeyWarning, EachRegistrationOutcomeGivesItsWarningOnce)
{
    const struct {
        platform::HotKeyStatus status;
        const char* text; // nullptr: no warning
    } cases[] = {
        {platform::HotKeyStatus::Registered, nullptr},
        {platform::HotKeyStatus::NotAvailable, nullptr},
        {platform::HotKeyStatus::InUse, "porque está siendo usada por otra aplicación."},
        {platform::HotKeyStatus::BindInDesktop, "fotomarco --capturar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        open(c.status);
        const auto shown = warnings();
        // Registered and NotAvailable both have to stay silent; the first needs no advice and the
        // second gets none.
        if (!c.text) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, QStringLiteral("Hot-key no activada"));
        EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8(c.text))) << shown[0].text.toStdString();
        if (c.status == platform::HotKeyStatus::BindInDesktop) {
            expectDesktopAdvice(shown[0]);
            // It comes at every start there: beside the frame, clear of the hole.
            EXPECT_EQ(shown[0].keepClear, main->holeInScreenCoordinates());
            // Without this check the comparison above would also pass with two empty rectangles.
            EXPECT_FALSE(shown[0].keepClear.isEmpty());
        } else {
            EXPECT_TRUE(shown[0].keepClear.isEmpty()); // centred on the window, as ever
        }
    }
}

// Compares the whole text, since it changes with the keys refused: plural for two keys, singular
// for one, with only their commands and sway lines. A NotAvailable key is left out. The last
// sentence points to the capture button if that key was refused, even when both were, and to the
// menu if only the recording key was.
TEST_F(HotKeyWarning, TheDesktopTextNamesTheCommandOfEachKeyItWouldNotGive)
{
    using S = platform::HotKeyStatus;
    const struct {
        S captureKey, recordKey;
        const char* text;
    } cases[] = {
        {S::BindInDesktop, S::BindInDesktop,
         "Este escritorio no deja que los programas registren las hot-keys CTRL+F12 y CTRL+SHIFT+F12.\n\n"
         "Asígnelas a estos comandos en la configuración de teclado del escritorio:\n"
         "    CTRL+F12 (capturar): fotomarco --capturar\n"
         "    CTRL+SHIFT+F12 (grabar GIF animado): fotomarco --grabar\n\n"
         "- GNOME: Configuración > Teclado > Atajos personalizados\n"
         "- KDE Plasma: Preferencias del sistema > Atajos\n"
         "- sway: agregue a ~/.config/sway/config las líneas\n"
         "    bindsym ctrl+F12 exec fotomarco --capturar\n"
         "    bindsym ctrl+shift+F12 exec fotomarco --grabar\n\n"
         "Mientras tanto se captura con el botón \"Capturar!\"."},
        {S::Registered, S::BindInDesktop,
         "Este escritorio no deja que los programas registren la hot-key CTRL+SHIFT+F12.\n\n"
         "Asígnela a este comando en la configuración de teclado del escritorio:\n"
         "    CTRL+SHIFT+F12 (grabar GIF animado): fotomarco --grabar\n\n"
         "- GNOME: Configuración > Teclado > Atajos personalizados\n"
         "- KDE Plasma: Preferencias del sistema > Atajos\n"
         "- sway: agregue a ~/.config/sway/config la línea\n"
         "    bindsym ctrl+shift+F12 exec fotomarco --grabar\n\n"
         "Mientras tanto se graba con \"Grabar GIF animado\" del menú."},
        {S::BindInDesktop, S::NotAvailable,
         "Este escritorio no deja que los programas registren la hot-key CTRL+F12.\n\n"
         "Asígnela a este comando en la configuración de teclado del escritorio:\n"
         "    CTRL+F12 (capturar): fotomarco --capturar\n\n"
         "- GNOME: Configuración > Teclado > Atajos personalizados\n"
         "- KDE Plasma: Preferencias del sistema > Atajos\n"
         "- sway: agregue a ~/.config/sway/config la línea\n"
         "    bindsym ctrl+F12 exec fotomarco --capturar\n\n"
         "Mientras tanto se captura con el botón \"Capturar!\"."},
        {S::InUse, S::InUse,
         "No se pudieron registrar las hot-keys CTRL+F12 y CTRL+SHIFT+F12 porque están siendo usadas por "
         "otra "
         "aplicación."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        open(c.captureKey, c.recordKey);
        const auto shown = warnings();
        // Two refused keys share one box; they do not give one each.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.text));
    }
}

TEST_F(HotKeyWarning, ARefusalByTheDesktopAfterStartUpSaysHowToBindTheKey)
{
    open(platform::HotKeyStatus::Registered);
    // Makes sure that the box found later comes from the refusal and not from the start.
    EXPECT_TRUE(warnings().empty());
    hotKey->refuse();
    // The box may come through the event loop, so it gets time to run before the count.
    testkit::pumpFor(200);
    const auto shown = warnings();
    ASSERT_EQ(shown.size(), 1u);
    expectDesktopAdvice(shown[0]);
    // The box has to belong to the main window, though it was not asked for during start-up.
    EXPECT_EQ(shown[0].owner.data(), main.get());
}

TEST_F(HotKeyWarning, ARefusalOfTheRecordingKeyAfterStartUpSaysHowToBindIt)
{
    open(platform::HotKeyStatus::Registered);
    recordKey->refuse();
    testkit::pumpFor(200);
    const auto shown = warnings();
    ASSERT_EQ(shown.size(), 1u);
    // The colon before and the line break after pin the line that pairs the key with its command,
    // not the sway line, where the same command follows "exec".
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral(": fotomarco --grabar\n")))
        << shown[0].text.toStdString();
    // The capture key is still registered, so the advice must not tell the user to bind it.
    EXPECT_FALSE(shown[0].text.contains(QStringLiteral("--capturar"))) << shown[0].text.toStdString();
}
