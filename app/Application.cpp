// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

namespace {

TApplication::ExceptionHandler& manejador()
{
    static TApplication::ExceptionHandler handler;
    return handler;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

void TApplication::setExceptionHandler(ExceptionHandler handler)
{
    manejador() = std::move(handler);
}

bool instalarTraduccionesQt(QCoreApplication& app)
{
    auto* traductor = new QTranslator(&app);
    if (!traductor->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    return QCoreApplication::installTranslator(traductor);
}

QString mensajeDeExcepcion(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

void errorNoEsperado(std::exception_ptr error) noexcept
{
    try {
        const QString mensaje = mensajeDeExcepcion(error);
        if (manejador())
            manejador()(mensaje);
        else
            qWarning("Fotomarco: %s", qUtf8Printable(mensaje));
    } catch (...) {
        // The question itself failed (no memory left even for it): the program goes on.
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        errorNoEsperado(std::current_exception());
    }
    return false;
}
