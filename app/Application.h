#pragma once

#include <QApplication>

#include <functional>

// The application object. An exception that leaves an event handler reaches the handler
// set here (the main window's AppException) instead of ending the program.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(const QString& message)>;

    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    static void setExceptionHandler(ExceptionHandler handler);
};

// Loads Qt's own Spanish texts (standard dialogs, context menus of text fields) from Qt's
// translations folder; false when they are not installed, and then they stay in English.
bool instalarTraduccionesQt(QCoreApplication& app);

// The text of the exception being handled (inside a catch block).
QString mensajeDeExcepcion(std::exception_ptr error);
