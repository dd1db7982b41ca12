// SPDX-License-Identifier: GPL-3.0-or-later
// Where the desktop asks the user before the first capture (GNOME's screenshot portal), the
// program asks at start-up, its reason said first, while its window has the focus.

#include "tests/support/EventPump.h"
#include "tests/support/MainWindowFixture.h"

using ScreenPermission = MainWindowFixture;

namespace {

const QString kTitle = QStringLiteral("Permiso para capturar la pantalla");

} // namespace

TEST_F(ScreenPermission, TheReasonComesFirstThenOneGrabPutsTheDesktopsQuestion)
{
    struct Case {
        const char* what;
        bool asks;
        std::string refusal;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"a desktop that never asks", false, "", 0},
        {"allowed", true, "", 1},
        {"refused", true, "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla.",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messagesShown.clear();
        QStringList steps;
        screen->steps = &steps;
        screen->asksFirst = c.asks;
        screen->refusal = c.refusal;
        onMessage = [&](const platform::MessageRequest& r) { steps << r.title; };
        main = std::make_unique<MainWindow>(services);
        main->show();
        testkit::pumpFor(300);

        ASSERT_EQ(messagesShown.size(), c.boxes);
        if (!c.asks) {
            EXPECT_TRUE(steps.isEmpty()) << steps.join(u',').toStdString();
            continue;
        }
        // The reason, then one grab of a pixel (the portal's question comes with it).
        ASSERT_GE(steps.size(), 2);
        EXPECT_EQ(steps[0], kTitle);
        EXPECT_EQ(steps[1], QStringLiteral("grab 1x1"));
        EXPECT_TRUE(messagesShown[0].text.contains(QStringLiteral("Elija \"Permitir\"")));
        EXPECT_EQ(messagesShown[0].keepClear, main->holeInScreenCoordinates());
        if (c.boxes == 2) {
            EXPECT_EQ(messagesShown[1].title, kTitle);
            EXPECT_EQ(messagesShown[1].text, QString::fromStdString(c.refusal));
            EXPECT_EQ(messagesShown[1].icon, platform::MessageIcon::Warning);
        }
        // Asked once: showing the window again asks nothing more.
        main->hide();
        main->show();
        testkit::pumpFor(200);
        EXPECT_EQ(messagesShown.size(), c.boxes);
    }
}
