// SPDX-License-Identifier: GPL-3.0-or-later
// One capture from start to end, against a fake main window, desktop and screen.

#include "CaptureFakes.h"
#include "app/CaptureOperation.h"
#include "tests/support/FakeServices.h"
#include "tests/support/PythonOracle.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

// Runs performCapture with fakes for the main window, the desktop's windows and the screen, while
// the files themselves are really written under a temporary folder. The three fakes append to one
// shared list of steps, so a test reads the order of actions across them as plain text. Session,
// host and buffers live as long as one test, so a second capture there starts from what the first
// left behind. Saved pictures are judged by reading them back with Pillow, not by the program's
// own code.
std::string joined(const QStringList& l)
{
    return l.join(u'\n').toStdString();
}

// GoogleTest builds a new fixture for each test, so counters, folders and steps never pass from
// one test to another. Members are destroyed in reverse order: services goes before host, so the
// step list inside host outlives the services that were set up to write to it.
class CaptureOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no capture runs without a
        // valid temporary folder.
        ASSERT_TRUE(dir_.isValid());
        // The folder does not exist yet and has no trailing slash. Tests rely on both: the capture
        // has to create it, and a save to file adds the slash.
        session.folder = dir_.path() + QStringLiteral("/capturas");
        windows =
            testkit::install<testkit::FakeWindowQueries>(services, &platform::PlatformServices::setWindows);
        screen = testkit::install<testkit::FakeScreen>(services, &platform::PlatformServices::setScreen);
        services.setClipboard(std::make_unique<platform::QtClipboard>());
        // Window 7 is the one in front unless a test changes it. Its title is what %titulo expands
        // to, and its 64x48 rectangle is what an active window capture should grab.
        windows->active = 7;
        windows->windows[7] = {QRect(100, 50, 64, 48), true, QStringLiteral("Editor")};
        // Both fakes get the address of the host's list, which is what puts a grab in its place
        // between the window's own steps.
        windows->steps = &host.steps;
        screen->steps = &host.steps;
    }

    void capture() { performCapture(host, services, buffers, session); }

    // Every file and folder under the temporary folder, relative to it.
    QStringList allEntries() const
    {
        QStringList entries;
        // Hidden is needed for names that begin with a dot, and System for links whose target is
        // missing; without them a stray file could go unnoticed.
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(dir_.path()).relativeFilePath(it.next());
        // The iterator promises no order, so the list is sorted before tests compare it as a
        // whole.
        entries.sort();
        return entries;
    }

    QTemporaryDir dir_;
    CaptureSession session;
    FakeHost host;
    platform::PlatformServices services;
    // Plain pointers to the installed fakes, valid from SetUp on, through which tests change what
    // the desktop and screen answer.
    testkit::FakeWindowQueries* windows = nullptr;
    testkit::FakeScreen* screen = nullptr;
    CaptureBuffers buffers;
};

TEST_F(CaptureOperationTest, FrameStepByStep)
{
    // The first capture has number 1, so with the title "Editor" this pattern gives "Editor 1".
    host.values.namePattern = QStringLiteral("%titulo %n");
    // Kept before the capture, because the caption is replaced during it and must come back to
    // this text.
    const QString previous = host.currentCaption;
    capture();

    const QString path = dir_.path() + QStringLiteral("/capturas/Editor 1.jpg");
    // The whole list is compared, so an added, missing or moved step fails. In frame mode the
    // window is brought to the front rather than hidden, and the caption is restored only after
    // the grab and the sound.
    EXPECT_EQ(joined(host.steps),
              joined(QStringList({"enable last capture", "caption Capturando...", "read title", "front",
                                  "grab 30x40", "sound", "caption " + previous, "front", "taken",
                                  "path " + path, "dialog"})));
    EXPECT_EQ(session.captures, 1);
    EXPECT_EQ(session.folder, dir_.path() + QStringLiteral("/capturas/")); // keeps its trailing slash
    EXPECT_EQ(screen->grabs.value(0), QRect(10, 20, 30, 40));
    // JPEG loses some precision, so the pixel only has to be within 8 of (200, 30, 40) on each
    // channel.
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                            "r,g,b=im.getpixel((5,5))\n"
                                            "print(im.format, im.size, abs(r-200)<8 and abs(g-30)<8 and "
                                            "abs(b-40)<8)"),
                             path),
              QStringLiteral("JPEG (30, 40) True"));
}

TEST_F(CaptureOperationTest, FullScreenAndActiveWindowHideTheMainWindow)
{
    host.values.mode = CaptureMode::FullScreen;
    host.sound = false;
    host.suppressed = true;
    capture();
    // Only the first seven steps matter here: hide must come before the grab, so the window is not
    // in the picture, and show before the caption is restored.
    EXPECT_EQ(joined(host.steps.mid(0, 7)),
              joined(QStringList({"enable last capture", "caption Capturando...", "read title", "hide",
                                  "grab 320x200", "show", "caption " + host.currentCaption})));
    EXPECT_FALSE(host.steps.contains("sound"));
    EXPECT_FALSE(host.steps.contains("dialog"));

    host.steps.clear();
    host.values.mode = CaptureMode::ActiveWindow;
    capture();
    EXPECT_TRUE(host.steps.contains("grab 64x48"));
    EXPECT_EQ(screen->grabs.last(), QRect(100, 50, 64, 48));
    EXPECT_EQ(session.captures, 2);

    // Nothing in front (no window manager, nothing focused): the whole screen.
    windows->active = platform::noWindow;
    // With no window id and no described window there is no rectangle to use, so the expected grab
    // is the screen's own.
    windows->windows.clear();
    capture();
    EXPECT_EQ(screen->grabs.last(), screen->screenRect);
}

TEST_F(CaptureOperationTest, ButtonInActiveWindowModeOnlyWarns)
{
    host.values.mode = CaptureMode::ActiveWindow;
    host.active = true;
    capture();
    // This message is the only step: the guard acts before the caption changes, the counter rises
    // or the capture folder is made.
    EXPECT_EQ(joined(host.steps), joined(QStringList({"message Error " + texts::activeWindowGuard()})));
    EXPECT_EQ(session.captures, 0);
    EXPECT_TRUE(allEntries().isEmpty());
}

TEST_F(CaptureOperationTest, SaveErrorWarnsWithTheFolderAndGoesOn)
{
    session.folder = dir_.path() + QStringLiteral("/no/existe"); // two levels: cannot be made
    capture();
    const QString withSlash = session.folder;
    EXPECT_TRUE(withSlash.endsWith(u'/'));
    // The message ends with the folder as the session holds it after the capture, slash included,
    // so it is built from the updated value.
    const qsizetype i = host.steps.indexOf("message Error " + texts::saveError() + withSlash);
    ASSERT_GE(i, 0) << host.steps.join(u'\n').toStdString();
    // A failed save does not cut the capture short: the sound and the caption still follow the
    // message.
    EXPECT_EQ(joined(host.steps.mid(i + 1, 2)),
              joined(QStringList({"sound", "caption " + host.currentCaption})));
    EXPECT_FALSE(host.steps.filter("path ").size());
    EXPECT_FALSE(host.steps.contains("dialog"));
    // The last capture still has its starting value, since no file was written, although the
    // counter below has gone up.
    EXPECT_EQ(host.lastCapture, QStringLiteral("LabelPath"));
    EXPECT_EQ(session.captures, 1);
}

TEST_F(CaptureOperationTest, PngCaptureKeepsThePixelsAndShowsTheDialog)
{
    host.values.namePattern = QStringLiteral("x");
    host.values.format = OutputFormat::PNG;
    capture();
    const QString path = dir_.path() + QStringLiteral("/capturas/x.png");
    EXPECT_EQ(host.lastCapture, path);
    EXPECT_TRUE(host.steps.contains("dialog"));
    // PNG is lossless, so the set of colours must be exactly one, without the tolerance the JPEG
    // test needs.
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                            "print(im.format, im.mode, im.size, sorted(set(im.getdata())))"),
                             path),
              QStringLiteral("PNG RGB (30, 40) [(200, 30, 40)]"));

    // A failed PNG save reports the folder as the other formats do, and leaves nothing.
    host.steps.clear();
    session.folder = dir_.path() + QStringLiteral("/no/existe");
    capture();
    EXPECT_EQ(host.steps.filter("message Error " + texts::saveError()).size(), 1);
    EXPECT_FALSE(host.steps.contains("dialog"));
    // A failed save leaves the path of the earlier, successful capture in place.
    EXPECT_EQ(host.lastCapture, path);
}

TEST_F(CaptureOperationTest, ClipboardWritesNoFile)
{
    host.values.format = OutputFormat::Clipboard;
    capture();
    // With no file to name, the path shown is the folder, and a message takes the place of the
    // dialog.
    EXPECT_EQ(
        joined(host.steps.mid(host.steps.size() - 2)),
        joined(QStringList({"path " + session.folder, "message Captura realizada " + texts::copied()})));
    EXPECT_FALSE(host.steps.contains("dialog"));
    // Unlike a save to file, a clipboard capture leaves the folder text without a slash; the
    // folder itself is still created, as the next check shows.
    EXPECT_FALSE(session.folder.endsWith(u'/'));
    EXPECT_EQ(joined(allEntries()), "capturas");
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(30, 40));
}

TEST_F(CaptureOperationTest, FreeNames)
{
    host.values.namePattern = QStringLiteral("x");
    host.suppressed = true;
    QDir().mkpath(session.folder + QStringLiteral("/y.bmp")); // a folder of the name
    // The target "fuera" does not exist, so this link is dangling. A plain existence check follows
    // links and would call z.jpg free, and the save would then create the target.
    QFile::link(dir_.path() + QStringLiteral("/fuera"), session.folder + QStringLiteral("/z.jpg"));
    // Each new number is added to the last name tried, not put in place of the old one: x.jpg,
    // then x [2].jpg, then x [2] [3].jpg.
    for (int i = 0; i < 3; ++i)
        capture();
    host.values.namePattern = QStringLiteral("z");
    capture();
    EXPECT_EQ(
        joined(allEntries()),
        joined(QStringList({"capturas", "capturas/x [2] [3].jpg", "capturas/x [2].jpg", "capturas/x.jpg",
                            "capturas/y.bmp", "capturas/z [2].jpg", "capturas/z.jpg"})));
    EXPECT_FALSE(
        QFileInfo::exists(dir_.path() + QStringLiteral("/fuera"))); // nothing written through the link

    // A folder does not count as taken: the save fails on it.
    host.values.namePattern = QStringLiteral("y");
    host.values.format = OutputFormat::BMP;
    capture();
    // The steps were never cleared, so a count of one also shows that the four earlier captures
    // saved without an error.
    EXPECT_EQ(host.steps.filter("message Error").size(), 1);
}

TEST_F(CaptureOperationTest, TitlesOfAnyContentGiveAFileInTheFolder)
{
    host.values.namePattern = QStringLiteral("%titulo");
    host.suppressed = true;
    const QStringList titles = {QStringLiteral("\"comillas\" y 'otras'"),
                                QStringLiteral("$(touch /tmp/fotomarco-pwned) `id`"),
                                QStringLiteral("línea\nnueva"),
                                QStringLiteral("../../fuera"),
                                QStringLiteral("/etc/passwd"),
                                QStringLiteral(".."),
                                QStringLiteral("-rf *"),
                                QString()};
    // The same window gets each title in turn, and with the pattern "%titulo" the title alone
    // decides the file name.
    for (const QString& t : titles) {
        windows->windows[7].title = t;
        capture();
    }
    // Hidden matters here, because the titles that begin with a dot, and the empty one, give names
    // such as "...jpg" and ".jpg".
    const QStringList files = QDir(session.folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Equal counts mean that no title failed to save and that no two ended up in one file.
    EXPECT_EQ(files.size(), titles.size()) << files.join(u'|').toStdString();
    // The extra entry is the capture folder itself.
    EXPECT_EQ(allEntries().size(), titles.size() + 1); // nothing outside the capture folder
    EXPECT_TRUE(files.contains(QStringLiteral(".. .. fuera.jpg")));
    EXPECT_TRUE(files.contains(QStringLiteral(" etc passwd.jpg")));
    EXPECT_TRUE(files.contains(QStringLiteral("...jpg")));
    EXPECT_TRUE(files.contains(QStringLiteral(".jpg")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/fotomarco-pwned")));
}

TEST_F(CaptureOperationTest, AnAreaWithoutWidthGivesEmptyFiles)
{
    host.suppressed = true;
    const std::pair<OutputFormat, qint64> cases[] = {
        {OutputFormat::JPG, 0}, {OutputFormat::BMP, 0}, {OutputFormat::PNG, 0}, {OutputFormat::GIF, 14}};
    // The second area has its right edge left of its left edge: 5 - 10 + 1 gives a width of -4. It
    // must behave like the width of zero.
    for (const QRect area : {QRect(10, 20, 0, 40), QRect(QPoint(10, 20), QPoint(5, 60))}) {
        for (const auto& [format, bytes] : cases) {
            host.area = area;
            host.values.format = format;
            host.steps.clear();
            capture();
            EXPECT_EQ(QFileInfo(host.lastCapture).size(), bytes) << host.lastCapture.toStdString();
            EXPECT_TRUE(QFileInfo(host.lastCapture).isFile());
        }
    }
    // In none of the eight captures was the screen asked for a picture.
    EXPECT_TRUE(screen->grabs.isEmpty());
}

TEST_F(CaptureOperationTest, TheChosenPaletteDecidesTheGifColours)
{
    host.values.format = OutputFormat::GIF;
    host.suppressed = true;
    const QString program =
        QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                       "print(im.info.get('version'), im.size, im.convert('RGB').getpixel((3,3)))");
    QStringList printed;
    // The source colour is the same for each palette, so differences in the printed pixel come
    // from the palette alone.
    for (int palette : {0, 1, 2, 3, 4}) {
        host.values.gifPalette = palette;
        capture();
        printed << oracle::pillow(program, host.lastCapture);
    }
    // Optimised keeps the colour; 256 colours is near it; 4 greys is grey; monochrome is black.
    EXPECT_EQ(printed.value(0), QStringLiteral("b'GIF87a' (30, 40) (200, 30, 40)"));
    EXPECT_TRUE(printed.value(1).startsWith(QStringLiteral("b'GIF87a' (30, 40) (")))
        << printed.value(1).toStdString();
    EXPECT_NE(printed.value(1), printed.value(2));
    // Splitting "b'GIF87a' (30, 40) (r, g, b)" at " (" leaves "r, g, b)" as field 2; the next line
    // drops the last bracket to get three numbers.
    const QString grey = printed.value(2).section(QStringLiteral(" ("), 2);
    const QStringList c = grey.chopped(1).split(QStringLiteral(", "));
    ASSERT_EQ(c.size(), 3) << printed.value(2).toStdString();
    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << printed.value(2).toStdString();
    EXPECT_EQ(printed.value(3), QStringLiteral("b'GIF87a' (30, 40) (0, 0, 0)"));
    // High quality keeps the colour exactly.
    EXPECT_EQ(printed.value(4), QStringLiteral("b'GIF87a' (30, 40) (200, 30, 40)"));
}

TEST_F(CaptureOperationTest, AGrabFailurePassesButBringsTheWindowBack)
{
    host.values.mode = CaptureMode::FullScreen;
    screen->fail = true;
    const QString previous = host.currentCaption;
    // The exception must reach the caller, but only after the hidden window is shown and its
    // caption restored.
    EXPECT_THROW(capture(), platform::ServiceUnavailable);
    EXPECT_EQ(joined(host.steps.mid(host.steps.size() - 2)),
              joined(QStringList({"show", "caption " + previous})));
    EXPECT_FALSE(host.steps.contains("sound"));
    // The capture is counted even though the grab threw.
    EXPECT_EQ(session.captures, 1);
}

TEST_F(CaptureOperationTest, ARefusedScreenPictureIsToldWithTheWindowBackAndNothingSaved)
{
    screen->refusal = "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla.";
    const QString previous = host.currentCaption;
    // Full screen hides the window and frame does not, so the refusal is tried with and without a
    // window to bring back.
    for (const CaptureMode mode : {CaptureMode::FullScreen, CaptureMode::Frame}) {
        host.steps.clear();
        host.values.mode = mode;
        EXPECT_NO_THROW(capture());
        const QString message = "message Error " + QString::fromStdString(screen->refusal);
        const qsizetype i = host.steps.indexOf(message);
        ASSERT_GE(i, 0) << joined(host.steps);
        // The message is owned by the window shown again, and the title comes back after it.
        if (mode == CaptureMode::FullScreen) {
            EXPECT_EQ(host.steps.value(i - 1), QStringLiteral("show"));
        }
        EXPECT_EQ(host.steps.mid(i + 1), QStringList({"caption " + previous}));
        EXPECT_FALSE(host.steps.contains("sound"));
    }
    EXPECT_EQ(allEntries(), QStringList({"capturas"}))
        << "the folder is made before the grab, and stays empty";
    EXPECT_EQ(host.lastCapture, QStringLiteral("LabelPath"));
}

TEST_F(CaptureOperationTest, AnActiveWindowTheDesktopCannotDescribeTakesTheScreenAndSaysSoOnce)
{
    host.values.mode = CaptureMode::ActiveWindow;
    host.suppressed = true;
    windows->active = platform::noWindow;
    windows->knowsEvery = false;
    const QString notice = "message Ventana activa " + texts::unknownWindow();
    capture();
    EXPECT_EQ(screen->grabs.last(), screen->screenRect);
    EXPECT_EQ(host.steps.count(notice), 1);
    EXPECT_LT(host.steps.indexOf("show"), host.steps.indexOf(notice)) << "said with the window back";

    // Only the steps are cleared. That the notice has been given is remembered between captures,
    // so the second one stays silent.
    host.steps.clear();
    capture();
    EXPECT_EQ(screen->grabs.last(), screen->screenRect);
    EXPECT_EQ(host.steps.count(notice), 0) << "only once";

    // A window it describes is taken as always, without a word.
    windows->active = 9;
    windows->windows[9] = {QRect(5, 6, 70, 80), true, QStringLiteral("X11")};
    capture();
    EXPECT_EQ(screen->grabs.last(), QRect(5, 6, 70, 80));
    EXPECT_EQ(session.captures, 3);
}

TEST_F(CaptureOperationTest, AnActiveWindowOnlyTheDesktopKnowsIsTheDesktopsCopyWithoutANotice)
{
    host.values.mode = CaptureMode::ActiveWindow;
    host.suppressed = true;
    windows->active = platform::noWindow;
    windows->knowsEvery = false;
    // The fake can now hand over its own copy of the active window, which must be preferred to
    // grabbing the whole screen.
    screen->desktopWindow = QSize(64, 48);
    capture();
    EXPECT_EQ(screen->desktopWindowGrabs, 1);
    EXPECT_TRUE(screen->grabs.isEmpty()) << "the screen was grabbed as well";
    EXPECT_EQ(host.steps.filter(QStringLiteral("message")), QStringList());
    EXPECT_EQ(session.captures, 1);

    // A window the window system describes is still taken by its rectangle.
    windows->active = 9;
    windows->windows[9] = {QRect(5, 6, 70, 80), true, QStringLiteral("X11")};
    capture();
    // Still one: once a rectangle is known, the desktop's copy is not asked for again.
    EXPECT_EQ(screen->desktopWindowGrabs, 1);
    EXPECT_EQ(screen->grabs, QList<QRect>{QRect(5, 6, 70, 80)});
}

TEST_F(CaptureOperationTest, NoWindowOnADesktopThatKnowsEveryWindowStaysSilent)
{
    host.values.mode = CaptureMode::ActiveWindow;
    host.suppressed = true;
    windows->active = platform::noWindow;
    // Unlike the tests above, knowsEvery keeps its default here, so having no window is a plain
    // answer and needs no notice.
    capture();
    EXPECT_EQ(host.steps.filter(QStringLiteral("message")), QStringList());
}

} // namespace

TEST_F(CaptureOperationTest, NamesTooLongForTheFileSystemAreShortenedAndSaved)
{
    host.suppressed = true;
    const QString euro99 = QString(99, QChar(0x20AC));                          // 297 bytes in UTF-8
    const QString emoji99 = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(99); // 4 bytes each
    // The counts push names past 255 bytes. 251 letters plus ".bmp" fit exactly, but " [2]" makes
    // 259. "captura" grows with each number: up to [51] it takes 7 + 32 + 210 + 4 = 253 bytes, and
    // [52] would make 258.
    const struct NameCase {
        const char* name;
        QString pattern;
        QString caption;
        OutputFormat format;
        int captures;
    } cases[] = {
        {"99 three-byte characters", QStringLiteral("%titulo"), euro99, OutputFormat::JPG, 3},
        {"99 four-byte characters", QStringLiteral("%titulo"), emoji99, OutputFormat::GIF, 3},
        {"251 bytes and a number", QString(251, u'a'), QString(), OutputFormat::BMP, 2},
        {"fixed pattern past [51]", QStringLiteral("captura"), QString(), OutputFormat::JPG, 70},
        {"long title past [51]", QStringLiteral("%titulo"), euro99, OutputFormat::BMP, 60},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting without the folder makes the file count below belong to this case alone; the
        // next capture creates it again.
        QDir(session.folder).removeRecursively();
        host.values.namePattern = c.pattern;
        windows->windows[7].title = c.caption;
        host.values.format = c.format;
        host.steps.clear();
        for (int i = 0; i < c.captures; ++i)
            capture();
        EXPECT_TRUE(host.steps.filter("message").isEmpty()) << joined(host.steps);
        const QStringList files = QDir(session.folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.size(), c.captures) << joined(files);
        for (const QString& a : files) {
            // The limit counts bytes on disk, not characters, so the name is measured in its
            // encoded form.
            const QByteArray bytes = QFile::encodeName(a);
            EXPECT_LE(bytes.size(), 255) << a.toStdString();
            EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "a character cut in half";
            EXPECT_FALSE(a.contains(QChar::ReplacementCharacter));
            EXPECT_GT(QFileInfo(session.folder + u'/' + a).size(), 0);
            // The name keeps its beginning.
            const QString start = c.caption.isEmpty() ? c.pattern.left(7) : c.caption.left(4);
            EXPECT_TRUE(a.startsWith(start)) << a.toStdString();
        }
    }
}
