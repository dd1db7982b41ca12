// The see-through frame: the window's shape in each capture mode, its size in the title,
// presets, the keyboard, and moving and sizing by mouse.

#include "app/Unit1.h"

#include "app/MakerInfo.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QToolButton>
#include <QWindow>

namespace {

QString tituloBase()
{
    return QStringLiteral("Fotomarco - por ") + QString::fromUtf8(maker::webHost);
}

} // namespace

void TFrmMain::ponerTitulo(const QString& titulo)
{
    setWindowTitle(titulo);
    // The caption strip shows what fits; the window keeps the whole title.
    tituloVentana->setText(
        tituloVentana->fontMetrics().elidedText(titulo, Qt::ElideRight, std::max(0, tituloVentana->width())));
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
        ponerTitulo(tituloBase() + QStringLiteral(" (") +
                    QString::number(areaCaptura.right - margenes.right) + QStringLiteral("px por ") +
                    QString::number(areaCaptura.bottom - margenes.top) + QStringLiteral("px)"));
    else
        ponerTitulo(tituloBase());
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
    resize(margenes.left + margenes.right + ancho, margenes.top + margenes.bottom + alto);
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
    btn_marco->setChecked(true);
    btn_marcoClick();
    if (shift & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Up:
            move(x(), y() - 1);
            break;
        case Qt::Key_Down:
            move(x(), y() + 1);
            break;
        case Qt::Key_Left:
            move(x() - 1, y());
            break;
        case Qt::Key_Right:
            move(x() + 1, y());
            break;
        default:
            break;
        }
    } else {
        switch (key) {
        case Qt::Key_Up:
            resize(width(), height() - 1);
            break;
        case Qt::Key_Down:
            resize(width(), height() + 1);
            break;
        case Qt::Key_Left:
            resize(width() - 1, height());
            break;
        case Qt::Key_Right:
            resize(width() + 1, height());
            break;
        default:
            break;
        }
    }
}

void TFrmMain::ImgSoloParaMoverVentanaMouseDown(QMouseEvent* event)
{
    empezarArrastre(event, Arrastre::Mover, {});
}

// The window manager moves or sizes the window when it can; otherwise we follow the
// mouse ourselves until the button is released.
bool TFrmMain::empezarArrastre(QMouseEvent* event, Arrastre tipo, Qt::Edges bordes)
{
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
    ubicarControles();
    FormResize();
}

void TFrmMain::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key(), event->modifiers());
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
