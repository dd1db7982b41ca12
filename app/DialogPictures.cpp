// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DialogPictures.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace dialogpictures {
namespace {

// A null pixmap means the theme lacks the icon. Each picture function tests for that and only then
// paints its own version, so a themed icon always wins over the drawing.
QPixmap fromTheme(const char* name, QSize size)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (icon.isNull())
        return {};
    // The theme may only hold a smaller picture than asked for, so the result can be below the
    // requested size.
    return icon.pixmap(size);
}

QPixmap blank(int w, int h)
{
    QPixmap pm(w, h);
    // A new pixmap holds undefined pixels. Without this fill, the parts the drawings leave bare
    // would show garbage instead of the dialog behind.
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap information32()
{
    QPixmap themed = fromTheme("dialog-information", {32, 32});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The light centre sits up and left of the disc's own centre (16, 16), which makes the sign
    // look like a ball. The rim point farthest from it is about 21.7 away, so radius 22 reaches
    // the dark colour just at the lower right edge.
    QRadialGradient g(QPointF(12, 10), 22);
    g.setColorAt(0, QColor(120, 170, 255));
    g.setColorAt(1, QColor(20, 70, 190));
    p.setPen(QPen(QColor(10, 40, 120), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dot and the stem below it both span 13.5 to 18.5, centred on the disc's middle at 16.
    p.drawEllipse(QRectF(13.5, 6.5, 5, 5));
    p.drawRoundedRect(QRectF(13.5, 13, 5, 13), 1.5, 1.5);
    return pm;
}

QPixmap screen16()
{
    QPixmap themed = fromTheme("video-display", {16, 16});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(200, 200, 200));
    // Without antialiasing, a one-pixel outline makes a rectangle cover one pixel more than its
    // width and height: this one fills columns 1 to 14 and rows 1 to 11. The stand therefore
    // starts at row 12 and the foot at row 14.
    p.drawRect(1, 1, 13, 10);
    p.setBrush(QColor(40, 110, 200));
    p.drawRect(3, 3, 9, 6);
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(6, 12, 3, 1);
    p.drawRect(3, 14, 9, 1);
    return pm;
}

QPixmap folder17x15()
{
    QPixmap themed = fromTheme("folder-open", {17, 15});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(17, 15);
    QPainter p(&pm);
    p.setPen(QColor(130, 100, 0));
    p.setBrush(QColor(230, 190, 40));
    p.drawRect(1, 2, 6, 2);
    p.setBrush(QColor(250, 215, 80));
    // The front is painted after the tab and covers its bottom outline at row 4, so the two read
    // as one folder.
    p.drawRect(1, 4, 14, 9);
    return pm;
}

QPixmap envelope16()
{
    QPixmap themed = fromTheme("mail-send", {16, 16});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // speed lines, then the envelope leaning forward
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(QPointF(0.5, 6.5), QPointF(3.5, 6.5));
    p.drawLine(QPointF(0.5, 9.5), QPointF(2.5, 9.5));
    // The origin moves to the envelope's middle so that the turn happens around it. The speed
    // lines are already drawn and stay level.
    p.translate(9, 8);
    p.rotate(-12);
    p.setPen(QPen(QColor(140, 100, 0), 1));
    p.setBrush(QColor(250, 220, 90));
    p.drawRect(QRectF(-5.5, -4, 11, 8));
    // The flap is two lines from the upper corners, meeting one unit below the middle.
    p.drawLine(QPointF(-5.5, -4), QPointF(0, 1));
    p.drawLine(QPointF(5.5, -4), QPointF(0, 1));
    return pm;
}

QPixmap redCross16()
{
    QPixmap themed = fromTheme("edit-delete", {16, 16});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
    // The round pen adds 1.5 at each end, so the strokes reach from 2 to 14 and stay inside the 16
    // pixels.
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return pm;
}

QPixmap tools32()
{
    QPixmap themed = fromTheme("preferences-system", {32, 32});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // spanner: from bottom left to top right, an open jaw at the top
    p.save();
    // Both tools are drawn upright around (0, 0) and then turned about the picture's centre. The
    // save and restore pair keeps this turn from adding to the screwdriver's.
    p.translate(16, 16);
    p.rotate(-45);
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(QColor(170, 175, 185));
    p.drawRoundedRect(QRectF(-2.5, -6, 5, 19), 2, 2);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(0, -9), 6, 6);
    QPainterPath gap;
    // The gap starts at -16, above the jaw circle's top at -15, so the cut opens the rim instead
    // of leaving a closed hole.
    gap.addRect(QRectF(-2, -16, 4, 8));
    p.drawPath(jaw.subtracted(gap));
    p.restore();
    // screwdriver: from bottom right to top left, yellow handle at the bottom
    p.save();
    p.translate(16, 16);
    p.rotate(45);
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(QColor(190, 195, 205));
    p.drawRect(QRectF(-1.25, -14, 2.5, 14));
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(250, 205, 30));
    // The blade ends at 0 and the handle starts at 1; each outline adds half a pixel, so they just
    // meet.
    p.drawRoundedRect(QRectF(-3.5, 1, 7, 13), 2.5, 2.5);
    p.restore();
    return pm;
}

QPixmap okGlyph()
{
    QPixmap themed = fromTheme("dialog-ok", {16, 16});
    if (!themed.isNull())
        return themed;
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 140, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return pm;
}

} // namespace dialogpictures
