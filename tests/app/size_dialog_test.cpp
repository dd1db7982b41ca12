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

struct Text {
    const char* texto;
    int value;
};

class SizeDialogTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        main->show(); // resize handling runs for a shown window
        createDialogs();
        dialogo = main->sizeDialog();
    }
    // Types the two values and presses "Aceptar" in the shown dialog.
    void aceptar(const QString& widthValue, const QString& heightValue)
    {
        dialogo->show();
        testkit::child<SpinEdit>(*dialogo, "widthSpin")->setText(widthValue);
        testkit::child<SpinEdit>(*dialogo, "heightSpin")->setText(heightValue);
        testkit::child<QPushButton>(*dialogo, "okButton")->click();
        EXPECT_FALSE(dialogo->isVisible()) << "the dialog closes in every case";
        EXPECT_EQ(dialogo->result(), QDialog::Accepted);
    }

    SizeDialog* dialogo = nullptr;
};

} // namespace

TEST(SpinEditTest, ValueIsTheTextReadAsAWholeNumberElseZero)
{
    SpinEdit spin;
    EXPECT_EQ(spin.value(), 0) << "starts at 0";
    EXPECT_EQ(spin.text(), "0");
    const Text casos[] = {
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
    for (const auto& c : casos) {
        spin.setText(QString::fromUtf8(c.texto));
        EXPECT_EQ(spin.value(), c.value) << "text \"" << c.texto << "\"";
    }
}

TEST(SpinEditTest, ArrowsStepByOneWithoutLimits)
{
    SpinEdit spin;
    spin.stepBy(1);
    EXPECT_EQ(spin.value(), 1);
    spin.stepBy(-3);
    EXPECT_EQ(spin.value(), -2) << "no minimum";
    spin.setText("abc");
    spin.stepBy(1);
    EXPECT_EQ(spin.value(), 1) << "a non-number counts as 0";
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
    EXPECT_EQ(dialogo->windowTitle(), QString::fromUtf8("Tamaño"));
    // The design's places and sizes are the least; the desktop's font may need more.
    EXPECT_GE(dialogo->width(), 170);
    EXPECT_GE(dialogo->height(), 137);
    EXPECT_EQ(testkit::child<QFrame>(*dialogo, "panel")->pos(), QPoint(7, 6));
    EXPECT_GE(testkit::child<QFrame>(*dialogo, "panel")->width(), 156);
    EXPECT_GE(testkit::child<QFrame>(*dialogo, "panel")->height(), 124);
    EXPECT_EQ(testkit::child<QLabel>(*dialogo, "promptLabel")->text(),
              QString::fromUtf8("Ingresa el tamaño en pixels:"));
    EXPECT_EQ(testkit::child<QLabel>(*dialogo, "widthLabel")->text(), "Ancho:");
    EXPECT_EQ(testkit::child<QLabel>(*dialogo, "heightLabel")->text(), "Alto:");
    for (const auto& [field, disenio] :
         {std::pair<QWidget*, QRect>{testkit::child<SpinEdit>(*dialogo, "widthSpin"), QRect(56, 28, 73, 22)},
          std::pair<QWidget*, QRect>{testkit::child<SpinEdit>(*dialogo, "heightSpin"), QRect(56, 56, 73, 22)},
          std::pair<QWidget*, QRect>{testkit::child<QPushButton>(*dialogo, "okButton"),
                                     QRect(56, 88, 75, 25)}}) {
        EXPECT_GE(field->x(), disenio.x()) << qPrintable(field->objectName());
        EXPECT_GE(field->y(), disenio.y()) << qPrintable(field->objectName());
        EXPECT_GE(field->width(), disenio.width()) << qPrintable(field->objectName());
        EXPECT_GE(field->height(), disenio.height()) << qPrintable(field->objectName());
    }
    EXPECT_EQ(testkit::child<SpinEdit>(*dialogo, "heightSpin")->x(),
              testkit::child<SpinEdit>(*dialogo, "widthSpin")->x())
        << "the fields stay in one column";
    EXPECT_EQ(testkit::child<QPushButton>(*dialogo, "okButton")->x(),
              testkit::child<SpinEdit>(*dialogo, "widthSpin")->x());
    EXPECT_GT(testkit::child<SpinEdit>(*dialogo, "heightSpin")->y(),
              testkit::child<SpinEdit>(*dialogo, "widthSpin")->geometry().bottom());
    EXPECT_EQ(testkit::child<QPushButton>(*dialogo, "okButton")->text(), "Aceptar");
    EXPECT_TRUE(testkit::child<QPushButton>(*dialogo, "okButton")->isDefault());
    for (const char* name :
         {"panel", "promptLabel", "widthLabel", "heightLabel", "widthSpin", "heightSpin", "okButton"})
        EXPECT_NE(dialogo->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(SizeDialogTest, TypedSizeSetsTheMainWindowAndTitle)
{
    aceptar("320", "240");
    EXPECT_EQ(main->size(), QSize(328, 303));
    EXPECT_EQ(main->hole().width(), 320);
    EXPECT_EQ(main->hole().height(), 240);
    EXPECT_TRUE(main->windowTitle().endsWith(" (320px por 240px)")) << main->windowTitle().toStdString();

    // Shown again: the values typed last time.
    dialogo->show();
    EXPECT_EQ(testkit::child<SpinEdit>(*dialogo, "widthSpin")->text(), "320");
    EXPECT_EQ(testkit::child<SpinEdit>(*dialogo, "heightSpin")->text(), "240");
    dialogo->hide();

    // Height 1: the main window's minimum height holds (area 2 high).
    aceptar("1", "1");
    EXPECT_EQ(main->size(), QSize(9, 65));
}

TEST_F(SizeDialogTest, ZeroNegativeOrNonNumbersChangeNothing)
{
    main->resize(300, 200);
    const struct {
        const char* widthValue;
        const char* heightValue;
    } casos[] = {{"0", "0"},     {"0", "240"},  {"320", "0"}, {"-5", "240"},         {"320", "-1"},
                 {"abc", "240"}, {"320", "x1"}, {"", ""},     {"99999999999", "240"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.widthValue) + " x " + c.heightValue);
        aceptar(QString::fromUtf8(c.widthValue), QString::fromUtf8(c.heightValue));
        EXPECT_EQ(main->size(), QSize(300, 200));
    }
    EXPECT_TRUE(messagesShown.empty()) << "no message";
}
