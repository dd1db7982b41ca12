// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

namespace {

// Created on first use, so a handler can be set before the Application object exists. It starts
// empty, and reportUnexpectedError then writes to the log instead.
Application::ExceptionHandler& exceptionHandler()
{
    static Application::ExceptionHandler handler;
    return handler;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
}

void Application::setExceptionHandler(ExceptionHandler handler)
{
    exceptionHandler() = std::move(handler);
}

bool installQtTranslations(QCoreApplication& app)
{
    // Qt does not take ownership of an installed translator; as a child of the application it
    // lives as long as it is needed.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString exceptionMessage(std::exception_ptr error)
{
    // Rethrowing is how the stored error gets its type back. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Errors of the desktop services are Spanish texts with a translation.
        return QCoreApplication::translate("platform", e.what());
    } catch (...) {
        return QCoreApplication::translate("Application", "Error desconocido");
    }
}

void reportUnexpectedError(std::exception_ptr error) noexcept
{
    try {
        const QString message = exceptionMessage(error);
        if (exceptionHandler())
            exceptionHandler()(message);
        else
            qWarning("Fotomarco: %s", qUtf8Printable(message));
    } catch (...) {
        // The question itself failed (no memory left even for it): the program goes on.
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUnexpectedError(std::current_exception());
    }
    // The event whose handler threw counts as not handled, and the event loop carries on with the
    // next one.
    return false;
}
