// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>

namespace platform {
namespace {

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box centred on its owner window, or beside it when part of the owner must stay in
// sight. Qt's own placement guesses the size of a window manager's frame and ends up well
// above the middle; the size is known only when shown.
class CenteredBox : public QMessageBox {
public:
    // A box kept clear of part of its owner is not the owner's transient: GNOME Shell sets
    // modal transients on their owner's middle whatever the program asks.
    CenteredBox(Icon icon, const QString& title, const QString& text, QWidget* owner, QRect keepClear)
        : QMessageBox(icon, title, text, QMessageBox::NoButton, keepClear.isEmpty() ? owner : nullptr),
          owner_(owner), keepClear_(keepClear)
    {
        if (!keepClear.isEmpty())
            setWindowModality(Qt::ApplicationModal);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QWidget* owner = owner_ ? owner_->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        if (!keepClear_.isEmpty()) {
            placeBesideOwner();
            // Once mapped as well: a window manager may set its own place on the first map.
            QTimer::singleShot(50, this, &CenteredBox::placeBesideOwner);
            return;
        }
        const QPoint topLeft = owner->frameGeometry().center() - QPoint(width() / 2, height() / 2);
        move(std::max(0, topLeft.x()), std::max(0, topLeft.y()));
    }

private:
    void placeBesideOwner()
    {
        QWidget* owner = owner_ ? owner_->window() : nullptr;
        if (!owner)
            return;
        const QScreen* screen = owner->screen();
        move(placeBeside(frameGeometry().size(), owner->frameGeometry(), keepClear_,
                         screen ? screen->availableGeometry() : QRect()));
    }

    QPointer<QWidget> owner_;
    QRect keepClear_;
};

QPoint centredOn(QSize box, QRect owner)
{
    return {owner.x() + (owner.width() - box.width()) / 2, owner.y() + (owner.height() - box.height()) / 2};
}

// The four places beside avoid (below, above, right, left), each moved onto the screen.
std::array<QPoint, 4> placesBeside(QSize box, QRect avoid, QRect screen)
{
    constexpr int gap = 8;
    const auto clampX = [&](int x) {
        return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - box.width()));
    };
    const auto clampY = [&](int y) {
        return std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - box.height()));
    };
    const QPoint centre = centredOn(box, avoid);
    return {QPoint(clampX(centre.x()), clampY(avoid.bottom() + 1 + gap)),
            QPoint(clampX(centre.x()), clampY(avoid.top() - gap - box.height())),
            QPoint(clampX(avoid.right() + 1 + gap), clampY(centre.y())),
            QPoint(clampX(avoid.left() - gap - box.width()), clampY(centre.y()))};
}

qint64 overlap(QRect a, QRect b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

} // namespace

QPoint placeBeside(QSize box, QRect owner, QRect keepClear, QRect screen)
{
    if (screen.isEmpty())
        return centredOn(box, owner);
    for (const QRect& avoid : {owner, keepClear}) {
        for (const QPoint& p : placesBeside(box, avoid, screen)) {
            if (overlap(QRect(p, box), avoid) == 0)
                return p;
        }
    }
    // No room anywhere (a small screen): where the box hides least of the hole.
    const auto places = placesBeside(box, keepClear, screen);
    return *std::min_element(places.begin(), places.end(), [&](QPoint a, QPoint b) {
        return overlap(QRect(a, box), keepClear) < overlap(QRect(b, box), keepClear);
    });
}

MessageAnswer mildestAnswer(MessageButtons buttons) noexcept
{
    switch (buttons) {
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::Ok:
        break;
    }
    return MessageAnswer::Ok;
}

MessageAnswer QtMessageBoxes::show(const MessageRequest& request)
{
    QWidget* owner = request.owner.data();
    const MessageButtons buttons = request.buttons;
    CenteredBox box(qtIcon(request.icon), request.title,
                    QString(request.text).replace(QLatin1String("\r\n"), QLatin1String("\n")), owner,
                    request.keepClear);
    if (!owner)
        box.setWindowModality(Qt::ApplicationModal);
    const bool hasOk = buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel;
    const bool hasYesNo = buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel;
    const bool hasCancel = buttons == MessageButtons::OkCancel || buttons == MessageButtons::YesNoCancel;
    if (hasOk)
        box.addButton(QMessageBox::Ok)->setText(QCoreApplication::translate("platform", "Aceptar"));
    if (hasYesNo) {
        box.addButton(QMessageBox::Yes)->setText(QCoreApplication::translate("platform", "Sí"));
        box.addButton(QMessageBox::No)->setText(QCoreApplication::translate("platform", "No"));
    }
    if (hasCancel)
        box.addButton(QMessageBox::Cancel)->setText(QCoreApplication::translate("platform", "Cancelar"));
    box.setDefaultButton(hasOk ? QMessageBox::Ok : QMessageBox::Yes);
    // Escape and the close box choose the mildest answer the box offers.
    if (hasCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (hasYesNo)
        box.setEscapeButton(QMessageBox::No);
    else
        box.setEscapeButton(QMessageBox::Ok);

    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    default:
        break;
    }
    return mildestAnswer(buttons);
}

} // namespace platform
