// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's animated GIF recording: start and stop from the menu item, the button
// and the hot key, the file named as a capture, the frame that stays put and shows a red
// border outside the hole, failures and the one hot-key warning.

#include "app/AfterCaptureDialog.h"
#include "app/GifRecorder.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "tests/support/EventPump.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using testkit::pumpFor;

// A hot key that answers a fixed registration status and can be "pressed".
class FixedHotKey final : public platform::HotKey {
public:
    // The status is fixed for the object's life; a test that needs another one builds the window
    // again through makeWindow.
    explicit FixedHotKey(platform::HotKeyStatus status = platform::HotKeyStatus::Registered) : status_(status)
    {
    }
    // Keeps the id the window registers with, so that press() later emits the same one and the
    // window recognises its own key.
    platform::HotKeyStatus registerHotKey(int id) override
    {
        id_ = id;
        return status_;
    }
    // Does nothing, so isRegistered() goes on answering from the fixed status even after this
    // call.
    void unregisterHotKey() override {}
    bool isRegistered() const override { return status_ == platform::HotKeyStatus::Registered; }
    void press() { emit pressed(id_); }

private:
    platform::HotKeyStatus status_;
    // Stays 0 until registerHotKey runs, so a press before that would emit an id nobody
    // registered.
    int id_ = 0;
};

// Runs what a test gives it while the window stands aside, as presses that arrive in
// that half second do.
class PauseWithPresses final : public platform::Pause {
public:
    // Work for one wait: it is emptied when it runs and must be set again for the next.
    std::function<void()> during;
    // Ignores the requested time and returns at once, so the tests do not spend the real delay.
    void wait(int) override
    {
        // The function is taken out before it is called. A press that led to another wait would
        // otherwise run the same presses again, without end.
        if (auto presses = std::exchange(during, nullptr))
            presses();
    }
};

class MainWindowRecording : public MainWindowFixture {
protected:
    // The fixture has already built a window with its own hot keys; makeWindow replaces it with
    // one whose keys the tests can press.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        makeWindow(platform::HotKeyStatus::Registered, platform::HotKeyStatus::Registered);
    }

    // A main window whose two hot keys answer these registrations, shown with a
    // 200 x 100 hole and the dialogs made; captures go to folder() as "clip".
    void makeWindow(platform::HotKeyStatus capture, platform::HotKeyStatus record)
    {
        // Both pointers refer to dialogs of the window about to be destroyed; createDialogs()
        // below makes the new ones available.
        afterCapture = nullptr;
        options = nullptr;
        // The old window goes before its hot keys are replaced in the services, so it never lives
        // on with keys that have been destroyed.
        main.reset();
        messagesShown.clear();
        services.setHotKey(std::make_unique<FixedHotKey>(capture));
        auto hotKey = std::make_unique<FixedHotKey>(record);
        // The address is kept before ownership moves to the services, because the unique_ptr is
        // empty afterwards.
        recordHotKey = hotKey.get();
        services.setRecordHotKey(std::move(hotKey));
        screen->screenRect = QRect(0, 0, 640, 480);
        QDir().mkpath(folder());
        // Built after the services are complete, so that the new window registers the two keys
        // just set.
        main = std::make_unique<MainWindow>(services);
        createDialogs();
        testkit::child<QLineEdit>(*options, "patternEdit")->setText(QStringLiteral("clip"));
        testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")
            ->setChecked(true); // no modal dialog in a test
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
        // The session folder carries a trailing slash, while folder() has none.
        main->session().folder = folder() + u'/';
        main->show();
        // The frame takes 4 pixels at the left, right and bottom and 59 at the top, so a 200 x 100
        // hole needs a window of 208 x 163.
        main->setGeometry(40, 30, 4 + 200 + 4, 59 + 100 + 4);
        // Lets the events of showing and placing the window run before a test reads its geometry
        // or starts recording.
        pumpFor(20);
    }

    QString folder() const { return home() + QStringLiteral("/capturas"); }
    // Hidden files are listed too, so a GIF left under a name with a leading dot would also be
    // noticed.
    QStringList gifFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("*.gif")}, QDir::Files | QDir::Hidden);
    }
    // Puts a message into one "title: text" line, so a test can compare title and text together
    // and print them when it fails.
    QStringList shown() const
    {
        QStringList lines;
        for (const auto& r : messagesShown)
            lines << r.title + QStringLiteral(": ") + r.text;
        return lines;
    }

    // Not owned: the services hold the key. makeWindow renews the pointer, and an older copy
    // dangles after that call.
    FixedHotKey* recordHotKey = nullptr;
};

TEST_F(MainWindowRecording, TheMenuItemFollowsOptionsAndItsCaptionTellsWhatAPressDoes)
{
    const QList<QAction*> menu = testkit::child<QMenu>(*main, "menu")->actions();
    // Position in the menu is compared by index, so recording must come directly after options
    // with no separator between them.
    EXPECT_EQ(menu.indexOf(testkit::child<QAction>(*main, "recordAction")),
              menu.indexOf(testkit::child<QAction>(*main, "optionsAction")) + 1);
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
    EXPECT_FALSE(testkit::child<QToolButton>(*main, "recordButton")->isChecked());

    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording()) << shown().join(u'\n').toStdString();
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Detener grabación"));
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "recordButton")->isChecked());
    // Read straight after the start with no events run in between, so the elapsed time is still
    // 0:00.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Grabando GIF animado (0:00)"));

    // Started from the menu and stopped with the button: both act on one recording, and the
    // caption and the checked state must follow whichever was used.
    testkit::child<QToolButton>(*main, "recordButton")->click();
    EXPECT_FALSE(main->isRecording());
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
    EXPECT_FALSE(testkit::child<QToolButton>(*main, "recordButton")->isChecked());
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Fotomarco - por ")));
    EXPECT_TRUE(messagesShown.empty()) << shown().join(u'\n').toStdString();
}

TEST_F(MainWindowRecording, TheFrameAreaIsRecordedIntoAFreeNameFromThePatternAndOfferedAsTheLastCapture)
{
    // Occupies "clip.gif", the first name the pattern would give, so the recording has to move on
    // to "clip [2].gif" and leave this file alone.
    QFile taken(folder() + QStringLiteral("/clip.gif"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("not ours");
    taken.close();

    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    // The first grab happens within the start itself, before any event is pumped. value(0) gives
    // an empty rectangle if there was none, so the check fails instead of reading past the list.
    EXPECT_EQ(screen->grabs.value(0), main->holeOnScreen());
    EXPECT_EQ(screen->grabs.value(0).size(), QSize(200, 100));
    // Time for further frames to be grabbed before the stop.
    pumpFor(250);
    recordHotKey->press(); // CTRL+SHIFT+F12 stops it
    EXPECT_FALSE(main->isRecording());

    const QString path = folder() + QStringLiteral("/clip [2].gif");
    EXPECT_EQ(testkit::child<QLabel>(*afterCapture, "pathLabel")->text(), path);
    EXPECT_TRUE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first six bytes of a GIF are its signature and version, enough to tell that a GIF was
    // written under this name.
    EXPECT_EQ(f.read(6), QByteArray("GIF89a"));
    EXPECT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("not ours"));
    // Messages may arrive through the event loop, so it runs once more before the list is expected
    // to be empty.
    pumpFor(20);
    EXPECT_TRUE(messagesShown.empty()) << shown().join(u'\n').toStdString();
}

TEST_F(MainWindowRecording, TheRedBorderLiesInTheFrameEdgeOutsideTheHoleAndGoesAtTheEnd)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    auto* edge = main->findChild<QWidget*>(QStringLiteral("recordingBorder"));
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->isVisible());
    // The hole in the window's own coordinates, built from left, top, width and height.
    // QRect::right() and bottom() are the last pixels inside, so the points tested below lie one
    // further out.
    const QRect hole(main->hole().left, main->hole().top, main->hole().width(), main->hole().height());
    // The mask is relative to the border widget; moving it by the widget's position puts it in the
    // same coordinates as the hole.
    const QRegion painted = edge->mask().translated(edge->pos());
    EXPECT_FALSE(painted.intersects(hole));
    // It surrounds the hole on every side.
    for (const QPoint& p :
         {QPoint(hole.left() - 1, hole.center().y()), QPoint(hole.right() + 1, hole.center().y()),
          QPoint(hole.center().x(), hole.top() - 1), QPoint(hole.center().x(), hole.bottom() + 1)})
        EXPECT_TRUE(painted.contains(p)) << p.x() << "," << p.y();
    // Rendering the window shows what is really painted, beyond what the mask allows. Two pixels
    // left of the hole falls within the 4-pixel edge.
    const QImage image = main->grab().toImage();
    EXPECT_EQ(image.pixelColor(hole.left() - 2, hole.center().y()), QColor(0xE0, 0, 0));

    // The second trigger stops the recording. The border is hidden and not destroyed, since the
    // pointer found above is used again.
    testkit::child<QAction>(*main, "recordAction")->trigger();
    EXPECT_FALSE(edge->isVisible());
}

TEST_F(MainWindowRecording, TheFrameStaysAndCapturesWaitWhileRecording)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    const QRect before = main->geometry();
    // Grabs counted from here belong to the time after the start, when captures must be refused.
    const int grabsAtStart = int(screen->grabs.size());

    // With CTRL an arrow would move the window and without it resize it; both ways are tried, then
    // the preset and the size dialog.
    main->keyStep(Qt::Key_Right, Qt::ControlModifier);
    main->keyStep(Qt::Key_Down, Qt::NoModifier);
    main->setPresetSize(320, 240);
    main->showSizeDialog();
    // These two go directly to the widget, past the program's own commands, as a change from the
    // desktop would. The window has to put its geometry back, which the pumping below gives it
    // time to do.
    main->move(before.topLeft() + QPoint(30, 20));
    main->resize(before.size() + QSize(10, 10));
    pumpFor(50);
    EXPECT_EQ(main->geometry(), before);
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(testkit::child<QToolButton>(*main, "captureButton")),
                       static_cast<QWidget*>(testkit::child<QToolButton>(*main, "fullScreenButton")),
                       static_cast<QWidget*>(testkit::child<QToolButton>(*main, "activeWindowButton"))})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(testkit::child<QAction>(*main, "preset320x240Action")->isEnabled());

    // CTRL+F12 during a recording is refused quietly: no capture file, the recording goes on.
    main->captureHotKeyPressed(platform::HotKey::defaultId);
    // The refusal is tried through the hot-key handler and through capture() itself.
    main->capture();
    EXPECT_TRUE(main->isRecording());
    for (const QRect& r : screen->grabs.mid(grabsAtStart))
        EXPECT_EQ(r.size(), QSize(200, 100));
    // Stops the recording, after which the disabled controls must be usable again.
    testkit::child<QAction>(*main, "recordAction")->trigger();
    // A recording writes a GIF, so a .jpg here would mean that one of the two capture requests got
    // through.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).filter(QStringLiteral(".jpg")), QStringList());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "captureButton")->isEnabled());
    EXPECT_TRUE(testkit::child<QAction>(*main, "preset320x240Action")->isEnabled());

    // And once stopped the frame moves again.
    main->keyStep(Qt::Key_Right, Qt::NoModifier);
    // The plain right arrow widens the frame by one pixel, from 208 to 209.
    EXPECT_EQ(main->width(), before.width() + 1);
}

TEST_F(MainWindowRecording, FullScreenModeRecordsTheScreenWithTheWindowHidden)
{
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    testkit::child<QSpinBox>(*options, "framesPerSecondSpin")->setValue(30);
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    EXPECT_FALSE(main->isVisible());
    // The grab covers the whole 640 x 480 screen set in makeWindow, not the hole.
    EXPECT_EQ(screen->grabs.value(0), QRect(0, 0, 640, 480));
    // With the window hidden its button and menu are out of reach, so the hot key is what ends the
    // recording, and the window must then come back.
    recordHotKey->press();
    EXPECT_FALSE(main->isRecording());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(gifFiles(), QStringList({QStringLiteral("clip.gif")}));
}

// The key again, a second `--grabar`, the menu item or a capture while the window steps
// aside for a full-screen or active-window recording: one recording, no capture.
TEST_F(MainWindowRecording, PressesWhileTheRecordingStartsAreDropped)
{
    auto pause = std::make_unique<PauseWithPresses>();
    // The services take the pause over; this pointer stays usable while they hold it.
    PauseWithPresses* presses = pause.get();
    services.setPause(std::move(pause));
    for (const char* mode : {"fullScreenButton", "activeWindowButton"}) {
        SCOPED_TRACE(mode);
        // Starts both passes with an empty folder; otherwise the second recording would be named
        // "clip [2].gif" and the file check at the end would fail.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        screen->grabs.clear();
        testkit::child<QToolButton>(*main, mode)->click();
        // Starts as true, so the check after the press also fails if the pause never ran the
        // lambda.
        bool recordingDuring = true;
        // The lambda refers to a local of this pass. That holds because it runs inside the press
        // below and is dropped once it has run.
        presses->during = [&] {
            recordingDuring = main->isRecording();
            recordHotKey->press();
            recordHotKey->press();
            testkit::child<QAction>(*main, "recordAction")->trigger();
            testkit::child<QToolButton>(*main, "captureButton")->click();
        };
        // This one press goes through the whole start, including the wait in which the other
        // presses arrive, and returns with the recording running.
        recordHotKey->press();
        EXPECT_FALSE(recordingDuring) << "not recording yet while the window steps aside";
        ASSERT_TRUE(main->isRecording());
        EXPECT_EQ(screen->grabs.size(), 1) << "the first frame only: no second start, no capture";
        // Starting a recording counts as one capture; the five dropped requests must not add to
        // it.
        EXPECT_EQ(main->session().captures, 1);
        recordHotKey->press();
        EXPECT_FALSE(main->isRecording());
        pumpFor(20);
        // Lists files of any kind, so a picture from the capture button would show up as well.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList({QStringLiteral("clip.gif")}));
        EXPECT_EQ(shown(), QStringList());
        // Back to zero, so that the second mode also expects exactly 1.
        main->session().captures = 0;
    }
}

TEST_F(MainWindowRecording, AFailedGrabEndsWithTheSaveErrorAndNoFile)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    // Set after the start, so the first frame succeeds and a later one fails.
    screen->fail = true;
    // The failing grab comes from the event loop, so the test pumps until the recording has ended
    // by itself.
    testkit::pumpUntil([this] { return !main->isRecording(); });
    pumpFor(20);
    EXPECT_FALSE(main->isRecording());
    // The part already recorded must not stay behind, not even as a hidden GIF.
    EXPECT_EQ(gifFiles(), QStringList());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Error: La imagen no se pudo guardar")))
        << shown()[0].toStdString();
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
}

TEST_F(MainWindowRecording, AnUnwritableFolderRefusesTheStartWithTheSaveError)
{
    // makeWindow creates folder() but not these subfolders, so the file cannot be opened there.
    main->session().folder = folder() + QStringLiteral("/no/existe/");
    testkit::child<QAction>(*main, "recordAction")->trigger();
    EXPECT_FALSE(main->isRecording());
    // No events are pumped before this check: the error is shown before the trigger returns.
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Error: La imagen no se pudo guardar")));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
}

// The desktop's refusal (the portal's text) is what the user reads, at the start and
// while recording; nothing is saved.
TEST_F(MainWindowRecording, ADesktopRefusalShowsItsOwnReason)
{
    const std::string refusal =
        "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla.";
    // The two passes follow different paths: in the first the initial grab is refused and
    // recording never begins, in the second a later frame ends a running one.
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the start" : "while recording");
        messagesShown.clear();
        screen->refusal = atStart ? refusal : std::string();
        testkit::child<QAction>(*main, "recordAction")->trigger();
        if (!atStart) {
            ASSERT_TRUE(main->isRecording());
            screen->refusal = refusal;
            testkit::pumpUntil([this] { return !main->isRecording(); });
        }
        pumpFor(20);
        EXPECT_FALSE(main->isRecording());
        ASSERT_EQ(shown().size(), 1);
        // The reason stands alone after the title, in place of the general text about an image
        // that could not be saved.
        EXPECT_EQ(shown()[0], QStringLiteral("Error: ") + QString::fromStdString(refusal));
        EXPECT_EQ(gifFiles(), QStringList());
        screen->refusal.clear();
    }
}

TEST_F(MainWindowRecording, ClosingTheWindowKeepsTheRecording)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    EXPECT_TRUE(main->close());
    // Nothing is pumped after close(), so the file must be finished under its final name before
    // close() returns.
    EXPECT_EQ(gifFiles(), QStringList({QStringLiteral("clip.gif")}));
}

TEST_F(MainWindowRecording, OneWarningNamesEveryHotKeyAnotherProgramHolds)
{
    using S = platform::HotKeyStatus;
    const QString title = QStringLiteral("Hot-key no activada: ");
    // A busy key is reported by name, and two busy keys share one message in the plural.
    // NotAvailable in both gives no message, which the empty text stands for.
    const struct {
        S capture, record;
        QString text;
    } cases[] = {
        {S::InUse, S::Registered,
         QStringLiteral(
             "No se pudo registrar la hot-key CTRL+F12 porque está siendo usada por otra aplicación.")},
        {S::Registered, S::InUse,
         QStringLiteral(
             "No se pudo registrar la hot-key CTRL+SHIFT+F12 (grabar GIF animado) porque está siendo "
             "usada por otra aplicación.")},
        {S::InUse, S::InUse,
         QStringLiteral(
             "No se pudieron registrar las hot-keys CTRL+F12 y CTRL+SHIFT+F12 porque están siendo usadas "
             "por otra aplicación.")},
        {S::NotAvailable, S::NotAvailable, QString()},
    };
    for (const auto& testCase : cases) {
        // Registration belongs to building the window, so each case needs a new one; this also
        // clears the messages of the case before.
        makeWindow(testCase.capture, testCase.record);
        // The warning may come through the event loop, so it is given time before the list is
        // compared as a whole, which also rules out a second message.
        pumpFor(30);
        EXPECT_EQ(shown(), testCase.text.isEmpty() ? QStringList() : QStringList({title + testCase.text}));
    }
}

} // namespace
