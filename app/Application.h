// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

#include <functional>

// The application object. An exception that leaves an event handler reaches the handler
// set here (the main window's AppException) instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(const QString& message)>;

    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    static void setExceptionHandler(ExceptionHandler handler);
};

// Loads Qt's own Spanish texts (standard dialogs, context menus of text fields) from Qt's
// translations folder; false when they are not installed, and then they stay in English.
bool installQtTranslations(QCoreApplication& app);

// The text of the exception being handled (inside a catch block).
QString exceptionMessage(std::exception_ptr error);

// Hands an error to the handler of unexpected errors, as an event handler's error is.
// For work that does not start from Qt's event delivery (the hot key arrives through a
// native event filter), so that its errors end in the same question and never end the
// program.
void reportUnexpectedError(std::exception_ptr error) noexcept;
