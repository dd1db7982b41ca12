// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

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

// A box centred on its owner window. Qt's own placement guesses the size of a window
// manager's frame and ends up well above the middle; the size is known only when shown.
class CenteredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        const QPoint topLeft = owner->frameGeometry().center() - QPoint(width() / 2, height() / 2);
        move(std::max(0, topLeft.x()), std::max(0, topLeft.y()));
    }
};

} // namespace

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
                    QString(request.text).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                    QMessageBox::NoButton, owner);
    if (!owner)
        box.setWindowModality(Qt::ApplicationModal);
    const bool hasOk = buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel;
    const bool hasYesNo = buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel;
    const bool hasCancel = buttons == MessageButtons::OkCancel || buttons == MessageButtons::YesNoCancel;
    if (hasOk)
        box.addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    if (hasYesNo) {
        box.addButton(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
        box.addButton(QMessageBox::No)->setText(QStringLiteral("No"));
    }
    if (hasCancel)
        box.addButton(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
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
