#include "app/DialogWidgets.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent)
{
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.setBrush(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TBevel::TBevel(QWidget* parent) : QWidget(parent)
{
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int y = height() - 2;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, y, width() - 1, y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, y + 1, width() - 1, y + 1);
}

void fitToWidth(QWidget* widget, int maxWidth)
{
    widget->adjustSize();
    QFont font = widget->font();
    while (widget->sizeHint().width() > maxWidth && font.pointSizeF() > 6.0) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
        widget->adjustSize();
    }
}
