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

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString mensaje = mensajeDeExcepcion(std::current_exception());
        if (manejador())
            manejador()(mensaje);
        else
            qWarning("Fotomarco: %s", qUtf8Printable(mensaje));
    }
    return false;
}
