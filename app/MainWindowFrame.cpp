// SPDX-License-Identifier: GPL-3.0-or-later
// The see-through frame: the window's shape in each capture mode, its size in the title,
// presets, the keyboard, and moving and sizing by mouse.

#include "app/MainWindow.h"

#include "app/GifRecorder.h"
#include "app/MakerInfo.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

QString baseCaption()
{
    return QCoreApplication::translate("MainWindow", "Fotomarco - por %1")
        .arg(QString::fromUtf8(maker::webHost));
}

} // namespace

QString MainWindow::sizeText()
{
    return tr(" (%1px por %2px)");
}

void MainWindow::setCaption(const QString& title, const QString& size)
{
    caption_ = title;
    captionSize_ = size;
    setWindowTitle(title + size);
    // The caption strip shows what fits, the window keeps the whole title. The size is
    // what the caption is for: the host name gives way first.
    const QFontMetrics fm = captionLabel_->fontMetrics();
    const int widthValue = std::max(0, captionLabel_->width());
    if (fm.horizontalAdvance(title + size) <= widthValue || size.isEmpty()) {
        captionLabel_->setText(fm.elidedText(title + size, Qt::ElideRight, widthValue));
        return;
    }
    const int rest = widthValue - fm.horizontalAdvance(size);
    if (rest <= 0) {
        // Narrower than the size in words: the numbers alone, "80x60".
        QString words = QRegularExpression::escape(sizeText());
        words.replace(QLatin1String("\\%1"), QLatin1String("(\\d+)"))
            .replace(QLatin1String("\\%2"), QLatin1String("(\\d+)"));
        const QRegularExpression numbers(words);
        const QRegularExpressionMatch m = numbers.match(size);
        const QString shortened = m.hasMatch() ? m.captured(1) + u'x' + m.captured(2) : size.trimmed();
        captionLabel_->setText(fm.elidedText(shortened, Qt::ElideRight, widthValue));
        return;
    }
    captionLabel_->setText(fm.elidedText(title, Qt::ElideRight, rest) + size);
}

void MainWindow::applyFrameShape()
{
    const int w = width();
    const int h = height();
    const QRegion window(0, 0, w, h);
    hole_ = EdgeRect{kMargins.left, kMargins.top, w - kMargins.right, h - kMargins.bottom};
    QRegion shape = window;
    if (hole_.width() > 0 && hole_.height() > 0)
        shape -= QRegion(hole_.left, hole_.top, hole_.width(), hole_.height());
    setMask(shape);

    if (frameButton_->isChecked())
        setCaption(baseCaption(),
                   sizeText().arg(hole_.right - kMargins.right).arg(hole_.bottom - kMargins.top));
    else
        setCaption(baseCaption());
    if (isRecording())
        showRecordingTime(recorder()->elapsedMs());
}

void MainWindow::applyBandShape()
{
    const int w = width();
    const int h = height();
    hole_ = EdgeRect{kMargins.left, kMargins.top, w - kMargins.right, kMargins.bottom};
    // The band of the caption and the toolbar, less the outer edge at left, top and right.
    const QRect band =
        QRect(QPoint(std::min(hole_.left, hole_.right), std::min(hole_.top, hole_.bottom)),
              QPoint(std::max(hole_.left, hole_.right) - 1, std::max(hole_.top, hole_.bottom) - 1));
    setMask(QRegion(0, 0, w, h).intersected(QRegion(band)));
    setCaption(baseCaption());
}

void MainWindow::fullScreenModeChosen()
{
    onTopAction_->setChecked(false);
    followWindowAction_->setChecked(false);
    applyBandShape();
}

void MainWindow::setPresetSize(int widthValue, int heightValue)
{
    if (isRecording()) // the frame stays over what it records
        return;
    resize(kMargins.left + kMargins.right + widthValue, kMargins.top + kMargins.bottom + heightValue);
}

void MainWindow::setHoleSize(int width, int height)
{
    // 64-bit sums: a huge typed value must not wrap into a small or negative size.
    const auto side = [](long long v) { return static_cast<int>(std::min<long long>(v, QWIDGETSIZE_MAX)); };
    // The size only; the position handed along is the window's own, so that the window
    // manager is never told a stale one.
    setGeometry(x(), y(), side(static_cast<long long>(width) + kMargins.right + kMargins.left),
                side(static_cast<long long>(height) + kMargins.top + kMargins.bottom));
}

namespace {

constexpr int kMinimumHeight = 65;
// Without a screen to measure: a window no desktop would need, whose backing store still fits.
constexpr int kMaximumSide = 8192;

QSize desktopSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize();
    return desktop.isValid() && !desktop.isEmpty() ? desktop : QSize(kMaximumSide, kMaximumSide);
}

} // namespace

QSize MainWindow::allowedSize(QSize asked) const
{
    // A window too narrow for a hole is not even mapped, and one far larger than the
    // desktop takes gigabytes of backing store.
    const QSize minimum(kMargins.left + kMargins.right + 1,
                        std::max(kMinimumHeight, kMargins.top + kMargins.bottom + 1));
    const QSize maximum = desktopSize().expandedTo(minimum);
    return asked.expandedTo(minimum).boundedTo(maximum);
}

void MainWindow::applySizeLimits()
{
    // The window's own limits hold for every path: keyboard, presets, the size dialog,
    // the settings file and sizing by mouse or by the window manager.
    setMinimumSize(allowedSize(QSize(0, 0)));
    setMaximumSize(allowedSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
}

void MainWindow::keyStep(int key, Qt::KeyboardModifiers shift)
{
    if (isRecording()) // neither the mode nor the frame changes under a recording
        return;
    frameButton_->setChecked(true);
    applyFrameShape();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return;

    // Under a window manager the geometry Qt reports trails the requests still on their
    // way: while presses come quickly it shows one of the geometries asked for before
    // (now and then at 0,0, relative to the manager's frame), and a step taken from it
    // would undo the steps in between. So a step builds on the geometry asked for last
    // as long as what Qt shows is one of ours; anything else (a preset, the size dialog,
    // the mouse) starts afresh from the window's real geometry.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QRect current = geometry();
    bool ours = false;
    for (const QRect& r : requestedGeometries_)
        ours = ours || r == current || (current.topLeft().isNull() && r.size() == current.size());
    const bool continued = ours && now - lastKeyStepMs_ < 1000 && !requestedGeometries_.empty();
    if (!continued || requestedGeometries_.size() > 1000) {
        requestedGeometries_.clear();
        requestedGeometries_.push_back(current);
    }
    QRect g = continued ? requestedGeometries_.back() : current;
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    if (shift & Qt::ControlModifier)
        g.translate(dx, dy);
    else
        g.setSize(QSize(std::max(0, g.width() + dx), std::max(minimumHeight(), g.height() + dy)));
    requestedGeometries_.push_back(g);
    lastKeyStepMs_ = now;
    setGeometry(g);
}

// The window manager moves or sizes the window when it can; otherwise we follow the
// mouse ourselves until the button is released.
bool MainWindow::startDrag(QMouseEvent* event, Drag kind, Qt::Edges edges)
{
    if (isRecording()) {
        drag_ = Drag::Off;
        return true;
    }
    if (QWindow* w = windowHandle()) {
        const bool done = kind == Drag::Moving ? w->startSystemMove() : w->startSystemResize(edges);
        if (done) {
            drag_ = Drag::Off;
            return true;
        }
    }
    drag_ = kind;
    dragEdges_ = edges;
    dragStartMouse_ = event ? event->globalPosition().toPoint() : QCursor::pos();
    dragStartGeometry_ = geometry();
    return false;
}

void MainWindow::followDrag(QMouseEvent* event)
{
    const QPoint d = event->globalPosition().toPoint() - dragStartMouse_;
    if (drag_ == Drag::Moving) {
        move(dragStartGeometry_.topLeft() + d);
        return;
    }
    QRect g = dragStartGeometry_;
    if (dragEdges_ & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + d.x(), g.right()));
    if (dragEdges_ & Qt::RightEdge)
        g.setRight(std::max(g.right() + d.x(), g.left() - 1));
    if (dragEdges_ & Qt::TopEdge)
        g.setTop(std::min(g.top() + d.y(), g.bottom() - minimumHeight() + 1));
    if (dragEdges_ & Qt::BottomEdge)
        g.setBottom(g.bottom() + d.y());
    g.setHeight(std::max(g.height(), minimumHeight()));
    setGeometry(g);
}

Qt::Edges MainWindow::edgesAt(const QPoint& p) const
{
    Qt::Edges e;
    const int thickness = kMargins.left;
    if (p.x() < thickness)
        e |= Qt::LeftEdge;
    if (p.x() >= width() - thickness)
        e |= Qt::RightEdge;
    if (p.y() < thickness)
        e |= Qt::TopEdge;
    if (p.y() >= height() - thickness)
        e |= Qt::BottomEdge;
    return e;
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::Edges e = edgesAt(event->position().toPoint());
    if (e)
        startDrag(event, Drag::Sizing, e);
    else
        startDrag(event, Drag::Moving, {});
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ != Drag::Off) {
        followDrag(event);
        return;
    }
    const Qt::Edges e = edgesAt(event->position().toPoint());
    if ((e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (e & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    drag_ = Drag::Off;
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isRecording())
        QTimer::singleShot(0, this, &MainWindow::restoreRecordingGeometry);
    layOutControls();
    applyFrameShape();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // A modifier pressed alone is the start of a combination (CTRL+F12 among them), not a
    // key of its own: it leaves the capture mode alone.
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        event->ignore();
        return;
    case Qt::Key_Menu:
        showMenuFromKeyboard();
        return;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            showMenuFromKeyboard();
            return;
        }
        break;
    default:
        break;
    }
    keyStep(event->key(), event->modifiers());
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        paintCaptionBar(isActiveWindow());
    else if (event->type() == QEvent::FontChange && !caption_.isEmpty()) {
        layOutControls();
        setCaption(caption_, captionSize_);
    }
    QWidget::changeEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard)
        showMenuFromKeyboard();
    else
        menu_->popup(event->globalPos());
}

// The menu key and SHIFT+F10 open the popup menu under the toolbar, its first item
// chosen, so that every item is reached with the arrow keys.
void MainWindow::showMenuFromKeyboard()
{
    menu_->popup(mapToGlobal(QPoint(kMargins.left, kMargins.top)));
    for (QAction* a : menu_->actions()) {
        if (a->isEnabled() && !a->isSeparator()) {
            menu_->setActiveAction(a);
            break;
        }
    }
}

void MainWindow::paintEvent(QPaintEvent*)
{
    // The thin frame around the see-through area, drawn as a raised border.
    QPainter p(this);
    const QRect r = rect();
    // Only the window's shape is painted: the rest stays transparent.
    if (!mask().isEmpty())
        p.setClipRegion(mask());
    p.fillRect(r, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (hole_.width() > 0 && hole_.height() > 0) {
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(QRect(hole_.left - 1, hole_.top - 1, hole_.width() + 1, hole_.height() + 1));
    }
}
