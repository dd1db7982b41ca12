#include "platform/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

MessageAnswerer& currentAnswerer()
{
    static MessageAnswerer answerer;
    return answerer;
}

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

MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& title, MessageIcon icon,
                          MessageButtons buttons)
{
    if (const auto& answerer = currentAnswerer()) {
        if (auto answer = answerer(MessageRequest{owner, text, title, icon, buttons}))
            return *answer;
    }

    CenteredBox box(qtIcon(icon), title, QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")),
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
    return hasCancel ? MessageAnswer::Cancel : hasYesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

ScopedMessageAnswerer::ScopedMessageAnswerer(MessageAnswerer answerer)
    : previous_(std::exchange(currentAnswerer(), std::move(answerer)))
{
}

ScopedMessageAnswerer::~ScopedMessageAnswerer()
{
    currentAnswerer() = std::move(previous_);
}

} // namespace platform
