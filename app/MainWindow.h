// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: the see-through capture frame, its caption strip, toolbar and popup
// menu. It shows; CaptureController and RecordingController decide when a capture or a
// recording runs. It owns the program's dialogs and the run's capture session.

#include "app/CaptureSession.h"
#include "app/CaptureSettings.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QButtonGroup;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QTimer;
class QToolButton;

namespace platform {
enum class HotKeyStatus;
class PlatformServices;
class WindowFollowing;
} // namespace platform

class AboutDialog;
class AfterCaptureDialog;
class CaptureController;
class GifRecorder;
class OptionsDialog;
class RecordingController;
class RecordingHost;
class SizeDialog;

// Distances from the window's outer edges to the see-through area.
struct FrameMargins {
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
};

// A rectangle given by its edges; right and bottom are exclusive.
struct EdgeRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const noexcept { return right - left; }
    std::int32_t height() const noexcept { return bottom - top; }
};

// The window the frame follows and the frame's distances from its top and right edges.
struct FollowedWindow {
    std::uint32_t window = 0; // a platform::WindowId
    std::int32_t top = 0;
    std::int32_t right = 0;
};

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Height of the caption strip drawn by the window itself; the toolbar lies below it.
    static constexpr int kCaptionHeight = 22;
    static constexpr int kToolbarHeight = 37;
    static constexpr FrameMargins kMargins{59, 4, 4, 4};

    explicit MainWindow(platform::PlatformServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The after-capture, options, size and about dialogs, as children of this window.
    void createDialogs();
    AfterCaptureDialog* afterCaptureDialog() const noexcept { return afterCaptureDialog_; }
    OptionsDialog* optionsDialog() const noexcept { return optionsDialog_; }
    SizeDialog* sizeDialog() const noexcept { return sizeDialog_; }
    AboutDialog* aboutDialog() const noexcept { return aboutDialog_; }

    platform::PlatformServices& services() const noexcept { return services_; }
    // The capture's choices; the toolbar, the format items and the options dialog edit them.
    CaptureSettings& settings() noexcept { return settings_; }
    // The capture folder and count of this run.
    CaptureSession& session() noexcept { return session_; }
    // The see-through area in window coordinates.
    const EdgeRect& hole() const noexcept { return hole_; }
    // The first-run flag of the preferences file.
    bool firstRun() const noexcept { return firstRun_; }
    const FollowedWindow& followedWindow() const noexcept { return followed_; }

    void setVisible(bool visible) override;

    // Registers CTRL+F12 for this window; false when another program holds it.
    bool registerHotKey();

    // The see-through area in screen device pixels, where the desktop has the window now.
    QRect holeOnScreen() const;
    // The see-through area in Qt's screen coordinates, where Qt places windows.
    QRect holeInScreenCoordinates() const;
    bool isRecording() const;
    GifRecorder* recorder() const;

    // The hole's size from a preset (nothing while recording).
    void setPresetSize(int width, int height);
    // The hole's size typed in the size dialog, kept within the window's limits.
    void setHoleSize(int width, int height);

public slots:
    // The frame mode's shape: the hole cut out, its size in the caption.
    void applyFrameShape();
    // The other modes' shape: the caption and the toolbar only.
    void applyBandShape();
    void capture();
    void openCaptureFolder();
    void followTick();
    void readPreferences();
    void savePreferences(bool& canClose);
    // An arrow key: CTRL moves the window a pixel, alone it sizes it.
    void keyStep(int key, Qt::KeyboardModifiers modifiers);
    void showSizeDialog();
    void unexpectedError(const QString& message);
    // Starts a recording of the area the capture mode takes, or stops the one running.
    void toggleRecording();

    // Handler of the system-wide hot key.
    void captureHotKeyPressed(int id);
    // A second start of the program asks for the running window.
    void bringToFront();
    // Handler of CTRL+SHIFT+F12: starts or stops a recording.
    void recordHotKeyPressed(int id);

signals:
    // The window accepted its closing and is still shown (and active) for a moment.
    void closing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showMenuFromKeyboard();
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host; // what the controllers see of this window
    std::unique_ptr<RecordingHost> makeHost();
    enum class Drag { Off, Moving, Sizing };

    // Construction.
    void createCaptionBar();
    void createToolbar();
    void createModeButtons();
    void createMenu();
    void createFormatItems();
    void createWindowItems();
    void createSizeItems();
    void createHelpItems();
    QAction* addMenuItem(const char* name, const QString& text);
    void createTimers();
    void initialise();
    void registerHotKeys();
    void chooseCaptureFolder();
    void layOutControls();

    // The small handlers.
    void showMenuAtCursor();
    void showOptions();
    void showAbout();
    void showLastCapture();
    void showAfterCaptureToggled();
    void showQuickHelp();
    void openDonationPage();
    void openMoreProgramsPage();
    void fullScreenModeChosen();
    void applyStayOnTop();
    void toggleStayOnTop();
    void toggleFollowWindow();
    void firstRunHelpDue();
    void unregisterHotKeys();

    // The hole's size after the title, " (%1px por %2px)" in the program's language.
    static QString sizeText();
    void setCaption(const QString& caption, const QString& size = QString());
    void paintCaptionBar(bool active);
    void showStartUpWarnings();
    // Where the desktop asks the user before the first capture, asks it now, with the
    // window in front and the reason said first.
    void askScreenPermission();
    void captureKeyRefused(platform::HotKeyStatus status);
    void recordKeyRefused(platform::HotKeyStatus status);
    // The size the window may take for the one asked: see-through area at least one pixel
    // wide, the minimum height, at most the desktop. Every size path keeps to it.
    QSize allowedSize(QSize asked) const;
    void applySizeLimits();
    Qt::Edges edgesAt(const QPoint& point) const;
    bool startDrag(QMouseEvent* event, Drag kind, Qt::Edges edges);
    void followDrag(QMouseEvent* event);
    void showRecordingTime(qint64 ms);
    void setRecordingControls(bool recording);
    void showRecordingBorder(bool show);
    void restoreRecordingGeometry();

    platform::PlatformServices& services_;
    CaptureSettings settings_;
    CaptureSession session_;
    std::unique_ptr<RecordingHost> host_;
    CaptureController* captureController_ = nullptr;
    RecordingController* recordingController_ = nullptr;

    AfterCaptureDialog* afterCaptureDialog_ = nullptr;
    OptionsDialog* optionsDialog_ = nullptr;
    SizeDialog* sizeDialog_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;

    // Caption strip (our own, the window is frameless).
    QWidget* captionBar_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;

    // Toolbar.
    QWidget* toolbar_ = nullptr;
    QWidget* toolbarDragArea_ = nullptr; // beneath the buttons: a press drags the window
    QToolButton* captureButton_ = nullptr;
    QToolButton* openFolderButton_ = nullptr;
    QToolButton* onTopButton_ = nullptr;
    QToolButton* fullScreenButton_ = nullptr;
    QToolButton* activeWindowButton_ = nullptr;
    QToolButton* frameButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QToolButton* recordButton_ = nullptr; // starts and stops an animated GIF recording
    std::array<QFrame*, 3> gripBars_{};
    QButtonGroup* modeGroup_ = nullptr; // the capture mode

    // Popup menu.
    QMenu* menu_ = nullptr;
    QActionGroup* formatGroup_ = nullptr; // the output format
    QAction* jpgAction_ = nullptr;
    QAction* gifAction_ = nullptr;
    QAction* bmpAction_ = nullptr;
    QAction* pngAction_ = nullptr;
    QAction* clipboardAction_ = nullptr;
    QAction* optionsAction_ = nullptr;
    QAction* recordAction_ = nullptr; // "Grabar GIF animado" / "Detener grabación"
    QAction* lastCaptureAction_ = nullptr;
    QAction* openFolderAction_ = nullptr;
    QAction* followWindowAction_ = nullptr;
    QAction* onTopAction_ = nullptr;
    QAction* showAfterCaptureAction_ = nullptr;
    QAction* soundAction_ = nullptr;
    std::array<QAction*, 4> presetSizeActions_{};
    QAction* typeSizeAction_ = nullptr;
    QAction* quickHelpAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* donateAction_ = nullptr;
    QAction* moreProgramsAction_ = nullptr;

    QTimer* followTimer_ = nullptr;
    QTimer* firstRunHelpTimer_ = nullptr;

    // The frame's geometry.
    EdgeRect hole_;
    bool firstRun_ = false;
    FollowedWindow followed_;
    std::shared_ptr<platform::WindowFollowing> windowFollowing_; // made when following first starts

    bool preferencesRead_ = false;
    bool quitting_ = false;            // ending from the unexpected-error question: no preferences written
    bool captureKeyRefused_ = false;   // the warning waits until the window is shown
    bool captureKeyInDesktop_ = false; // ... and says how to bind the key in the desktop
    bool recordKeyRefused_ = false;
    bool recordKeyInDesktop_ = false;
    bool warningOpen_ = false; // the start-up warning is up: the quick help waits
    bool permissionAsked_ = false;
    bool helpPending_ = false;
    // Geometries asked for by the keyboard steps of a burst of presses, the one before the
    // first step at the front: quick presses under a window manager lose no step.
    std::vector<QRect> requestedGeometries_;
    qint64 lastKeyStepMs_ = 0; // ms since the epoch of the last keyboard step
    QString caption_, captionSize_;
    // Moving or sizing by hand when no window manager answers.
    Drag drag_ = Drag::Off;
    Qt::Edges dragEdges_;
    QPoint dragStartMouse_;
    QRect dragStartGeometry_;
    // Animated GIF recording: the frame stays where it was when the recording started.
    QWidget* recordingBorder_ = nullptr; // red border around the hole, outside it
    QRect recordingGeometry_;
};
