// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: its contents, the mail link, and the hidden effect's colours and message.

#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/AboutDialog.h"
#include "app/MakerInfo.h"
#include "app/ProgramInfo.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// The dialogs have to be created before aboutDialog() is asked for, and both need the window that
// the base SetUp makes.
class AboutBoxTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        createDialogs();
        about = main->aboutDialog();
    }
    AboutDialog* about = nullptr;
};

// The effect's window is found by its object name among the top-level widgets, since the tests
// hold no pointer to it. A hidden one counts as absent, so null means that nothing is on the
// screen.
QWidget* effectWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "hiddenEffect" && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// The value is x * x * y modulo 2^32; its lowest byte is red, the next green, the third blue, and
// the top byte is dropped. For (3, 5) that is 9 * 5 = 45, a plain dark red. For (1919, 1079) the
// bytes 37, 8B and D6 are read from the low end upwards.
TEST(HiddenEffectColourTest, ColourOfPixelIsXTimesXTimesYRedInLowestByte)
{
    const struct {
        std::uint32_t x, y;
        QRgb color;
    } cases[] = {
        {0, 0, qRgb(0, 0, 0)},
        {1, 1, qRgb(1, 0, 0)},     // 1: red
        {16, 1, qRgb(0, 1, 0)},    // 256: green
        {256, 1, qRgb(0, 0, 1)},   // 65536: blue
        {4096, 1, qRgb(0, 0, 0)},  // 2^24: only the unused top byte
        {65536, 1, qRgb(0, 0, 0)}, // x*x wraps to 0
        {3, 5, qRgb(45, 0, 0)},
        {1919, 1079, qRgb(0x37, 0x8B, 0xD6)}, // 3973483319 = 0xECD68B37
        {70000, 3, qRgb(0x00, 0x33, 0x30)},   // 14700000000 mod 2^32 = 0x6C303300
    };
    // qRgb sets alpha to 255, so this comparison also requires the colour to be opaque.
    for (const auto& c : cases)
        EXPECT_EQ(hiddenEffectColour(c.x, c.y), c.color) << c.x << "," << c.y;

    // The sides differ and x * x * y is not symmetric, so swapped coordinates show: (16, 1) gives
    // 256, green, while (1, 16) gives 16, red. The samples include the last column, 299, and the
    // last row, 199.
    const QImage img = hiddenEffectImage(300, 200);
    ASSERT_EQ(img.size(), QSize(300, 200));
    for (int y : {0, 1, 57, 199})
        for (int x : {0, 1, 16, 255, 256, 299})
            EXPECT_EQ(img.pixel(x, y), hiddenEffectColour(x, y)) << x << "," << y;
}

TEST_F(AboutBoxTest, ContentsAsDesigned)
{
    EXPECT_EQ(about->windowTitle(), QString("Acerca de Fotomarco ") + program::version);
    // The design's places and sizes are the least; the desktop's font may need more.
    EXPECT_GE(about->width(), 314);
    EXPECT_GE(about->height(), 215);
    EXPECT_EQ(testkit::child<QPushButton>(*about, "closeButton")->text(), "Cerrar ventana");
    EXPECT_GE(testkit::child<QPushButton>(*about, "closeButton")->x(), 168);
    EXPECT_GE(testkit::child<QPushButton>(*about, "closeButton")->y(), 184);
    EXPECT_GE(testkit::child<QPushButton>(*about, "closeButton")->width(), 137);
    EXPECT_GE(testkit::child<QPushButton>(*about, "closeButton")->height(), 25);
    // QRect::right() is left + width - 1, so a button at 168 that is 137 wide ends at 304. Both
    // sides are measured alike, and the comparison holds however much a wide font stretches the
    // dialog.
    EXPECT_EQ(testkit::child<QPushButton>(*about, "closeButton")->geometry().right(),
              testkit::child<QFrame>(*about, "panel")->geometry().right())
        << "the button ends under the panel's right edge";
    EXPECT_TRUE(testkit::child<QPushButton>(*about, "closeButton")->isDefault());
    EXPECT_EQ(testkit::child<QLabel>(*about, "developedByLabel")->text(), "Desarrollado en Argentina por:");
    EXPECT_EQ(testkit::child<QLabel>(*about, "makerLabel")->text(), QString::fromUtf8(maker::name));
    EXPECT_EQ(testkit::child<ClickableLabel>(*about, "mailLink")->text(), QString::fromUtf8(maker::email));
    EXPECT_EQ(testkit::child<ClickableLabel>(*about, "mailLink")->toolTip(), "Enviar un mail...");
    EXPECT_EQ(testkit::child<ClickableLabel>(*about, "mailLink")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(testkit::child<QLabel>(*about, "icon")->geometry(), QRect(3, 3, 64, 64));
    ASSERT_FALSE(testkit::child<QLabel>(*about, "icon")->pixmap().isNull());
    EXPECT_EQ(testkit::child<QLabel>(*about, "icon")->pixmap().size(), QSize(64, 64));
    EXPECT_TRUE(testkit::child<QPlainTextEdit>(*about, "notice")->isReadOnly());
    EXPECT_EQ(testkit::child<QPlainTextEdit>(*about, "notice")->x(), 16);
    EXPECT_GE(testkit::child<QPlainTextEdit>(*about, "notice")->y(), 96);
    EXPECT_GE(testkit::child<QPlainTextEdit>(*about, "notice")->width(), 265);
    EXPECT_GE(testkit::child<QPlainTextEdit>(*about, "notice")->height(), 57);
    // split() keeps empty parts, so blank lines of the notice count among the 15.
    EXPECT_EQ(testkit::child<QPlainTextEdit>(*about, "notice")->toPlainText().split('\n').size(), 15);
    // Asked for as plain QWidget, so this checks the names alone, whatever the class; iconFrame is
    // checked nowhere else in this test.
    for (const char* name : {"closeButton", "panel", "developedByLabel", "makerLabel", "mailLink",
                             "iconFrame", "icon", "notice"})
        EXPECT_NE(about->findChild<QWidget*>(name), nullptr) << name;

    // The program's icon: the same picture at every theme size.
    const QIcon icon = programIcon();
    // QIcon::pixmap() does not enlarge a bitmap beyond its largest size, so 128 and 256 need
    // pictures bigger than the 64-pixel resource below.
    for (int s : {16, 32, 48, 64, 128, 256})
        EXPECT_EQ(icon.pixmap(s, s).size(), QSize(s, s)) << s;
    EXPECT_EQ(QImage(":/icons/fotomarco.png").size(), QSize(64, 64));
}

TEST_F(AboutBoxTest, MailLinkOpensAddressWithSubject)
{
    // Called directly, so this covers the address that is built and not the click on the label.
    about->writeMail();
    // Stops the test here when nothing was opened, since the next line reads the first entry.
    ASSERT_EQ(desktop->opened.size(), 1);
    EXPECT_EQ(desktop->opened[0], QString("mailto:") + maker::email + "?subject=Fotomarco");
}

TEST_F(AboutBoxTest, DoubleClickShowsEffectOverTheScreenThenMessage)
{
    // Short enough for a quick test, yet long enough for the probe at 100 ms to fall about halfway
    // through.
    about->effectDurationMs = 200;
    about->show();
    QRect geometry;
    Qt::WindowFlags flags;
    QImage picture;
    // The probe has to run while sendEvent() below is still busy with the effect, because nothing
    // afterwards runs the event loop. If it finds no effect, geometry and picture stay null and
    // the checks fail.
    QTimer::singleShot(100, [&] {
        if (QWidget* w = effectWindow()) {
            geometry = w->geometry();
            flags = w->windowFlags();
            picture = w->grab().toImage();
        }
    });
    // Starts as true so that a message that never comes fails the check too; only the hook can
    // make it false.
    bool effectAtMessage = true;
    onMessage = [&](const platform::MessageRequest&) { effectAtMessage = effectWindow() != nullptr; };

    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    // Goes straight to the icon's label, without the presses and releases that a real double click
    // brings. The checks that follow rely on the effect and its message being over when this
    // returns.
    QApplication::sendEvent(testkit::child<QLabel>(*about, "icon"), &doubleClick);

    EXPECT_EQ(geometry, QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    ASSERT_FALSE(picture.isNull());
    // Compared with the formula at the same coordinates, so a shifted or stretched picture fails.
    // At (300, 100) the value is 9000000 = 0x895440, which means red 0x40, green 0x54 and blue
    // 0x89.
    for (int y : {0, 3, 100})
        for (int x : {0, 1, 16, 300})
            EXPECT_EQ(picture.pixel(x, y), hiddenEffectColour(x, y)) << x << "," << y;

    ASSERT_EQ(messagesShown.size(), 1u);
    EXPECT_EQ(messagesShown[0].text,
              QString::fromUtf8("¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!"));
    EXPECT_EQ(messagesShown[0].title, "Easter Egg");
    EXPECT_EQ(messagesShown[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messagesShown[0].owner, about);
    EXPECT_FALSE(effectAtMessage) << "the effect is closed before the message";
    EXPECT_EQ(effectWindow(), nullptr);
}
