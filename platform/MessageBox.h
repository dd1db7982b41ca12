// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What a message box shows.
struct MessageRequest {
    QPointer<QWidget> owner;
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // A rectangle of the screen the box must leave visible (the capture hole): the box is
    // then placed beside its owner instead of centred on it.
    QRect keepClear;
};

// Where a box of size box goes beside owner (below, above, right, left, the first that fits
// on screen): clear of the whole owner when it can, else clear of keepClear only (a rectangle
// inside owner), else centred on owner.
QPoint placeBeside(QSize box, QRect owner, QRect keepClear, QRect screen);

// Message boxes: shown and answered. Owner none: application-modal, centred on the screen.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    virtual MessageAnswer show(const MessageRequest& request) = 0;

    MessageAnswer show(QWidget* owner, const QString& text, const QString& title, MessageIcon icon,
                       MessageButtons buttons = MessageButtons::Ok)
    {
        return show(MessageRequest{owner, text, title, icon, buttons, QRect()});
    }
};

// The answer Escape or the close box gives: Cancel, No or Ok, in that order of preference.
MessageAnswer mildestAnswer(MessageButtons buttons) noexcept;

// Modal QMessageBox with Spanish button texts, centred on its owner window.
class QtMessageBoxes final : public MessageBoxes {
public:
    using MessageBoxes::show;
    MessageAnswer show(const MessageRequest& request) override;
};

// Shows nothing and answers as Escape would.
class NullMessageBoxes final : public MessageBoxes {
public:
    using MessageBoxes::show;
    MessageAnswer show(const MessageRequest& request) override { return mildestAnswer(request.buttons); }
};

} // namespace platform
