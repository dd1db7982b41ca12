// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DialogWidgets.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

HeaderBand::HeaderBand(QWidget* parent) : QWidget(parent)
{
}

void HeaderBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.setBrush(Qt::white);
    // The outline is painted one pixel beyond the rectangle's width and height. Without the -1,
    // the right and bottom edges would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

SunkenLine::SunkenLine(QWidget* parent) : QWidget(parent)
{
}

void SunkenLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The line takes the last two rows, dark above light, which gives the sunken look: rows 8 and
    // 9 in a widget 10 high.
    const int y = height() - 2;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, y, width() - 1, y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, y + 1, width() - 1, y + 1);
}

PathLabel::PathLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // paintEvent does its own drawing, so these settings matter for the size the label asks for.
    // Plain text keeps a path containing "<b>" from being measured as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

namespace {

// Height of text laid out in lines of the given width.
qreal layoutHeight(const QString& text, const QFont& font, const QTextOption& option, qreal width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read and the next line created, since it
        // decides how much text this line takes.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

void PathLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The active colours are used even when the window is in the background, so the path does not
    // change shade with the focus.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QRectF area(contentsRect());
    // Too long for the lines there are: drop the beginning, the file name matters most.
    QString shown = text();
    const QString ellipsis(QChar(0x2026));
    // Each round drops one more character from the start, so "/home/user/x.png" becomes
    // "…user/x.png" at cut 6. Measuring uses the same option as the drawing, so both wrap alike.
    // The last character stays even if the text is still too tall.
    for (int cut = 1;
         cut < text().size() && layoutHeight(shown, font(), option, area.width()) > area.height(); ++cut)
        shown = ellipsis + text().mid(cut);
    p.drawText(area, shown, option);
}

namespace dialogs {

void fitToWidth(QWidget* widget, int maxWidth)
{
    widget->adjustSize();
    QFont font = widget->font();
    // The font shrinks by half a point a round, and the text may still be too wide when the limit
    // is reached. A font set in pixels reports a point size of -1, so it keeps its size.
    while (widget->sizeHint().width() > maxWidth && font.pointSizeF() > 6.0) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
        widget->adjustSize();
    }
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLabel* makeTitle(QWidget* parent, const char* name, const QString& text, int x, int y, QColor colour)
{
    QLabel* label = makeLabel(parent, name, text, x, y);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // makeLabel sized the label for the default font; without a second adjustment the bold text
    // could be cut off.
    label->adjustSize();
    return label;
}

void makeHeader(QWidget* dialog, int width, const QString& title, int shadowX, const QPixmap& icon)
{
    auto* band = new HeaderBand(dialog);
    band->setObjectName(QStringLiteral("headerBand"));
    band->setGeometry(0, 0, width, 48);
    // Later children lie on top of earlier ones, so the order must stay band, shadow, title. The
    // shadow sits two pixels lower than the title.
    makeTitle(dialog, "titleShadow", title, shadowX, 17, QColor(0xC0, 0xC0, 0xC0));
    makeTitle(dialog, "title", title, 16, 15, QColor(0x41, 0x41, 0x41));
    auto* picture = new QLabel(dialog);
    picture->setObjectName(QStringLiteral("icon"));
    picture->setPixmap(icon);
    picture->setGeometry(256, 8, 32, 32);
}

void centreOverOwner(QWidget* dialog)
{
    QWidget* parent = dialog->parentWidget();
    // The parent may be a widget deep inside a window, so its top-level window is taken. Without a
    // parent, the active window can be the dialog itself, which the next line rules out.
    QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
    QRect over = owner && owner != dialog ? owner->frameGeometry() : QRect();
    if (over.isNull() && dialog->screen())
        over = dialog->screen()->geometry();
    // This uses the dialog's present size, so size it before calling. A dialog 300 wide over an
    // owner 200 wide at x 0 gives 99 - 150 = -51, which becomes 0.
    const QPoint topLeft = over.center() - QPoint(dialog->width() / 2, dialog->height() / 2);
    dialog->move(std::max(0, topLeft.x()), std::max(0, topLeft.y()));
}

} // namespace dialogs
