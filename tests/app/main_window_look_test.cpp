// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window shows: the size in its drawn caption at every preset, modifier keys
// that leave the capture mode alone, the button face of "Capturar!", the grip kept clear of
// the buttons, and the OK glyph shared by the dialogs.

#include "tests/support/EventPump.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/AboutDialog.h"
#include "app/AfterCaptureDialog.h"
#include "app/DialogPictures.h"
#include "app/OptionsDialog.h"
#include "app/SizeDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

class MainWindowLook : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
        main->show();
    }
    void pressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(main.get(), &e);
    }
};

struct HoleSize {
    int widthValue;
    int heightValue;
};

TEST_F(MainWindowLook, CaptionShowsTheWholeSizeAtTheDesignSizeAndEveryPreset)
{
    const HoleSize sizes[] = {{350, 250}, {80, 60}, {96, 96}, {160, 120}, {320, 240}, {700, 500}};
    for (const HoleSize m : sizes) {
        main->resize(m.widthValue + 8, m.heightValue + 63);
        const QString title = main->windowTitle();
        const QString size = QStringLiteral("(%1px por %2px)").arg(m.widthValue).arg(m.heightValue);
        EXPECT_TRUE(title.endsWith(QStringLiteral(" ") + size)) << qPrintable(title);
        const QString shown = testkit::child<QLabel>(*main, "captionLabel")->text();
        EXPECT_LE(testkit::child<QLabel>(*main, "captionLabel")->fontMetrics().horizontalAdvance(shown),
                  testkit::child<QLabel>(*main, "captionLabel")->width());
        // The size whole, or in a narrow frame its numbers alone; never an ellipsis in it.
        EXPECT_TRUE(shown.endsWith(size) ||
                    shown == QStringLiteral("%1x%2").arg(m.widthValue).arg(m.heightValue))
            << m.widthValue << "x" << m.heightValue << ": " << qPrintable(shown);
    }
    // Wide enough for all of it: nothing elided.
    main->resize(700 + 8, 500 + 63);
    EXPECT_EQ(testkit::child<QLabel>(*main, "captionLabel")->text(), main->windowTitle());
    // Not in frame mode: the host part alone, elided as it must.
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    main->resize(358, 313);
    EXPECT_FALSE(testkit::child<QLabel>(*main, "captionLabel")->text().contains(u'('));
}

TEST_F(MainWindowLook, ModifierKeysAloneLeaveTheCaptureModeAlone)
{
    for (int modifier : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L}) {
        testkit::child<QToolButton>(*main, "fullScreenButton")->click();
        pressKey(modifier, Qt::ControlModifier);
        EXPECT_TRUE(testkit::child<QToolButton>(*main, "fullScreenButton")->isChecked()) << modifier;
        EXPECT_EQ(main->size(), QSize(358, 313));
    }
    // Any other key still brings frame mode back; an arrow then sizes.
    pressKey(Qt::Key_A);
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
    testkit::child<QToolButton>(*main, "activeWindowButton")->click();
    pressKey(Qt::Key_Right);
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
    EXPECT_EQ(main->size(), QSize(359, 313));
}

TEST_F(MainWindowLook, ArrowStepsAddUpAndKeepTheTopLeftCorner)
{
    const QPoint corner = main->pos();
    for (int i = 0; i < 40; ++i)
        pressKey(Qt::Key_Right);
    for (int i = 0; i < 10; ++i)
        pressKey(Qt::Key_Down);
    EXPECT_EQ(main->geometry(), QRect(corner, QSize(398, 323)));
    for (int i = 0; i < 7; ++i)
        pressKey(Qt::Key_Left, Qt::ControlModifier);
    pressKey(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(main->geometry(), QRect(corner - QPoint(7, 1), QSize(398, 323)));
    // The least height holds for the steps too.
    for (int i = 0; i < 300; ++i)
        pressKey(Qt::Key_Up);
    EXPECT_EQ(main->height(), 65);
}

TEST_F(MainWindowLook, CaptureButtonHasAButtonFaceAtRest)
{
    EXPECT_FALSE(testkit::child<QToolButton>(*main, "captureButton")->autoRaise());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "openFolderButton")->autoRaise());
}

TEST_F(MainWindowLook, GripBarsStayClearOfTheButtonsAtEverySize)
{
    for (int widthValue : {88, 104, 168, 240, 328, 358, 600}) {
        main->resize(widthValue, 200);
        int visibleBars = 0;
        for (const char* name : {"gripBarLeft", "gripBarMiddle", "gripBarRight"}) {
            QFrame* bar = testkit::child<QFrame>(*main, name);
            if (!bar->isVisible())
                continue;
            ++visibleBars;
            for (QToolButton* b : testkit::child<QWidget>(*main, "toolbar")->findChildren<QToolButton*>())
                EXPECT_FALSE(bar->geometry().intersects(b->geometry()))
                    << widthValue << ": " << qPrintable(bar->objectName()) << " over "
                    << qPrintable(b->objectName());
        }
        if (widthValue >= 358) {
            EXPECT_EQ(visibleBars, 3) << widthValue;
        }
    }
}

TEST_F(MainWindowLook, EveryDialogShowsTheSameOkGlyph)
{
    const QImage tick = QIcon(dialogpictures::okGlyph()).pixmap(16, 16).toImage();
    main->createDialogs();
    for (QPushButton* b : {testkit::child<QPushButton>(*main->aboutDialog(), "closeButton"),
                           testkit::child<QPushButton>(*main->optionsDialog(), "okButton"),
                           testkit::child<QPushButton>(*main->afterCaptureDialog(), "closeButton"),
                           testkit::child<QPushButton>(*main->sizeDialog(), "okButton")})
        EXPECT_EQ(b->icon().pixmap(16, 16).toImage(), tick) << qPrintable(b->window()->objectName());
}

} // namespace

namespace {

// The quick help's timer fires before the window is shown: it waits for the preferences
// instead of switching itself off for good.
TEST_F(MainWindowFixture, QuickHelpWaitsUntilThePreferencesAreRead)
{
    testkit::pumpFor(50);
    EXPECT_TRUE(messages->titles().isEmpty()) << "nothing before the window shows";
    EXPECT_FALSE(testkit::child<QTimer>(*main, "firstRunHelpTimer")->isActive());
    main->show(); // no preferences file in the private home: a first run
    testkit::pumpFor(100);
    EXPECT_EQ(messages->titles(), QStringList{QString::fromUtf8("Ayuda rápida")});
    EXPECT_FALSE(testkit::child<QTimer>(*main, "firstRunHelpTimer")->isActive());
}

} // namespace
