// SPDX-License-Identifier: GPL-3.0-or-later
// What the capture and recording controllers see of the main window, and the see-through
// area on the screen.

#include "app/MainWindow.h"

#include "app/AfterCaptureDialog.h"
#include "app/CaptureController.h"
#include "app/CaptureHost.h"
#include "app/RecordingController.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QApplication>

namespace {

constexpr int kHiddenWaitMs = 500;

const QString kShutterSound = QStringLiteral(":/sounds/camara.wav");

platform::MessageIcon messageIconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return platform::MessageIcon::Error;
    case MessageKind::Warning:
        return platform::MessageIcon::Warning;
    case MessageKind::Information:
        return platform::MessageIcon::Information;
    case MessageKind::Question:
        return platform::MessageIcon::Question;
    }
    return platform::MessageIcon::None;
}

} // namespace

class MainWindow::Host final : public RecordingHost {
public:
    explicit Host(MainWindow& w) : w_(w) {}

    const CaptureSettings& settings() const override { return w_.settings_; }
    bool soundOn() const override { return w_.soundAction_->isChecked(); }
    bool afterCaptureDialogSuppressed() const override
    {
        return !w_.afterCaptureDialog_ || w_.afterCaptureDialog_->dontShowAgain();
    }
    bool mainWindowActive() const override
    {
        if (QApplication::activeWindow() != &w_)
            return false;
        // Qt keeps a window active for a moment after the focus has left it (it waits to see
        // whether another of our windows takes it), so CTRL+F12 pressed at once in another
        // window would meet the guard. The desktop knows which window is in front already.
        if (platform::WindowQueries& windows = w_.services_.windows(); windows.isAvailable()) {
            const platform::WindowId front = windows.activeWindow();
            if (front != platform::noWindow && front != platform::windowIdOf(&w_))
                return false;
        }
        return true;
    }
    bool isFrontWindow(std::uint32_t front) const override
    {
        return front == platform::windowIdOf(&w_) ||
               (front == platform::noWindow && QApplication::activeWindow() == &w_);
    }
    QRect holeOnScreen() const override { return w_.holeOnScreen(); }
    QString caption() const override { return w_.windowTitle(); }
    void setCaption(const QString& caption) override { w_.setCaption(caption); }
    void enableLastCapture() override { w_.lastCaptureAction_->setEnabled(true); }
    void bringToFront() override
    {
        w_.raise();
        w_.activateWindow();
    }
    void hideAndWait() override
    {
        w_.hide();
        w_.services_.pause().wait(kHiddenWaitMs);
    }
    void showAgain() override { w_.show(); }
    void message(const QString& text, const QString& title, MessageKind kind) override
    {
        w_.services_.messages().show(&w_, text, title, messageIconOf(kind));
    }
    void playSound() override { w_.services_.sound().play(kShutterSound); }
    void setLastCapture(const QString& path) override
    {
        if (w_.afterCaptureDialog_)
            w_.afterCaptureDialog_->setPath(path);
    }
    void captureTaken() override { w_.captureController_->captureTaken(); }
    void showAfterCaptureDialog() override
    {
        // A capture started from inside the open dialog only updates its path.
        if (w_.afterCaptureDialog_ && !w_.afterCaptureDialog_->isVisible())
            w_.afterCaptureDialog_->exec();
    }
    void setRecordingControls(bool recording) override { w_.setRecordingControls(recording); }
    void showRecordingTime(qint64 ms) override { w_.showRecordingTime(ms); }

private:
    MainWindow& w_;
};

std::unique_ptr<RecordingHost> MainWindow::makeHost()
{
    return std::make_unique<Host>(*this);
}

QRect MainWindow::holeOnScreen() const
{
    // Where the desktop has the window now, in device pixels; Qt's own idea of a
    // frameless window's position can lag behind the window manager's.
    const qreal scale = devicePixelRatioF();
    QPoint corner(qRound(x() * scale), qRound(y() * scale));
    if (const auto r = services_.windows().outerRect(platform::windowIdOf(this)))
        corner = r->topLeft();
    return QRect(corner.x() + qRound(hole_.left * scale), corner.y() + qRound(hole_.top * scale),
                 qRound(hole_.width() * scale), qRound(hole_.height() * scale));
}

void MainWindow::capture()
{
    captureController_->capture();
}
