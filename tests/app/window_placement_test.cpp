// SPDX-License-Identifier: GPL-3.0-or-later
// Always on top and following another window, on the offscreen platform with a fake list
// of the desktop's windows.

#include "tests/support/EventPump.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// Drives stay-on-top and window following through the main window's own menu items and toolbar
// buttons, against a fake desktop whose active window and window rectangles the tests set.
// Starting to follow shows a prompt, takes the active window, stores its distance from the main
// window and starts a timer; each tick then restores that distance or, once the window is gone,
// stops. The tests compare the real window flag, the timer and the check marks separately, because
// full-screen mode and the toolbar can leave a mark that differs from the actual state.
const QString kSelectPrompt =
    QString::fromUtf8("Después de aceptar este mensaje cliquea sobre la ventana con la que "
                      "quieras mantener una posición relativa y espera 3 segundos.");
const QString kFollowing =
    QString::fromUtf8("Seguimiento de ventana activado con éxito! Ahora Fotomarco mantendrá la "
                      "posición con la ventana seleccionada. Puedes desactivarlo volviendo a "
                      "seleccionar la misma opción.");
const QString kNoneSelected = QString::fromUtf8("No se detectó la selección de otra ventana");
const QString kNoLongerVisible = QString::fromUtf8("La ventana seleccionada ya no está visible");

class WindowPlacementTest : public MainWindowFixture {
protected:
    // Events are processed after show() so that the tests read the mask and position of a window
    // whose pending show and resize events have been handled.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        main->show();
        QCoreApplication::processEvents();
    }
    // Reads the flag from the window itself, so a button or menu mark that disagrees with it is
    // noticed.
    bool staysOnTop() const { return main->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
};

} // namespace

TEST_F(WindowPlacementTest, AlwaysOnTopFromMenuAndToolbarKeepsShapeAndMarks)
{
    // Taken before any switch as the reference. Qt hides a window when its flags change, so the
    // code under test has to show it again and keep this mask.
    const QRegion frameAndMargins = main->mask();
    ASSERT_FALSE(frameAndMargins.isEmpty());

    // The menu item carries the toolbar button along with it; the toolbar button does not carry
    // the menu item.
    testkit::child<QAction>(*main, "onTopAction")->trigger();
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "onTopButton")->isChecked());
    EXPECT_TRUE(testkit::child<QAction>(*main, "onTopAction")->isChecked());
    EXPECT_TRUE(staysOnTop());
    EXPECT_TRUE(main->isVisible()) << "switching the style keeps the window shown";
    EXPECT_EQ(main->mask(), frameAndMargins) << "the see-through frame stays";

    testkit::child<QAction>(*main, "onTopAction")->trigger();
    EXPECT_FALSE(testkit::child<QToolButton>(*main, "onTopButton")->isChecked());
    EXPECT_FALSE(testkit::child<QAction>(*main, "onTopAction")->isChecked());
    EXPECT_FALSE(staysOnTop());

    // The toolbar toggle alone leaves the menu's mark as it is.
    testkit::child<QToolButton>(*main, "onTopButton")->click();
    EXPECT_TRUE(staysOnTop());
    EXPECT_FALSE(testkit::child<QAction>(*main, "onTopAction")->isChecked());
    testkit::child<QToolButton>(*main, "onTopButton")->click();
    EXPECT_FALSE(staysOnTop());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->mask(), frameAndMargins);
}

TEST_F(WindowPlacementTest, AlwaysOnTopInFullScreenModeKeepsStripAndClearsFollowingMark)
{
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    const QRegion strip = main->mask();
    // The strip starts 4 pixels in from the left and ends 4 pixels before the right edge, hence
    // width - 8.
    ASSERT_EQ(strip, QRegion(4, 4, main->width() - 8, 55));

    // setChecked() puts the mark on without emitting triggered, so no window is being followed
    // here. The mark is there only to see it cleared.
    testkit::child<QAction>(*main, "followWindowAction")->setChecked(true);
    testkit::child<QAction>(*main, "onTopAction")->trigger();
    EXPECT_TRUE(staysOnTop());
    EXPECT_TRUE(testkit::child<QAction>(*main, "onTopAction")->isChecked())
        << "set after the full-screen handler cleared it";
    EXPECT_FALSE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "fullScreenButton")->isChecked());
    EXPECT_EQ(main->mask(), strip);

    // The toolbar path runs the full-screen handler too but sets no menu mark afterwards, so the
    // mark put on by the menu above is lost.
    testkit::child<QToolButton>(*main, "onTopButton")->click();
    EXPECT_FALSE(staysOnTop());
    EXPECT_FALSE(testkit::child<QAction>(*main, "onTopAction")->isChecked())
        << "the full-screen handler clears it";
    EXPECT_EQ(main->mask(), strip);
}

TEST_F(WindowPlacementTest, NoOtherWindowSelected)
{
    // Fotomarco itself still in front, or no foreground window at all.
    for (platform::WindowId active : {platform::windowIdOf(main.get()), platform::noWindow}) {
        SCOPED_TRACE(active);
        // Both passes share this list, and the indexes below must refer to the current pass.
        messagesShown.clear();
        windows->active = active;
        // The failed first pass leaves the item unchecked and nothing followed, so this trigger in
        // the second pass starts a new selection instead of stopping one.
        testkit::child<QAction>(*main, "followWindowAction")->trigger();
        ASSERT_EQ(texts(), (std::vector<QString>{kSelectPrompt, kNoneSelected}));
        EXPECT_EQ(messagesShown[0].title, "Seleccionar ventana");
        EXPECT_EQ(messagesShown[0].icon, platform::MessageIcon::Information);
        EXPECT_EQ(messagesShown[1].title, "Fotomarco");
        EXPECT_EQ(messagesShown[1].icon, platform::MessageIcon::Error);
        EXPECT_EQ(messagesShown[1].owner, main.get());
        EXPECT_FALSE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
        // A failed selection must leave no trace: no running timer, and no stay-on-top, which is
        // switched on only when following succeeds.
        EXPECT_FALSE(testkit::child<QTimer>(*main, "followTimer")->isActive());
        EXPECT_FALSE(testkit::child<QToolButton>(*main, "onTopButton")->isChecked());
    }
}

TEST_F(WindowPlacementTest, FollowsTopRightCornerThenStopsWhenWindowGoes)
{
    constexpr platform::WindowId other = 0x1234;
    // The right edge the following code works with is x + width, here 500 + 400 = 900.
    // QRect::right() would give 899.
    windows->windows[other] = {QRect(500, 200, 400, 300), true, {}};
    windows->active = other;
    main->move(100, 100);
    QCoreApplication::processEvents();

    testkit::child<QAction>(*main, "followWindowAction")->trigger();
    ASSERT_EQ(texts(), (std::vector<QString>{kSelectPrompt, kFollowing}));
    EXPECT_EQ(messagesShown[1].title, "Seleccionar ventana");
    EXPECT_TRUE(testkit::child<QTimer>(*main, "followTimer")->isActive());
    EXPECT_TRUE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "onTopButton")->isChecked())
        << "following switches stay-on-top on";
    EXPECT_TRUE(staysOnTop());
    EXPECT_FALSE(testkit::child<QAction>(*main, "onTopAction")->isChecked())
        << "the menu's mark is not updated";
    // followedWindow() holds distances from the main window's top-left corner, not screen
    // coordinates: 100 down to the other window's top and 800 across to its right edge.
    EXPECT_EQ(main->followedWindow().top, 200 - 100);
    EXPECT_EQ(main->followedWindow().right, 900 - 100);

    // Moved: the real timer brings Fotomarco along.
    windows->windows[other].rect = QRect(650, 260, 400, 300);
    testkit::pumpFor(150);
    // The new right edge is 650 + 400 = 1050, so x = 1050 - 800 = 250 and y = 260 - 100 = 160.
    EXPECT_EQ(main->pos(), QPoint(1050 - 800, 260 - 100));

    // Resized at the bottom and left edges: no move; at the top and right: moves.
    windows->windows[other].rect = QRect(450, 260, 600, 500);
    // Called directly, so the result does not depend on when the timer fires. The right edge is
    // still 450 + 600 = 1050 and the top still 260, which gives the same position.
    main->followTick();
    EXPECT_EQ(main->pos(), QPoint(250, 160));
    windows->windows[other].rect = QRect(450, 240, 700, 520);
    main->followTick();
    // The right edge is now 450 + 700 = 1150 and the top 240, which gives (350, 140).
    EXPECT_EQ(main->pos(), QPoint(1150 - 800, 240 - 100));

    // A move of Fotomarco itself lasts only until the next tick.
    main->move(10, 10);
    // The position is worked out afresh from the stored distances, so the move to (10, 10) does
    // not change them and the window returns to (350, 140).
    main->followTick();
    EXPECT_EQ(main->pos(), QPoint(350, 140));

    // Gone: the timer stops before the warning shows, which shows once.
    bool timerAtWarning = true;
    // The hook runs as the message is requested, which catches the timer's state at that moment.
    // timerAtWarning starts as true, so the later check also fails if the warning never comes.
    onMessage = [&](const platform::MessageRequest& r) {
        if (r.text == kNoLongerVisible)
            timerAtWarning = testkit::child<QTimer>(*main, "followTimer")->isActive();
    };
    windows->windows[other].visible = false;
    // Waits well past the first tick, so a timer left running would add a second warning to the
    // list compared below.
    testkit::pumpFor(150);
    ASSERT_EQ(texts(), (std::vector<QString>{kSelectPrompt, kFollowing, kNoLongerVisible}));
    EXPECT_EQ(messagesShown[2].title, QString::fromUtf8("Seguir posición con otra ventana fue desactivado"));
    EXPECT_EQ(messagesShown[2].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messagesShown[2].owner, main.get());
    EXPECT_FALSE(timerAtWarning);
    EXPECT_FALSE(testkit::child<QTimer>(*main, "followTimer")->isActive());
    EXPECT_FALSE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
    const QSize screenSize = QGuiApplication::primaryScreen()->size();
    // The window's size is taken from the centre point. On an 800 x 600 screen a 300 x 200 window
    // would go to (400 - 300, 300 - 200) = (100, 100).
    EXPECT_EQ(main->pos(),
              QPoint(screenSize.width() / 2 - main->width(), screenSize.height() / 2 - main->height()))
        << "lower-right corner at the screen centre";
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "onTopButton")->isChecked())
        << "stay-on-top is not switched off";
}

TEST_F(WindowPlacementTest, ChoosingTheItemAgainStopsFollowing)
{
    constexpr platform::WindowId other = 77;
    windows->windows[other] = {QRect(300, 300, 200, 200), true, {}};
    windows->active = other;
    testkit::child<QToolButton>(*main, "onTopButton")->click(); // already on top: stays so
    testkit::child<QAction>(*main, "followWindowAction")->trigger();
    ASSERT_TRUE(testkit::child<QTimer>(*main, "followTimer")->isActive());
    // Holds the prompt and the success message of the start, so that anything added by stopping
    // shows as a higher count.
    const auto before = messagesShown.size();

    testkit::child<QAction>(*main, "followWindowAction")->trigger();
    EXPECT_FALSE(testkit::child<QTimer>(*main, "followTimer")->isActive());
    EXPECT_EQ(messagesShown.size(), before) << "stopping shows nothing";
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "onTopButton")->isChecked());
    // Moves the other window after the stop. If a tick still ran, the main window would shift by
    // the same 50 pixels each way.
    windows->windows[other].rect.translate(50, 50);
    const QPoint still = main->pos();
    testkit::pumpFor(60);
    EXPECT_EQ(main->pos(), still);
}

TEST_F(WindowPlacementTest, FollowingStartedInFullScreenModeLeavesItemUnchecked)
{
    constexpr platform::WindowId other = 99;
    windows->windows[other] = {QRect(300, 300, 200, 200), true, {}};
    windows->active = other;
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    const QRegion strip = main->mask();

    testkit::child<QAction>(*main, "followWindowAction")->trigger();
    EXPECT_TRUE(testkit::child<QTimer>(*main, "followTimer")->isActive()) << "it follows";
    // Starting to follow switches stay-on-top on, which in full-screen mode runs the handler that
    // clears the menu marks, this one included.
    EXPECT_FALSE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
    EXPECT_TRUE(staysOnTop());
    EXPECT_EQ(main->mask(), strip);

    // The next choice stops it (and the mark shows checked); the one after starts anew.
    testkit::child<QAction>(*main, "followWindowAction")->trigger();
    // The choice between starting and stopping rests on whether a window is being followed, not on
    // the mark: the trigger turns the unchecked item to checked, yet following stops.
    EXPECT_FALSE(testkit::child<QTimer>(*main, "followTimer")->isActive());
    EXPECT_TRUE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
}
