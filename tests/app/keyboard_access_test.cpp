// SPDX-License-Identifier: GPL-3.0-or-later
// Everything reached from the keyboard: the popup menu from the menu key and SHIFT+F10,
// the dialogs' tab order down their layout, and names a screen reader reads.

#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks keyboard use of the main window and its dialogs by sending key presses, following the
// focus chain and reading the names and hints of buttons. SetUp() stops the first-run help timer,
// so that the help does not open in the middle of a test, and then creates the dialogs the tests
// walk through.
class KeyboardAccess : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
        createDialogs();
    }

    void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        // Delivered straight to the widget, without needing the focus, and handled before the call
        // returns, so the result can be checked at once.
        QApplication::sendEvent(w, &e);
    }
};

// The object names the tab key visits from `first`, once round the dialog.
std::vector<std::string> tabOrder(QWidget* first)
{
    std::vector<std::string> names;
    QWidget* w = first;
    do {
        // Disabled widgets and Qt's own inner ones, whose names begin with "qt_", are left out.
        // Hidden ones are not, so the order can be read from a dialog that is not shown.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            names.push_back(w->objectName().toStdString());
        // The chain is a ring, so the walk ends back at `first`; the limit of 50 names guards
        // against a start that is not met again.
        w = w->nextInFocusChain();
    } while (w != first && names.size() < 50);
    return names;
}

} // namespace

TEST_F(KeyboardAccess, MenuKeyAndShiftF10OpenThePopupMenuWithItsFirstItemChosen)
{
    main->show();
    auto* menu = testkit::child<QMenu>(*main, "menu");
    // Leaves frame mode first, so that a key wrongly taken by the frame would show as a change of
    // mode.
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    for (const auto& [key, modifiers] :
         {std::pair{int(Qt::Key_Menu), Qt::KeyboardModifiers()},
          std::pair{int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(key);
        press(main.get(), key, modifiers);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->activeAction(), testkit::child<QAction>(*main, "jpgAction"));
        menu->hide();
        // Opening the menu is no key of the frame's: the capture mode stays.
        EXPECT_TRUE(testkit::child<QToolButton>(*main, "fullScreenButton")->isChecked());
    }
    // F10 alone is a key of the frame's, as before.
    press(main.get(), Qt::Key_F10);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
}

TEST_F(KeyboardAccess, DialogsTabDownTheirLayout)
{
    struct Dialog {
        QWidget* dialog;
        const char* first;
        std::vector<std::string> order;
    };
    const Dialog dialogs[] = {
        {afterCapture,
         "openFileButton",
         {"openFileButton", "openFolderButton", "mailButton", "deleteButton", "dontShowAgainCheck",
          "closeButton"}},
        {options,
         "paletteCombo",
         {"paletteCombo", "qualitySlider", "patternEdit", "previewButton", "folderEdit", "browseButton",
          "framesPerSecondSpin", "okButton"}},
        {main->sizeDialog(), "widthSpin", {"widthSpin", "heightSpin", "okButton"}},
        {main->aboutDialog(), "mailLink", {"mailLink", "notice", "closeButton"}},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.dialog->objectName().toStdString());
        // Compares the whole round, so an added, missing or moved widget fails as well.
        EXPECT_EQ(tabOrder(testkit::child<QWidget>(*d.dialog, d.first)), d.order);
    }
}

TEST_F(KeyboardAccess, EveryButtonOfTheFiveWindowsHasANameAndAHint)
{
    const QWidget* programWindows[] = {main.get(), afterCapture, options, main->sizeDialog(),
                                       main->aboutDialog()};
    std::set<QString> toolbar;
    for (const QWidget* w : programWindows) {
        for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->objectName().startsWith(QLatin1String("qt_")))
                continue;
            SCOPED_TRACE(b->objectName().toStdString());
            // A button without an accessible name is read by its text, so one of the two has to be
            // there.
            EXPECT_FALSE((b->accessibleName().isEmpty() ? b->text() : b->accessibleName()).isEmpty());
            EXPECT_FALSE(b->toolTip().isEmpty());
            // findChildren() also goes into dialogs owned by the main window; comparing window()
            // keeps their buttons out of the count.
            if (w == main.get() && b->window() == main.get())
                toolbar.insert(b->accessibleName());
        }
    }
    // A set holds equal names once, so nine also means that no two buttons share a name.
    EXPECT_EQ(toolbar.size(), 9u); // the caption's close box and the toolbar's eight
    EXPECT_EQ(toolbar.count(QString()), 0u);
}
