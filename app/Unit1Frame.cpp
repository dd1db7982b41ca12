// SPDX-License-Identifier: GPL-3.0-or-later
// The see-through frame: the window's shape in each capture mode, its size in the title,
// presets, the keyboard, and moving and sizing by mouse.

#include "app/Unit1.h"

#include "app/GifRecorder.h"
#include "app/MakerInfo.h"

#include <QAction>
#include <QContextMenuEvent>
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

QString tituloBase()
{
    return QStringLiteral("Fotomarco - por ") + QString::fromUtf8(maker::webHost);
}

} // namespace

void TFrmMain::ponerTitulo(const QString& titulo, const QString& medida)
{
    titulo_ = titulo;
    medida_ = medida;
    setWindowTitle(titulo + medida);
    // The caption strip shows what fits, the window keeps the whole title. The size is
    // what the caption is for: the host name gives way first.
    const QFontMetrics fm = tituloVentana->fontMetrics();
    const int ancho = std::max(0, tituloVentana->width());
    if (fm.horizontalAdvance(titulo + medida) <= ancho || medida.isEmpty()) {
        tituloVentana->setText(fm.elidedText(titulo + medida, Qt::ElideRight, ancho));
        return;
    }
    const int resto = ancho - fm.horizontalAdvance(medida);
    if (resto <= 0) {
        // Narrower than the size in words: the numbers alone, "80x60".
        static const QRegularExpression numeros(QStringLiteral("(\\d+)px por (\\d+)px"));
        const QRegularExpressionMatch m = numeros.match(medida);
        const QString corta = m.hasMatch() ? m.captured(1) + u'x' + m.captured(2) : medida.trimmed();
        tituloVentana->setText(fm.elidedText(corta, Qt::ElideRight, ancho));
        return;
    }
    tituloVentana->setText(fm.elidedText(titulo, Qt::ElideRight, resto) + medida);
}

void TFrmMain::FormResize()
{
    const int w = width();
    const int h = height();
    const QRegion ventana(0, 0, w, h);
    areaCaptura = Rectangulo{margenes.left, margenes.top, w - margenes.right, h - margenes.bottom};
    QRegion forma = ventana;
    if (areaCaptura.width() > 0 && areaCaptura.height() > 0)
        forma -= QRegion(areaCaptura.left, areaCaptura.top, areaCaptura.width(), areaCaptura.height());
    setMask(forma);

    if (btn_marco->isChecked())
        ponerTitulo(tituloBase(), QStringLiteral(" (") + QString::number(areaCaptura.right - margenes.right) +
                                      QStringLiteral("px por ") +
                                      QString::number(areaCaptura.bottom - margenes.top) +
                                      QStringLiteral("px)"));
    else
        ponerTitulo(tituloBase());
    if (grabandoGIF())
        mostrarTiempoGrabacion(grabador()->elapsedMs());
}

void TFrmMain::sacaMarco()
{
    const int w = width();
    const int h = height();
    areaCaptura = Rectangulo{margenes.left, margenes.top, w - margenes.right, margenes.bottom};
    // The band of the caption and the toolbar, less the outer edge at left, top and right.
    const QRect banda = QRect(
        QPoint(std::min(areaCaptura.left, areaCaptura.right), std::min(areaCaptura.top, areaCaptura.bottom)),
        QPoint(std::max(areaCaptura.left, areaCaptura.right) - 1,
               std::max(areaCaptura.top, areaCaptura.bottom) - 1));
    setMask(QRegion(0, 0, w, h).intersected(QRegion(banda)));
    ponerTitulo(tituloBase());
}

void TFrmMain::btn_marcoClick()
{
    FormResize();
}

void TFrmMain::btn_ventanaClick()
{
    sacaMarco();
}

void TFrmMain::btn_pantalla_completaClick()
{
    Siemprearriba1->setChecked(false);
    Mantenerposicin1->setChecked(false);
    sacaMarco();
}

void TFrmMain::tamanioPredefinido(int ancho, int alto)
{
    if (grabandoGIF()) // the frame stays over what it records
        return;
    resize(margenes.left + margenes.right + ancho, margenes.top + margenes.bottom + alto);
}

namespace {

constexpr int kAltoMinimo = 65;
// Without a screen to measure: a window no desktop would need, whose backing store still fits.
constexpr int kLadoMaximo = 8192;

QSize tamanioEscritorio()
{
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    const QSize escritorio = pantalla ? pantalla->virtualSize() : QSize();
    return escritorio.isValid() && !escritorio.isEmpty() ? escritorio : QSize(kLadoMaximo, kLadoMaximo);
}

} // namespace

QSize TFrmMain::tamanioPermitido(QSize pedido) const
{
    // A window too narrow for a hole is not even mapped, and one far larger than the
    // desktop takes gigabytes of backing store.
    const QSize minimo(margenes.left + margenes.right + 1,
                       std::max(kAltoMinimo, margenes.top + margenes.bottom + 1));
    const QSize maximo = tamanioEscritorio().expandedTo(minimo);
    return pedido.expandedTo(minimo).boundedTo(maximo);
}

void TFrmMain::aplicarLimitesDeTamanio()
{
    // The window's own limits hold for every path: keyboard, presets, the size dialog,
    // the settings file and sizing by mouse or by the window manager.
    setMinimumSize(tamanioPermitido(QSize(0, 0)));
    setMaximumSize(tamanioPermitido(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
}

void TFrmMain::N80x601Click()
{
    tamanioPredefinido(80, 60);
}

void TFrmMain::N94x94tamaoabatarMSN1Click()
{
    tamanioPredefinido(96, 96);
}

void TFrmMain::N160x1201Click()
{
    tamanioPredefinido(160, 120);
}

void TFrmMain::N320x2401Click()
{
    tamanioPredefinido(320, 240);
}

void TFrmMain::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (grabandoGIF()) // neither the mode nor the frame changes under a recording
        return;
    btn_marco->setChecked(true);
    btn_marcoClick();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return;

    // Under a window manager the geometry Qt reports trails the requests still on their
    // way: while presses come quickly it shows one of the geometries asked for before
    // (now and then at 0,0, relative to the manager's frame), and a step taken from it
    // would undo the steps in between. So a step builds on the geometry asked for last
    // as long as what Qt shows is one of ours; anything else (a preset, the size dialog,
    // the mouse) starts afresh from the window's real geometry.
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    const QRect actual = geometry();
    bool nuestra = false;
    for (const QRect& r : pedidas_)
        nuestra = nuestra || r == actual || (actual.topLeft().isNull() && r.size() == actual.size());
    const bool seguida = nuestra && ahora - ultimaTecla_ < 1000 && !pedidas_.empty();
    if (!seguida || pedidas_.size() > 1000) {
        pedidas_.clear();
        pedidas_.push_back(actual);
    }
    QRect g = seguida ? pedidas_.back() : actual;
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    if (shift & Qt::ControlModifier)
        g.translate(dx, dy);
    else
        g.setSize(QSize(std::max(0, g.width() + dx), std::max(minimumHeight(), g.height() + dy)));
    pedidas_.push_back(g);
    ultimaTecla_ = ahora;
    setGeometry(g);
}

void TFrmMain::ImgSoloParaMoverVentanaMouseDown(QMouseEvent* event)
{
    empezarArrastre(event, Arrastre::Mover, {});
}

// The window manager moves or sizes the window when it can; otherwise we follow the
// mouse ourselves until the button is released.
bool TFrmMain::empezarArrastre(QMouseEvent* event, Arrastre tipo, Qt::Edges bordes)
{
    if (grabandoGIF()) {
        arrastre_ = Arrastre::Ninguno;
        return true;
    }
    if (QWindow* w = windowHandle()) {
        const bool hecho = tipo == Arrastre::Mover ? w->startSystemMove() : w->startSystemResize(bordes);
        if (hecho) {
            arrastre_ = Arrastre::Ninguno;
            return true;
        }
    }
    arrastre_ = tipo;
    bordes_ = bordes;
    inicioRaton_ = event ? event->globalPosition().toPoint() : QCursor::pos();
    inicioGeometria_ = geometry();
    return false;
}

void TFrmMain::seguirArrastre(QMouseEvent* event)
{
    const QPoint d = event->globalPosition().toPoint() - inicioRaton_;
    if (arrastre_ == Arrastre::Mover) {
        move(inicioGeometria_.topLeft() + d);
        return;
    }
    QRect g = inicioGeometria_;
    if (bordes_ & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + d.x(), g.right()));
    if (bordes_ & Qt::RightEdge)
        g.setRight(std::max(g.right() + d.x(), g.left() - 1));
    if (bordes_ & Qt::TopEdge)
        g.setTop(std::min(g.top() + d.y(), g.bottom() - minimumHeight() + 1));
    if (bordes_ & Qt::BottomEdge)
        g.setBottom(g.bottom() + d.y());
    g.setHeight(std::max(g.height(), minimumHeight()));
    setGeometry(g);
}

Qt::Edges TFrmMain::bordesEn(const QPoint& p) const
{
    Qt::Edges e;
    const int grosor = margenes.left;
    if (p.x() < grosor)
        e |= Qt::LeftEdge;
    if (p.x() >= width() - grosor)
        e |= Qt::RightEdge;
    if (p.y() < grosor)
        e |= Qt::TopEdge;
    if (p.y() >= height() - grosor)
        e |= Qt::BottomEdge;
    return e;
}

void TFrmMain::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::Edges e = bordesEn(event->position().toPoint());
    if (e)
        empezarArrastre(event, Arrastre::Tamanio, e);
    else
        empezarArrastre(event, Arrastre::Mover, {});
}

void TFrmMain::mouseMoveEvent(QMouseEvent* event)
{
    if (arrastre_ != Arrastre::Ninguno) {
        seguirArrastre(event);
        return;
    }
    const Qt::Edges e = bordesEn(event->position().toPoint());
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

void TFrmMain::mouseReleaseEvent(QMouseEvent* event)
{
    arrastre_ = Arrastre::Ninguno;
    QWidget::mouseReleaseEvent(event);
}

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (grabandoGIF())
        QTimer::singleShot(0, this, &TFrmMain::volverAGeometriaDeGrabacion);
    ubicarControles();
    FormResize();
}

void TFrmMain::keyPressEvent(QKeyEvent* event)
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
    default:
        break;
    }
    FormKeyDown(event->key(), event->modifiers());
}

void TFrmMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        pintarBarraTitulo(isActiveWindow());
    else if (event->type() == QEvent::FontChange && !titulo_.isEmpty()) {
        ubicarControles();
        ponerTitulo(titulo_, medida_);
    }
    QWidget::changeEvent(event);
}

void TFrmMain::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

void TFrmMain::paintEvent(QPaintEvent*)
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
    if (areaCaptura.width() > 0 && areaCaptura.height() > 0) {
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(QRect(areaCaptura.left - 1, areaCaptura.top - 1, areaCaptura.width() + 1,
                         areaCaptura.height() + 1));
    }
}
