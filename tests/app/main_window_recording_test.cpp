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
class HotKeyFija final : public platform::HotKey {
public:
    explicit HotKeyFija(platform::HotKeyStatus estado = platform::HotKeyStatus::Registered) : estado_(estado)
    {
    }
    platform::HotKeyStatus registerHotKey(int id) override
    {
        id_ = id;
        return estado_;
    }
    void unregisterHotKey() override {}
    bool isRegistered() const override { return estado_ == platform::HotKeyStatus::Registered; }
    void pulsar() { emit pressed(id_); }

private:
    platform::HotKeyStatus estado_;
    int id_ = 0;
};

// Runs what a test gives it while the window stands aside, as presses that arrive in
// that half second do.
class PauseWithPresses final : public platform::Pause {
public:
    std::function<void()> during;
    void wait(int) override
    {
        if (auto presses = std::exchange(during, nullptr))
            presses();
    }
};

class MainWindowRecording : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        crear(platform::HotKeyStatus::Registered, platform::HotKeyStatus::Registered);
    }

    // A main window whose two hot keys answer these registrations, shown with a
    // 200 x 100 hole and the dialogs made; captures go to folder() as "clip".
    void crear(platform::HotKeyStatus capture, platform::HotKeyStatus grabar)
    {
        afterCapture = nullptr;
        options = nullptr;
        main.reset();
        messagesShown.clear();
        services.setHotKey(std::make_unique<HotKeyFija>(capture));
        auto tecla = std::make_unique<HotKeyFija>(grabar);
        teclaGrabar = tecla.get();
        services.setRecordHotKey(std::move(tecla));
        screen->screenRect = QRect(0, 0, 640, 480);
        QDir().mkpath(folder());
        main = std::make_unique<MainWindow>(services);
        createDialogs();
        testkit::child<QLineEdit>(*options, "patternEdit")->setText(QStringLiteral("clip"));
        testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")
            ->setChecked(true); // no modal dialog in a test
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
        main->session().folder = folder() + u'/';
        main->show();
        main->setGeometry(40, 30, 4 + 200 + 4, 59 + 100 + 4);
        pumpFor(20);
    }

    QString folder() const { return home() + QStringLiteral("/capturas"); }
    QStringList archivos() const
    {
        return QDir(folder()).entryList({QStringLiteral("*.gif")}, QDir::Files | QDir::Hidden);
    }
    QStringList vistos() const
    {
        QStringList lista;
        for (const auto& r : messagesShown)
            lista << r.title + QStringLiteral(": ") + r.text;
        return lista;
    }

    HotKeyFija* teclaGrabar = nullptr;
};

TEST_F(MainWindowRecording, TheMenuItemFollowsOptionsAndItsCaptionTellsWhatAPressDoes)
{
    const QList<QAction*> menu = testkit::child<QMenu>(*main, "menu")->actions();
    EXPECT_EQ(menu.indexOf(testkit::child<QAction>(*main, "recordAction")),
              menu.indexOf(testkit::child<QAction>(*main, "optionsAction")) + 1);
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
    EXPECT_FALSE(testkit::child<QToolButton>(*main, "recordButton")->isChecked());

    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording()) << vistos().join(u'\n').toStdString();
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Detener grabación"));
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "recordButton")->isChecked());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Grabando GIF animado (0:00)"));

    testkit::child<QToolButton>(*main, "recordButton")->click();
    EXPECT_FALSE(main->isRecording());
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
    EXPECT_FALSE(testkit::child<QToolButton>(*main, "recordButton")->isChecked());
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Fotomarco - por ")));
    EXPECT_TRUE(messagesShown.empty()) << vistos().join(u'\n').toStdString();
}

TEST_F(MainWindowRecording, TheFrameAreaIsRecordedIntoAFreeNameFromThePatternAndOfferedAsTheLastCapture)
{
    QFile ocupado(folder() + QStringLiteral("/clip.gif"));
    ASSERT_TRUE(ocupado.open(QIODevice::WriteOnly));
    ocupado.write("not ours");
    ocupado.close();

    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    EXPECT_EQ(screen->grabs.value(0), main->holeOnScreen());
    EXPECT_EQ(screen->grabs.value(0).size(), QSize(200, 100));
    pumpFor(250);
    teclaGrabar->pulsar(); // CTRL+SHIFT+F12 stops it
    EXPECT_FALSE(main->isRecording());

    const QString ruta = folder() + QStringLiteral("/clip [2].gif");
    EXPECT_EQ(testkit::child<QLabel>(*afterCapture, "pathLabel")->text(), ruta);
    EXPECT_TRUE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(6), QByteArray("GIF89a"));
    EXPECT_TRUE(ocupado.open(QIODevice::ReadOnly));
    EXPECT_EQ(ocupado.readAll(), QByteArray("not ours"));
    pumpFor(20);
    EXPECT_TRUE(messagesShown.empty()) << vistos().join(u'\n').toStdString();
}

TEST_F(MainWindowRecording, TheRedBorderLiesInTheFrameEdgeOutsideTheHoleAndGoesAtTheEnd)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    auto* edge = main->findChild<QWidget*>(QStringLiteral("recordingBorder"));
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->isVisible());
    const QRect hueco(main->hole().left, main->hole().top, main->hole().width(), main->hole().height());
    const QRegion pintado = edge->mask().translated(edge->pos());
    EXPECT_FALSE(pintado.intersects(hueco));
    // It surrounds the hole on every side.
    for (const QPoint& p :
         {QPoint(hueco.left() - 1, hueco.center().y()), QPoint(hueco.right() + 1, hueco.center().y()),
          QPoint(hueco.center().x(), hueco.top() - 1), QPoint(hueco.center().x(), hueco.bottom() + 1)})
        EXPECT_TRUE(pintado.contains(p)) << p.x() << "," << p.y();
    const QImage imagen = main->grab().toImage();
    EXPECT_EQ(imagen.pixelColor(hueco.left() - 2, hueco.center().y()), QColor(0xE0, 0, 0));

    testkit::child<QAction>(*main, "recordAction")->trigger();
    EXPECT_FALSE(edge->isVisible());
}

TEST_F(MainWindowRecording, TheFrameStaysAndCapturesWaitWhileRecording)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    const QRect antes = main->geometry();
    const int grabsAlEmpezar = int(screen->grabs.size());

    main->keyStep(Qt::Key_Right, Qt::ControlModifier);
    main->keyStep(Qt::Key_Down, Qt::NoModifier);
    main->setPresetSize(320, 240);
    main->showSizeDialog();
    main->move(antes.topLeft() + QPoint(30, 20));
    main->resize(antes.size() + QSize(10, 10));
    pumpFor(50);
    EXPECT_EQ(main->geometry(), antes);
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "frameButton")->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(testkit::child<QToolButton>(*main, "captureButton")),
                       static_cast<QWidget*>(testkit::child<QToolButton>(*main, "fullScreenButton")),
                       static_cast<QWidget*>(testkit::child<QToolButton>(*main, "activeWindowButton"))})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(testkit::child<QAction>(*main, "preset320x240Action")->isEnabled());

    // CTRL+F12 during a recording is refused quietly: no capture file, the recording goes on.
    main->captureHotKeyPressed(platform::HotKey::defaultId);
    main->capture();
    EXPECT_TRUE(main->isRecording());
    for (const QRect& r : screen->grabs.mid(grabsAlEmpezar))
        EXPECT_EQ(r.size(), QSize(200, 100));
    testkit::child<QAction>(*main, "recordAction")->trigger();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).filter(QStringLiteral(".jpg")), QStringList());
    EXPECT_TRUE(testkit::child<QToolButton>(*main, "captureButton")->isEnabled());
    EXPECT_TRUE(testkit::child<QAction>(*main, "preset320x240Action")->isEnabled());

    // And once stopped the frame moves again.
    main->keyStep(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(main->width(), antes.width() + 1);
}

TEST_F(MainWindowRecording, FullScreenModeRecordsTheScreenWithTheWindowHidden)
{
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    testkit::child<QSpinBox>(*options, "framesPerSecondSpin")->setValue(30);
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(screen->grabs.value(0), QRect(0, 0, 640, 480));
    teclaGrabar->pulsar();
    EXPECT_FALSE(main->isRecording());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(archivos(), QStringList({QStringLiteral("clip.gif")}));
}

// The key again, a second `--grabar`, the menu item or a capture while the window steps
// aside for a full-screen or active-window recording: one recording, no capture.
TEST_F(MainWindowRecording, PressesWhileTheRecordingStartsAreDropped)
{
    auto pause = std::make_unique<PauseWithPresses>();
    PauseWithPresses* presses = pause.get();
    services.setPause(std::move(pause));
    for (const char* mode : {"fullScreenButton", "activeWindowButton"}) {
        SCOPED_TRACE(mode);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        screen->grabs.clear();
        testkit::child<QToolButton>(*main, mode)->click();
        bool recordingDuring = true;
        presses->during = [&] {
            recordingDuring = main->isRecording();
            teclaGrabar->pulsar();
            teclaGrabar->pulsar();
            testkit::child<QAction>(*main, "recordAction")->trigger();
            testkit::child<QToolButton>(*main, "captureButton")->click();
        };
        teclaGrabar->pulsar();
        EXPECT_FALSE(recordingDuring) << "not recording yet while the window steps aside";
        ASSERT_TRUE(main->isRecording());
        EXPECT_EQ(screen->grabs.size(), 1) << "the first frame only: no second start, no capture";
        EXPECT_EQ(main->session().captures, 1);
        teclaGrabar->pulsar();
        EXPECT_FALSE(main->isRecording());
        pumpFor(20);
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList({QStringLiteral("clip.gif")}));
        EXPECT_EQ(vistos(), QStringList());
        main->session().captures = 0;
    }
}

TEST_F(MainWindowRecording, AFailedGrabEndsWithTheSaveErrorAndNoFile)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    screen->fail = true;
    testkit::pumpUntil([this] { return !main->isRecording(); });
    pumpFor(20);
    EXPECT_FALSE(main->isRecording());
    EXPECT_EQ(archivos(), QStringList());
    ASSERT_EQ(vistos().size(), 1);
    EXPECT_TRUE(vistos()[0].startsWith(QStringLiteral("Error: La imagen no se pudo guardar")))
        << vistos()[0].toStdString();
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
}

TEST_F(MainWindowRecording, AnUnwritableFolderRefusesTheStartWithTheSaveError)
{
    main->session().folder = folder() + QStringLiteral("/no/existe/");
    testkit::child<QAction>(*main, "recordAction")->trigger();
    EXPECT_FALSE(main->isRecording());
    ASSERT_EQ(vistos().size(), 1);
    EXPECT_TRUE(vistos()[0].startsWith(QStringLiteral("Error: La imagen no se pudo guardar")));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(testkit::child<QAction>(*main, "recordAction")->text(), QStringLiteral("Grabar GIF animado"));
}

// The desktop's refusal (the portal's text) is what the user reads, at the start and
// while recording; nothing is saved.
TEST_F(MainWindowRecording, ADesktopRefusalShowsItsOwnReason)
{
    const std::string refusal =
        "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla.";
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
        ASSERT_EQ(vistos().size(), 1);
        EXPECT_EQ(vistos()[0], QStringLiteral("Error: ") + QString::fromStdString(refusal));
        EXPECT_EQ(archivos(), QStringList());
        screen->refusal.clear();
    }
}

TEST_F(MainWindowRecording, ClosingTheWindowKeepsTheRecording)
{
    testkit::child<QAction>(*main, "recordAction")->trigger();
    ASSERT_TRUE(main->isRecording());
    EXPECT_TRUE(main->close());
    EXPECT_EQ(archivos(), QStringList({QStringLiteral("clip.gif")}));
}

TEST_F(MainWindowRecording, OneWarningNamesEveryHotKeyAnotherProgramHolds)
{
    using S = platform::HotKeyStatus;
    const QString antes = QStringLiteral("Hot-key no activada: ");
    const struct {
        S capture, grabar;
        QString texto;
    } casos[] = {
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
    for (const auto& caso : casos) {
        crear(caso.capture, caso.grabar);
        pumpFor(30);
        EXPECT_EQ(vistos(), caso.texto.isEmpty() ? QStringList() : QStringList({antes + caso.texto}));
    }
}

} // namespace
