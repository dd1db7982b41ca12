// SPDX-License-Identifier: GPL-3.0-or-later
// The size dialog: the number rule of its fields and what "Aceptar" does to the main window.

#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/SizeDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace {

// Tests SpinEdit on its own, then the size dialog joined to a real main window. SpinEdit keeps
// free text and reads it as a number on demand, so the first tests fix what counts as a number and
// how stepping treats the rest. The fixture shows the main window, has the dialogs made and keeps
// a pointer to the size dialog. Its accept() types both fields and presses the button; the dialog
// reports acceptance for good and bad input alike, so the tests judge the outcome by the main
// window's size.
struct Text {
    const char* text;
    int value;
};

class SizeDialogTest : public MainWindowFixture {
protected:
    // The base SetUp has to run first, since main is used right after it, and createDialogs() has
    // to come before sizeDialog() is asked for the pointer the tests keep.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        main->show(); // resize handling runs for a shown window
        createDialogs();
        dialog = main->sizeDialog();
    }
    // Types the two values and presses "Aceptar" in the shown dialog.
    void accept(const QString& widthValue, const QString& heightValue)
    {
        dialog->show();
        testkit::child<SpinEdit>(*dialog, "widthSpin")->setText(widthValue);
        testkit::child<SpinEdit>(*dialog, "heightSpin")->setText(heightValue);
        testkit::child<QPushButton>(*dialog, "okButton")->click();
        EXPECT_FALSE(dialog->isVisible()) << "the dialog closes in every case";
        // Accepted is the result even for values that are then ignored, so it says nothing about
        // whether a size was applied.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }

    SizeDialog* dialog = nullptr;
};

} // namespace

TEST(SpinEditTest, ValueIsTheTextReadAsAWholeNumberElseZero)
{
    SpinEdit spin;
    EXPECT_EQ(spin.value(), 0) << "starts at 0";
    EXPECT_EQ(spin.text(), "0");
    // The smallest int is written as a subtraction because 2147483648 alone is too large for an
    // int literal. One past either digit limit gives 0 here, not the nearest int: "2147483648"
    // reads as 0.
    const Text cases[] = {
        {"320", 320},
        {" 42 ", 42},
        {"-5", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"99999999999", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 0},
        {"1.5", 0},
        {"0x10", 0},
        {"1 2", 0},
    };
    for (const auto& c : cases) {
        spin.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(spin.value(), c.value) << "text \"" << c.text << "\"";
    }
}

TEST(SpinEditTest, ArrowsStepByOneWithoutLimits)
{
    SpinEdit spin;
    spin.stepBy(1);
    EXPECT_EQ(spin.value(), 1);
    // Steps add to the current value, also several at a time: 1 - 3 = -2.
    spin.stepBy(-3);
    EXPECT_EQ(spin.value(), -2) << "no minimum";
    spin.setText("abc");
    spin.stepBy(1);
    EXPECT_EQ(spin.value(), 1) << "a non-number counts as 0";
    // Stepping holds at the limit, unlike typed text, where a number beyond the int range reads as
    // 0.
    spin.setValue(2147483647);
    spin.stepBy(1);
    EXPECT_EQ(spin.value(), 2147483647) << "held at the end of the range, never wrapped";
    // The arrow keys step too.
    spin.setValue(10);
    spin.stepUp();
    EXPECT_EQ(spin.value(), 11);
}

TEST_F(SizeDialogTest, ControlsAsDesigned)
{
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Tamaño"));
    // The design's places and sizes are the least; the desktop's font may need more.
    EXPECT_GE(dialog->width(), 170);
    EXPECT_GE(dialog->height(), 137);
    // The panel's corner is checked exactly, while its size is only a lower bound that a larger
    // font may exceed.
    EXPECT_EQ(testkit::child<QFrame>(*dialog, "panel")->pos(), QPoint(7, 6));
    EXPECT_GE(testkit::child<QFrame>(*dialog, "panel")->width(), 156);
    EXPECT_GE(testkit::child<QFrame>(*dialog, "panel")->height(), 124);
    EXPECT_EQ(testkit::child<QLabel>(*dialog, "promptLabel")->text(),
              QString::fromUtf8("Ingresa el tamaño en pixels:"));
    EXPECT_EQ(testkit::child<QLabel>(*dialog, "widthLabel")->text(), "Ancho:");
    EXPECT_EQ(testkit::child<QLabel>(*dialog, "heightLabel")->text(), "Alto:");
    // The pairs name QWidget* outright because the list mixes SpinEdit and QPushButton pointers
    // and a braced list needs one element type.
    for (const auto& [field, design] :
         {std::pair<QWidget*, QRect>{testkit::child<SpinEdit>(*dialog, "widthSpin"), QRect(56, 28, 73, 22)},
          std::pair<QWidget*, QRect>{testkit::child<SpinEdit>(*dialog, "heightSpin"), QRect(56, 56, 73, 22)},
          std::pair<QWidget*, QRect>{testkit::child<QPushButton>(*dialog, "okButton"),
                                     QRect(56, 88, 75, 25)}}) {
        EXPECT_GE(field->x(), design.x()) << qPrintable(field->objectName());
        EXPECT_GE(field->y(), design.y()) << qPrintable(field->objectName());
        EXPECT_GE(field->width(), design.width()) << qPrintable(field->objectName());
        EXPECT_GE(field->height(), design.height()) << qPrintable(field->objectName());
    }
    EXPECT_EQ(testkit::child<SpinEdit>(*dialog, "heightSpin")->x(),
              testkit::child<SpinEdit>(*dialog, "widthSpin")->x())
        << "the fields stay in one column";
    EXPECT_EQ(testkit::child<QPushButton>(*dialog, "okButton")->x(),
              testkit::child<SpinEdit>(*dialog, "widthSpin")->x());
    // bottom() is the last pixel row inside the field, y + height - 1. At the design places that
    // is 28 + 22 - 1 = 49, above the second field's 56.
    EXPECT_GT(testkit::child<SpinEdit>(*dialog, "heightSpin")->y(),
              testkit::child<SpinEdit>(*dialog, "widthSpin")->geometry().bottom());
    EXPECT_EQ(testkit::child<QPushButton>(*dialog, "okButton")->text(), "Aceptar");
    EXPECT_TRUE(testkit::child<QPushButton>(*dialog, "okButton")->isDefault());
    for (const char* name :
         {"panel", "promptLabel", "widthLabel", "heightLabel", "widthSpin", "heightSpin", "okButton"})
        EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(SizeDialogTest, TypedSizeSetsTheMainWindowAndTitle)
{
    accept("320", "240");
    // The typed size is that of the hole, and the window adds 8 across and 63 down: 320 + 8 = 328
    // and 240 + 63 = 303.
    EXPECT_EQ(main->size(), QSize(328, 303));
    EXPECT_EQ(main->hole().width(), 320);
    EXPECT_EQ(main->hole().height(), 240);
    EXPECT_TRUE(main->windowTitle().endsWith(" (320px por 240px)")) << main->windowTitle().toStdString();

    // Shown again: the values typed last time.
    dialog->show();
    EXPECT_EQ(testkit::child<SpinEdit>(*dialog, "widthSpin")->text(), "320");
    EXPECT_EQ(testkit::child<SpinEdit>(*dialog, "heightSpin")->text(), "240");
    dialog->hide();

    // Height 1: the main window's minimum height holds (area 2 high).
    accept("1", "1");
    // The width follows the rule, 1 + 8 = 9. The height would be 1 + 63 = 64 but stops at the
    // minimum, 2 + 63 = 65.
    EXPECT_EQ(main->size(), QSize(9, 65));
}

TEST_F(SizeDialogTest, ZeroNegativeOrNonNumbersChangeNothing)
{
    // A starting size that no case could produce. Were the good half of "320" x "0" applied alone,
    // the width would become 328 and the check would fail.
    main->resize(300, 200);
    // One bad field is enough to reject both. The eleven-digit width counts as bad because it
    // reads as 0.
    const struct {
        const char* widthValue;
        const char* heightValue;
    } cases[] = {{"0", "0"},     {"0", "240"},  {"320", "0"}, {"-5", "240"},         {"320", "-1"},
                 {"abc", "240"}, {"320", "x1"}, {"", ""},     {"99999999999", "240"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.widthValue) + " x " + c.heightValue);
        accept(QString::fromUtf8(c.widthValue), QString::fromUtf8(c.heightValue));
        EXPECT_EQ(main->size(), QSize(300, 200));
    }
    EXPECT_TRUE(messagesShown.empty()) << "no message";
}
