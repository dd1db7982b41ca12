// Fotomarco: the program entry. --help and --version are answered before anything needs a
// display, and so are the requests to the running program (--capturar); other arguments
// are Qt's.

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/FormCapGuardada.h"
#include "app/FormCreditos.h"
#include "app/FormOpciones.h"
#include "app/FormTama.h"
#include "app/InstanciaUnica.h"
#include "app/ProgramInfo.h"
#include "app/Unit1.h"
#include "platform/ClipboardKeeper.h"
#include "platform/InstanceBus.h"
#include "platform/PlatformLoader.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kSinPantalla =
    "fotomarco: no hay ninguna pantalla gráfica a la que conectarse.\n"
    "Fotomarco es un programa de escritorio: ejecútelo dentro de una sesión gráfica (X11).\n";

QtMessageHandler manejadorAnterior = nullptr;

// Qt ends the program when it cannot reach the display; say so plainly instead of
// aborting with a core dump.
void mensajesQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensaje)
{
    if (tipo == QtFatalMsg) {
        std::fprintf(stderr, "%s\n%s", qUtf8Printable(mensaje), kSinPantalla);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (manejadorAnterior)
        manejadorAnterior(tipo, contexto, mensaje);
}

} // namespace

int main(int argc, char** argv)
{
    // The clipboard holder started at an earlier exit (see ClipboardKeeper.h).
    if (argc == 2 && std::strcmp(argv[1], platform::kClipboardHolderArgument) == 0)
        return platform::runClipboardHolder(argc, argv);

    const AccionInicio accion = leerLineaComandos(argc, argv);
    if (metodoRemoto(accion)) {
        QCoreApplication app(argc, argv);
        return pedirAInstancia(accion);
    }
    switch (accion) {
    case AccionInicio::Ayuda:
        std::fputs(textoAyuda().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case AccionInicio::Version:
        std::fputs(textoVersion().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    default:
        break;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs(kSinPantalla, stderr);
        return 1;
    }
    manejadorAnterior = qInstallMessageHandler(mensajesQt);

    TApplication app(argc, argv);
    qInstallMessageHandler(manejadorAnterior);
    instalarTraduccionesQt(app);
    QGuiApplication::setApplicationName(QStringLiteral("Fotomarco"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(programa::idEscritorio));
    QApplication::setWindowIcon(iconoPrograma());

    // A second start brings the running window to the front instead of a second frame.
    platform::InstanceBus instancia(QDBusConnection::sessionBus(), nombreBusInstancia(), metodosInstancia());
    if (const auto salida = tomarInstancia(instancia))
        return *salida;

    platform::PlatformServices services = platform::loadPlatform();

    FrmMain = new TFrmMain(services);
    FormAcerca = new TFormAcerca(services, FrmMain);
    FrmOpciones = new TFrmOpciones(services, FrmMain->ajustes(), FrmMain);
    FrmCapGuar = new TFrmCapGuar(services, FrmMain);
    FormTam = new TFormTam(FrmMain);
    FrmMain->show();
    atenderPedidos(instancia, *FrmMain);

    const int resultado = app.exec();
    // Ending: a start from now on opens a new window instead of asking this one.
    instancia.release();
    // A picture copied to the clipboard outlives the program.
    platform::keepClipboardAfterExit();

    // The other windows are the main window's children and go with it.
    delete FrmMain;
    FormAcerca = nullptr;
    FrmOpciones = nullptr;
    FrmCapGuar = nullptr;
    FormTam = nullptr;
    return resultado;
}
