// SPDX-License-Identifier: GPL-3.0-or-later
// Fotomarco's window program (see WindowProgram.h). --help and --version are answered before
// anything needs a display, and so are the requests to the running program (--capturar)
// that the launcher could not deliver; other arguments are Qt's.

#include "app/WindowProgram.h"

#include "app/AboutDialog.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/ProgramInfo.h"
#include "app/SingleInstance.h"
#include "platform/PlatformLoader.h"
#include "platform/dbus/InstanceBus.h"
#include "platform/wayland/WaylandSession.h"
#include "platform/x11/ClipboardKeeper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const kNoDisplay = QT_TRANSLATE_NOOP(
    "main", "fotomarco: no hay ninguna pantalla gráfica a la que conectarse.\n"
            "Fotomarco es un programa de escritorio: ejecútelo dentro de una sesión gráfica (X11).\n");

QtMessageHandler previousHandler = nullptr;

// The missing display's text in the program's language, set before Qt may need it.
QByteArray& noDisplayText()
{
    static QByteArray text = kNoDisplay;
    return text;
}

// Qt ends the program when it cannot reach the display; say so plainly instead of
// aborting with a core dump.
void qtMessages(QtMsgType kind, const QMessageLogContext& context, const QString& message)
{
    if (kind == QtFatalMsg) {
        std::fprintf(stderr, "%s\n%s", qUtf8Printable(message), noDisplayText().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (previousHandler)
        previousHandler(kind, context, message);
}

// On a Wayland session the frame stays an X11 client (Xwayland): only X11 lets a window
// place itself and let clicks through its hole. Qt would pick native Wayland when its
// plugin is installed, so ask for xcb unless the user chose a platform.
std::vector<char*> qtArguments(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    static char platform[] = "-platform";
    static char xcb[] = "xcb";
    bool chosenWindow = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        chosenWindow =
            chosenWindow || std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0;
    if (!chosenWindow && platform::isWaylandSession() && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        args.push_back(platform);
        args.push_back(xcb);
    }
    args.push_back(nullptr);
    return args;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int fotomarco_window_program(int argc, char** argv)
{
    // The clipboard holder started at an earlier exit (see ClipboardKeeper.h).
    if (argc == 2 && std::strcmp(argv[1], platform::kClipboardHolderArgument) == 0)
        return platform::runClipboardHolder(argc, argv);

    QString languageWarning;
    Translations translations(languageFromEnvironment(&languageWarning));
    if (!languageWarning.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(languageWarning));
    noDisplayText() = translations.text("main", kNoDisplay).toUtf8();

    const StartAction action = parseCommandLine(argc, argv);
    if (remoteMethod(action)) {
        QCoreApplication app(argc, argv);
        translations.install(app);
        return askRunningInstance(action);
    }
    switch (action) {
    case StartAction::Help:
        std::fputs(qUtf8Printable(translations.text("CommandLine", helpText().c_str())), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case StartAction::Version:
        std::fputs(versionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    default:
        break;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs(noDisplayText().constData(), stderr);
        return 1;
    }
    previousHandler = qInstallMessageHandler(qtMessages);

    std::vector<char*> args = qtArguments(argc, argv);
    int argcQt = static_cast<int>(args.size()) - 1;
    Application app(argcQt, args.data());
    qInstallMessageHandler(previousHandler);
    translations.install(app);
    QGuiApplication::setApplicationName(QStringLiteral("Fotomarco"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(program::desktopId));
    QApplication::setWindowIcon(programIcon());

    // A second start brings the running window to the front instead of a second frame.
    platform::InstanceBus instance(QDBusConnection::sessionBus(), instanceName(), instanceMethods());
    if (const auto exitCode = claimInstance(instance))
        return *exitCode;

    platform::PlatformServices services = platform::loadPlatform();

    MainWindow window(services);
    // KWin takes an X11 program's clipboard for Wayland programs only while an X11 window
    // is active: on Wayland the holder takes the picture while the window still is.
    if (platform::isWaylandSession())
        QObject::connect(&window, &MainWindow::closing, [] { platform::keepClipboardAfterExit(); });
    window.createDialogs();
    window.show();
    serveRequests(instance, window);

    const int result = app.exec();
    // Ending: a start from now on opens a new window instead of asking this one.
    instance.release();
    // A picture copied to the clipboard outlives the program.
    platform::keepClipboardAfterExit();
    return result;
}
