// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: frame shape and title, modes, presets, keyboard, hot key, the
// preferences file and the unexpected-error question, on the offscreen platform.

#include "app/AfterCaptureDialog.h"
#include "app/MainWindow.h"
#include "tests/support/EventPump.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Works on a real main window that stays hidden until a test calls show(). The helpers read what
// the fixture recorded: message boxes collect in messages->requests, screen grabs in
// screen->grabs.
class MainWindowTest : public MainWindowFixture {
protected:
    // The base SetUp() has to run first, because the timer is looked up inside main.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        createDialogs();
        // The tests choose when the preferences are read and whether the quick help shows.
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
    }

    // Every box shown so far as "title: text", the quick help's included.
    QStringList shown() const
    {
        // Keeps the order in which the boxes came. Several tests compare the whole list, so one
        // box too many fails them just as a missing one does.
        QStringList lines;
        for (const auto& r : messages->requests)
            lines << r.title + QStringLiteral(": ") + r.text;
        return lines;
    }
    // Runs parallel to shown(): the same index in both lists means the same box.
    QList<QWidget*> owners() const
    {
        QList<QWidget*> lines;
        for (const auto& r : messages->requests)
            lines << r.owner.data();
        return lines;
    }

    // Builds the path and creates nothing. Tests that expect an ini file there make the directory
    // first, with writeIni() or mkpath().
    QString folder() const { return home() + QStringLiteral("/capturas"); }

    void writeIni(const QByteArray& contents)
    {
        // QFile creates a file but not its parent directories, so this comes before the open.
        QDir().mkpath(folder());
        QFile f(folder() + QStringLiteral("/Fotomarco.ini"));
        // A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes go out without newline translation. The QFile destructor closes the file on
        // return, so the contents are on disk before a window reads them.
        f.write(contents);
    }

    // sendEvent() hands the event straight to the window and returns once it is handled, so
    // neither focus nor an event loop is needed and the effect can be checked on the next line.
    // The event lives on the stack, which postEvent() would not allow.
    void pressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(main.get(), &e);
    }
};

// The title without a size. In frame mode the size of the hole follows it, as in " (80px por
// 60px)"; in active-window mode it stands alone.
const QString kTitle = QStringLiteral("Fotomarco - por fotomarco.example.org");

// The fixed margins behind all the sizes in these tests: 4 pixels left, right and below the hole,
// 59 above it. A window of 358 x 313 therefore leaves 358 - 8 = 350 by 313 - 63 = 250.
TEST_F(MainWindowTest, FrameHasAHoleAndItsSizeInTheTitle)
{
    main->applyFrameShape();
    EXPECT_EQ(main->size(), QSize(358, 313));
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral(" (350px por 250px)")))
        << main->windowTitle().toStdString();
    // right and bottom are exclusive: 354 - 4 gives the width of 350, and the last column of the
    // hole is 353. The mask checks below probe both sides of that edge.
    EXPECT_EQ(main->hole().left, 4);
    EXPECT_EQ(main->hole().top, 59);
    EXPECT_EQ(main->hole().right, 354);
    EXPECT_EQ(main->hole().bottom, 309);
    const QRegion shape = main->mask();
    EXPECT_TRUE(shape.contains(QPoint(1, 200)));    // left border
    EXPECT_TRUE(shape.contains(QPoint(100, 30)));   // toolbar
    EXPECT_FALSE(shape.contains(QPoint(4, 59)));    // the hole's first pixel
    EXPECT_FALSE(shape.contains(QPoint(353, 308))); // and its last
    EXPECT_TRUE(shape.contains(QPoint(354, 308)));

    // The toolbar's controls carry their names and places.
    EXPECT_EQ(main->findChild<QToolButton*>(QStringLiteral("captureButton"))->text(),
              QStringLiteral("Capturar!"));
    EXPECT_EQ(testkit::child<QToolButton>(*main, "frameButton")->geometry(), QRect(178, 6, 24, 25));
    // The toolbar fits exactly above the hole: 4 + 350 = 354 is the hole's right edge and 22 + 37
    // = 59 its top. Changing one without the other would leave a gap or an overlap.
    EXPECT_EQ(testkit::child<QWidget>(*main, "toolbar")->geometry(), QRect(4, 22, 350, 37));
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
    EXPECT_TRUE(testkit::child<QAction>(*main, "jpgAction")->isChecked());
    // The item for the last capture stays off until a capture has been made.
    EXPECT_FALSE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
}

TEST_F(MainWindowTest, PresetSizesAndModes)
{
    // Each row gives the window size that a preset must produce, which is the hole plus the
    // margins: 80 + 8 = 88 and 60 + 63 = 123.
    const struct {
        QAction* item;
        QSize window;
        const char* titleEnd;
    } cases[] = {{testkit::child<QAction>(*main, "preset80x60Action"), {88, 123}, " (80px por 60px)"},
                 {testkit::child<QAction>(*main, "preset96x96Action"), {104, 159}, " (96px por 96px)"},
                 {testkit::child<QAction>(*main, "preset160x120Action"), {168, 183}, " (160px por 120px)"},
                 {testkit::child<QAction>(*main, "preset320x240Action"), {328, 303}, " (320px por 240px)"}};
    for (const auto& c : cases) {
        c.item->trigger();
        main->applyFrameShape(); // the resize event of a hidden window waits for its showing
        EXPECT_EQ(main->size(), c.window);
        // Compares the whole title, so a size left over from the preceding preset would show up
        // here.
        EXPECT_EQ(main->windowTitle(), kTitle + QString::fromLatin1(c.titleEnd));
    }

    // Active-window mode: only the caption and toolbar band stays.
    testkit::child<QToolButton>(*main, "activeWindowButton")->click();
    // No frame is measured in this mode, so the size disappears from the title.
    EXPECT_EQ(main->windowTitle(), kTitle);
    QRegion shape = main->mask();
    // The points fence in the band: x = 2 lies in the left border, y = 2 above the band, and y =
    // 59 is the first row below the toolbar. Only (10, 30) may belong to the window.
    EXPECT_TRUE(shape.contains(QPoint(10, 30)));
    EXPECT_FALSE(shape.contains(QPoint(2, 30)));
    EXPECT_FALSE(shape.contains(QPoint(10, 2)));
    EXPECT_FALSE(shape.contains(QPoint(10, 59)));
    EXPECT_FALSE(shape.contains(QPoint(2, 200)));

    // A preset size brings the frame back while the mode stays.
    testkit::child<QAction>(*main, "preset80x60Action")->trigger();
    main->applyFrameShape();
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "activeWindowButton")->isChecked());
    // The title follows the mode and not the visible frame, so it still carries no size.
    EXPECT_EQ(main->windowTitle(), kTitle);
    EXPECT_TRUE(main->mask().contains(QPoint(2, 100)));

    // Full screen clears both marks and nothing else.
    testkit::child<QAction>(*main, "onTopAction")->setChecked(true);
    // Both marks are set beforehand, otherwise their clearing by the click could not be seen.
    testkit::child<QAction>(*main, "followWindowAction")->setChecked(true);
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    EXPECT_FALSE(testkit::child<QAction>(*main, "onTopAction")->isChecked());
    EXPECT_FALSE(testkit::child<QAction>(*main, "followWindowAction")->isChecked());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "fullScreenButton")->isChecked());
}

// Plain arrows change the size by one pixel and leave the position alone; with Ctrl they move the
// window by one pixel and leave the size alone.
TEST_F(MainWindowTest, KeyboardMovesAndSizes)
{
    main->move(200, 150);
    // Starting from full-screen mode shows that an arrow key also switches back to frame mode and
    // restores the frame's mask.
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    pressKey(Qt::Key_Right);
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
    EXPECT_EQ(main->size(), QSize(359, 313));
    EXPECT_TRUE(main->mask().contains(QPoint(2, 100)));

    pressKey(Qt::Key_Up, Qt::ControlModifier);
    // Shift makes no difference next to Ctrl. The two presses take the window from (200, 150) to
    // (200, 149) and then to (199, 149).
    pressKey(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(main->pos(), QPoint(199, 149));
    EXPECT_EQ(main->size(), QSize(359, 313));

    // Down adds a row, 313 to 314, and Left takes a column away, 359 to 358. The top left corner
    // stays where it was.
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Left);
    EXPECT_EQ(main->size(), QSize(358, 314));
    EXPECT_EQ(main->pos(), QPoint(199, 149));

    // Height stops at 65, width where the see-through area is one pixel wide.
    main->resize(10, 66);
    // Pressed twice on purpose: the first press goes from 66 to the limit of 65, the second must
    // have no effect. The width does the same below, from 10 to 9.
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);
    EXPECT_EQ(main->height(), 65);
    pressKey(Qt::Key_Left);
    pressKey(Qt::Key_Left);
    EXPECT_EQ(main->width(), 9);
    main->applyFrameShape();
    // At both limits the hole is 9 - 8 = 1 pixel wide and 65 - 63 = 2 pixels high.
    EXPECT_EQ(main->windowTitle(), kTitle + QStringLiteral(" (1px por 2px)"));
}

TEST_F(MainWindowTest, HotKeyCapturesOnlyWithItsIdentifier)
{
    main->session().folder = folder();
    // With this box checked the capture does not stop to show the dialog that otherwise follows
    // it.
    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    main->move(40, 30);
    main->applyFrameShape();
    // The cast is unchecked and relies on the fixture having installed a NullHotKey; with another
    // implementation it would be undefined behaviour.
    auto* hotKey = static_cast<platform::NullHotKey*>(&main->services().hotKey());
    // A press with a foreign identifier must neither count nor touch the screen, hence the two
    // checks that follow.
    hotKey->simulatePress(501);
    EXPECT_EQ(main->session().captures, 0);
    EXPECT_TRUE(screen->grabs.isEmpty());

    hotKey->simulatePress(platform::HotKey::defaultId);
    EXPECT_EQ(main->session().captures, 1);
    // ASSERT rather than EXPECT, because the next check indexes the list.
    ASSERT_EQ(screen->grabs.size(), 1);
    // The grabbed area is the hole in screen coordinates: window position (40, 30) plus hole
    // offset (4, 59) gives (44, 89), with the hole's size of 350 x 250.
    EXPECT_EQ(screen->grabs[0], QRect(44, 89, 350, 250));
    EXPECT_TRUE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
    // The label holds the path of the saved picture, so it doubles as the way to find the file on
    // disk.
    EXPECT_TRUE(QFileInfo(testkit::child<QLabel>(*afterCapture, "pathLabel")->text()).isFile());
    EXPECT_TRUE(testkit::child<QLabel>(*afterCapture, "pathLabel")
                    ->text()
                    .startsWith(folder() + QStringLiteral("/")));
}

TEST_F(MainWindowTest, AnErrorInAHotKeyCaptureAsksAndTheProgramGoesOn)
{
    // The hot key arrives outside Qt's event delivery (a native event filter), where an
    // escaping error would end the program.
    main->session().folder = folder();
    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    auto* hotKey = static_cast<platform::NullHotKey*>(&main->services().hotKey());
    main->applyFrameShape();
    // Remembered so that the test can tell whether the failed capture puts the title back.
    const QString title = main->windowTitle();
    screen->fail = true;
    // No is the answer that keeps the program running.
    answerWith = platform::MessageAnswer::No;
    EXPECT_NO_THROW(hotKey->simulatePress(platform::HotKey::defaultId));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Error no esperado: sin pantalla")))
        << shown()[0].toStdString();
    EXPECT_EQ(main->windowTitle(), title);

    // Still serving the hot key.
    screen->fail = false;
    hotKey->simulatePress(platform::HotKey::defaultId);
    // The failed attempt counted as well: one for the error and one for this capture make 2.
    EXPECT_EQ(main->session().captures, 2);
    EXPECT_TRUE(QFileInfo(testkit::child<QLabel>(*afterCapture, "pathLabel")->text()).isFile());
}

TEST_F(MainWindowTest, LastCaptureDeletedWarnsAndTurnsOff)
{
    testkit::child<QLabel>(*afterCapture, "pathLabel")->setText(folder() + QStringLiteral("/no-existe.jpg"));
    // The item begins disabled, so it is enabled by hand; only then does its turning off prove
    // something.
    testkit::child<QAction>(*main, "lastCaptureAction")->setEnabled(true);
    testkit::child<QAction>(*main, "lastCaptureAction")->trigger();
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Fotomarco: El archivo no existe o fue borrado")}));
    EXPECT_FALSE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
}

// The menu item and the check box say opposite things: "show options" is on exactly while "don't
// show again" is off. Triggering the item twice runs through both states.
TEST_F(MainWindowTest, ShowOptionsAfterCaptureDrivesTheCheckBox)
{
    testkit::child<QAction>(*main, "showAfterCaptureAction")->trigger();
    EXPECT_FALSE(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked());
    EXPECT_TRUE(testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->isChecked());
    testkit::child<QAction>(*main, "showAfterCaptureAction")->trigger();
    EXPECT_FALSE(testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->isChecked());
}

// Where a coordinate should end: a number, half the screen, or the centred default.
constexpr int kHalf = -100000;
// Both marks lie far below the lowest coordinate that a case expects, -30, so they cannot be
// mistaken for a position.
constexpr int kCentre = -200000;

// One preferences file and the window state it must lead to. The rows are built before the screen
// can be asked for its size, which is why positions that depend on it are given as marks.
struct IniCase {
    const char* name; // the case's name in the test's name
    const char* contents;
    int top, left;
    QSize size;
    const char* format; // the object name of the format item that is checked
    bool firstRun;
    bool checkBoxChecked;
};

// GoogleTest finds this overload through the namespace of IniCase and prints the case's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const IniCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

// MainWindowTest already descends from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PreferencesFile : public MainWindowTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(PreferencesFile, IsReadByItsRules)
{
    const IniCase& c = GetParam();
    main->session().folder = folder();
    writeIni(c.contents);
    // Showing the window is what reads the file, so the folder and the contents must both be in
    // place by now.
    main->show();
    const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
    auto expected = [](int value, int half, int centre) {
        return value == kHalf ? half : value == kCentre ? centre : value;
    };
    // The centre is worked out with the default size of 358 x 313. On a screen 800 pixels high,
    // kCentre means (800 - 313) / 2 = 243 and kHalf means 400.
    EXPECT_EQ(main->y(),
              expected(c.top, screenRect.height() / 2, screenRect.y() + (screenRect.height() - 313) / 2));
    EXPECT_EQ(main->x(),
              expected(c.left, screenRect.width() / 2, screenRect.x() + (screenRect.width() - 358) / 2));
    EXPECT_EQ(main->size(), c.size);
    EXPECT_TRUE(testkit::child<QAction>(*main, c.format)->isChecked());
    EXPECT_EQ(main->firstRun(), c.firstRun);
    EXPECT_EQ(testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->isChecked(), c.checkBoxChecked);
    // The menu item must show the opposite of the check box after reading, too.
    EXPECT_EQ(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked(), !c.checkBoxChecked);

    // The quick help shows once, on the first run only.
    testkit::child<QTimer>(*main, "firstRunHelpTimer")->start();
    // The timer going inactive is the sign that it has fired; the check after the loop makes sure
    // of it before the boxes are counted.
    testkit::pumpUntil([this] { return !testkit::child<QTimer>(*main, "firstRunHelpTimer")->isActive(); });
    EXPECT_FALSE(testkit::child<QTimer>(*main, "firstRunHelpTimer")->isActive());
    EXPECT_EQ(shown().filter(QStringLiteral("Ayuda rápida: ")).size(), c.firstRun ? 1 : 0);

    // Read once: a later activation changes nothing.
    main->move(10, 20);
    // Were the file read again, the window would jump from (10, 20) back to the stored position.
    main->readPreferences();
    EXPECT_EQ(main->pos(), QPoint(10, 20));
}

// The rows cover the reader's rules. Section and key names ignore case, and spaces around the
// equals sign are allowed. Numbers may be hexadecimal: 0x190 is 400, $20 is 32. An unreadable
// number keeps the default, so "abc" leaves the height at 313, while a readable 10 is raised to
// the minimum of 65. A position of 99999 becomes half the screen, yet -30 is kept. Only a FirstRun
// that reads as 0 ends the first run: "abc" and 2 do not. The case names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesFile,
    ::testing::Values(
        IniCase{"OddCaseHexAndFarCornerWithClipboard",
                "[general]\nTOP = 99999\nleft=-30\nwidth=0x190\nheight=abc\nFirstRun=0x0\nUltimoFormato=CLI\n"
                "CheckNoMostrarMsgGuardada=1\n",
                kHalf,
                -30,
                {400, 313},
                "clipboardAction",
                false,
                true},
        IniCase{"DollarHexTopSmallSizeAndLowerCaseFormat",
                "[General]\ntop=$20\nleft=7\nwidth=200\nheight=10\nFirstRun=abc\nUltimoFormato=jpg\n",
                32,
                7,
                {200, 65},
                "jpgAction",
                true,
                false},
        IniCase{"FarLeftComesBackToTheMiddle",
                "[General]\nleft=99999\ntop=12\nUltimoFormato=BMP\nFirstRun=0\n",
                12,
                kHalf,
                {358, 313},
                "bmpAction",
                false,
                false},
        IniCase{"BadTopKeepsTheCentreAndGif",
                "[General]\ntop=0x\nleft=5\nUltimoFormato=GIF\nFirstRun=2\nCheckNoMostrarMsgGuardada=0\n",
                kCentre,
                5,
                {358, 313},
                "gifAction",
                true,
                false},
        IniCase{"PngIsReadExactly",
                "[General]\ntop=40\nleft=30\nUltimoFormato=PNG\nFirstRun=0\n",
                40,
                30,
                {358, 313},
                "pngAction",
                false,
                false},
        IniCase{"LowerCasePngIsNotAFormat",
                "[General]\ntop=40\nleft=30\nUltimoFormato=png\nFirstRun=0\n",
                40,
                30,
                {358, 313},
                "jpgAction",
                false,
                false}),
    [](const ::testing::TestParamInfo<IniCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(MainWindowTest, WithoutAFileTheFirstRunShowsTheHelp)
{
    // No file is written here, so everything the window shows comes from the defaults.
    main->session().folder = folder();
    main->show();
    testkit::child<QTimer>(*main, "firstRunHelpTimer")->start();
    testkit::pumpUntil([this] { return !testkit::child<QTimer>(*main, "firstRunHelpTimer")->isActive(); });
    EXPECT_TRUE(main->firstRun());
    EXPECT_EQ(shown().filter(QStringLiteral("Ayuda rápida: -Posicionar")).size(), 1);
    EXPECT_TRUE(testkit::child<QAction>(*main, "jpgAction")->isChecked());
}

TEST_F(MainWindowTest, ClosingWritesThePreferences)
{
    main->session().folder = folder();
    // Closing does not create a missing folder but warns instead, as a later test shows, so it is
    // made here.
    QDir().mkpath(folder());
    main->show();
    // Moving and resizing come after show(), because showing places the window from the
    // preferences.
    main->move(33, 44);
    main->resize(300, 200);
    testkit::child<QAction>(*main, "gifAction")->setChecked(true);
    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    EXPECT_TRUE(main->close());
    QFile f(folder() + QStringLiteral("/Fotomarco.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Line ends are reduced to \n before comparing, so the test fixes the keys, their order and
    // their values. FirstRun is 0 although this was a first run: closing ends it.
    EXPECT_EQ(
        QString::fromUtf8(f.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        QStringLiteral("[General]\ntop=44\nleft=33\nwidth=300\nheight=200\nCheckNoMostrarMsgGuardada=1\n"
                       "FirstRun=0\nUltimoFormato=GIF\nWEB=https://fotomarco.example.org\n"));
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(MainWindowTest, PngFollowsBmpInTheFormatGroupAndIsStoredAtClose)
{
    main->session().folder = folder();
    QDir().mkpath(folder());
    main->show();
    QStringList texts;
    for (QAction* a : testkit::child<QActionGroup>(*main, "formatGroup")->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("JPG (para fotos)"), QStringLiteral("GIF (para imágenes)"),
                                  QStringLiteral("BMP"), QStringLiteral("PNG"),
                                  QStringLiteral("Copiar al portapapeles")}));
    // The order in the menu is checked apart from the order in the group, since the two lists are
    // filled independently. indexOf() gives -1 for an absent item, so a menu lacking both fails as
    // well.
    const QList<QAction*> menu = testkit::child<QMenu>(*main, "menu")->actions();
    EXPECT_EQ(menu.indexOf(testkit::child<QAction>(*main, "pngAction")),
              menu.indexOf(testkit::child<QAction>(*main, "bmpAction")) + 1);
    testkit::child<QAction>(*main, "pngAction")->trigger();
    EXPECT_TRUE(testkit::child<QAction>(*main, "pngAction")->isChecked());
    EXPECT_FALSE(testkit::child<QAction>(*main, "jpgAction")->isChecked());
    EXPECT_TRUE(main->close());
    QFile f(folder() + QStringLiteral("/Fotomarco.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The line feeds on both sides make this match a complete line and not part of a longer one.
    EXPECT_TRUE(QString::fromUtf8(f.readAll())
                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                    .contains(QStringLiteral("\nUltimoFormato=PNG\n")));
}

TEST_F(MainWindowTest, WithoutAFolderWarnsAndClosesAnyway)
{
    // This subfolder is never made, so saving must fail.
    main->session().folder = folder() + QStringLiteral("/borrada");
    main->show();
    EXPECT_TRUE(main->close());
    EXPECT_EQ(shown(),
              QStringList({QStringLiteral(
                  "Error guardando configuración: No se pudo guardar el archivo con tus preferencias :-(")}));
    // The box has no owner. value(0) would also give null for an empty list, but the comparison
    // above has already shown that there is exactly one box.
    EXPECT_EQ(owners().value(0), nullptr);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, UnexpectedErrorAsksWhetherToClose)
{
    main->session().folder = folder();
    // With the folder present, the missing file at the end can only mean that nothing was written,
    // not that writing failed.
    QDir().mkpath(folder());
    main->show();

    answerWith = platform::MessageAnswer::No;
    main->unexpectedError(QStringLiteral("Cannot open clipboard"));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0], QStringLiteral("Error no esperado: Cannot open clipboard\r\nOcurrió un error no "
                                         "esperado! :-( ¿Cerrar el programa?"));
    EXPECT_TRUE(main->isVisible());

    // Yes ends the message loop at once, and the program without writing the preferences.
    answerWith = platform::MessageAnswer::Yes;
    // Queued instead of called directly: leaving an event loop works only while one is running,
    // and exec() starts further down.
    QTimer::singleShot(0, main.get(), [this] { main->unexpectedError(QStringLiteral("x")); });
    QTimer deadline;
    deadline.setSingleShot(true);
    // If Yes fails to end the loop, this does so after five seconds with code 7, and the
    // comparison with 0 fails instead of the test hanging.
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    deadline.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    main->close();
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/Fotomarco.ini")));
}

} // namespace
