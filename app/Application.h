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

// The text of the exception being handled (inside a catch block).
QString mensajeDeExcepcion(std::exception_ptr error);
