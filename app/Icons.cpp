// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws on a 16 x 16 grid, scaled to the pixmap.
void draw(QPainter& p, Glyph glyph, bool active)
{
    // The outlines stand on half coordinates because of this pen: one unit wide and centred on
    // 1.5, it covers 1 to 2, a full column of the grid, where a line at 1 would smear over two
    // half-covered columns.
    const QColor edge(0x40, 0x40, 0x40);
    p.setPen(QPen(edge, 1));
    switch (glyph) {
    case Glyph::Folder: {
        p.setBrush(QColor(0xE8, 0xB8, 0x30));
        QPainterPath path;
        path.moveTo(1.5, 3.5);
        path.lineTo(6.5, 3.5);
        path.lineTo(8, 5);
        path.lineTo(14.5, 5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
        // The lighter front is painted over the lower part of the back, from y = 7 down, so it has
        // to come second.
        p.setBrush(QColor(0xF8, 0xD8, 0x60));
        p.drawRect(QRectF(1.5, 7, 13, 6.5));
        break;
    }
    case Glyph::OnTop: {
        // A pin: head, body, needle.
        p.setBrush(active ? QColor(0xD0, 0x30, 0x30) : QColor(0x30, 0x70, 0xD0));
        p.drawEllipse(QRectF(5, 1.5, 6, 5));
        // Starts at y = 6 while the head ends at 6.5, so the two overlap and no gap shows when
        // scaled.
        p.drawRect(QRectF(6.5, 6, 3, 4));
        p.drawLine(QPointF(3.5, 10.5), QPointF(12.5, 10.5));
        p.drawLine(QPointF(8, 10.5), QPointF(8, 15));
        break;
    }
    case Glyph::Screen:
        p.setBrush(QColor(0x30, 0x60, 0xB0));
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.setBrush(QColor(0x80, 0xB0, 0xF0));
        p.drawRect(QRectF(3, 4, 10, 6));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 13.5));
        p.drawLine(QPointF(4.5, 13.5), QPointF(11.5, 13.5));
        break;
    case Glyph::Window:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(QColor(0x20, 0x50, 0xA0));
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        break;
    case Glyph::Frame:
        // A frame with a see-through middle.
        p.setBrush(QColor(0x30, 0x90, 0x40));
        {
            QPainterPath path;
            path.addRect(QRectF(1.5, 2.5, 13, 11));
            path.addRect(QRectF(4, 5, 8, 6));
            // A point in the inner rectangle lies inside both rectangles, an even count, and stays
            // unpainted; between the two the count is one and the brush fills.
            path.setFillRule(Qt::OddEvenFill);
            p.drawPath(path);
        }
        break;
    case Glyph::Options: {
        p.setBrush(edge);
        QPolygonF arrow;
        arrow << QPointF(4, 6) << QPointF(12, 6) << QPointF(8, 11);
        p.drawPolygon(arrow);
        break;
    }
    case Glyph::Close:
        p.setPen(QPen(edge, 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Glyph::Record:
        // A red dot; a square while recording (the button is down).
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        if (active)
            p.drawRect(QRectF(4.5, 4.5, 7, 7));
        else
            p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        break;
    }
}

QPixmap pixmap(Glyph glyph, int side, bool active)
{
    QPixmap pm(side, side);
    // A new QPixmap holds undefined pixels, so it is cleared before the painter adds the shape.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid to the pixmap: a side of 32 gives a factor of 2, so the pen widens
    // along with the shapes.
    p.scale(side / 16.0, side / 16.0);
    draw(p, glyph, active);
    return pm;
}

const char* themeName(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Folder:
        return "folder-pictures";
    case Glyph::OnTop:
        return "go-top";
    case Glyph::Screen:
        return "video-display";
    case Glyph::Window:
        return "window-new";
    case Glyph::Frame:
        return "select-rectangular";
    case Glyph::Options:
        return "open-menu";
    case Glyph::Close:
        return "window-close";
    case Glyph::Record:
        return "media-record";
    }
    return "";
}

} // namespace

// Two sizes, so that a 32-pixel request is not met by enlarging the small picture. The On pictures
// serve checked buttons; they differ from the Off ones for OnTop and Record, the glyphs whose
// drawing looks at the active flag.
QIcon ownIcon(Glyph glyph)
{
    QIcon icon;
    for (int side : {16, 32}) {
        icon.addPixmap(pixmap(glyph, side, false), QIcon::Normal, QIcon::Off);
        icon.addPixmap(pixmap(glyph, side, true), QIcon::Normal, QIcon::On);
    }
    return icon;
}

// The fallback is an argument, so it is drawn on each call, whether or not the theme has the icon.
QIcon toolbarIcon(Glyph glyph)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName(glyph)), ownIcon(glyph));
}
