#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What a message box shows; given to an answerer installed by a test.
struct MessageRequest {
    QPointer<QWidget> owner;
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

// Shows a modal message box owned by owner (none: application-modal, centred on the
// screen) with Spanish button texts, and returns the button chosen. Closing the box
// with Escape or its close box answers Cancel, No or Ok, in that order of preference.
MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& title, MessageIcon icon,
                          MessageButtons buttons = MessageButtons::Ok);

// Tests: while an answerer is installed, showMessage() shows nothing and returns the
// answerer's answer (std::nullopt lets the box show after all).
using MessageAnswerer = std::function<std::optional<MessageAnswer>(const MessageRequest&)>;

// Installs an answerer for its lifetime; the previous one comes back afterwards.
class ScopedMessageAnswerer {
public:
    explicit ScopedMessageAnswerer(MessageAnswerer answerer);
    ~ScopedMessageAnswerer();
    ScopedMessageAnswerer(const ScopedMessageAnswerer&) = delete;
    ScopedMessageAnswerer& operator=(const ScopedMessageAnswerer&) = delete;

private:
    MessageAnswerer previous_;
};

} // namespace platform
