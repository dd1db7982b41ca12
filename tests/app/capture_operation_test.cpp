// SPDX-License-Identifier: GPL-3.0-or-later
// One capture from start to end, against a fake main window, desktop and screen.

#include "CaptureFakes.h"
#include "app/CaptureOperation.h"
#include "tests/support/FakeServices.h"
#include "tests/support/PythonOracle.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

std::string unir(const QStringList& l)
{
    return l.join(u'\n').toStdString();
}

class CaptureOperation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        carpeta = dir_.path() + QStringLiteral("/capturas");
        ventanas =
            testkit::install<testkit::FakeWindowQueries>(servicios, &platform::PlatformServices::setWindows);
        pantalla = testkit::install<testkit::FakeScreen>(servicios, &platform::PlatformServices::setScreen);
        servicios.setClipboard(std::make_unique<platform::QtClipboard>());
        ventanas->active = 7;
        ventanas->windows[7] = {QRect(100, 50, 64, 48), true, QStringLiteral("Editor")};
        ventanas->steps = &host.pasos;
        pantalla->steps = &host.pasos;
    }

    void capturar() { realizarCaptura(host, servicios, buffers, CaptureState{carpeta, numero}); }

    // Every file and folder under the temporary folder, relative to it.
    QStringList todo() const
    {
        QStringList lista;
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            lista << QDir(dir_.path()).relativeFilePath(it.next());
        lista.sort();
        return lista;
    }

    QTemporaryDir dir_;
    QString carpeta;
    std::int32_t numero = 0;
    FakeHost host;
    platform::PlatformServices servicios;
    testkit::FakeWindowQueries* ventanas = nullptr;
    testkit::FakeScreen* pantalla = nullptr;
    CaptureBuffers buffers;
};

TEST_F(CaptureOperation, FrameStepByStep)
{
    host.valores.patronNombres = QStringLiteral("%titulo %n");
    const QString anterior = host.tituloActual;
    capturar();

    const QString ruta = dir_.path() + QStringLiteral("/capturas/Editor 1.jpg");
    EXPECT_EQ(unir(host.pasos), unir(QStringList({"habilitar", "titulo Capturando...", "leer titulo",
                                                  "frente", "capturar 30x40", "sonar", "titulo " + anterior,
                                                  "frente", "terminada", "ruta " + ruta, "dialogo"})));
    EXPECT_EQ(numero, 1);
    EXPECT_EQ(carpeta, dir_.path() + QStringLiteral("/capturas/")); // keeps its trailing slash
    EXPECT_EQ(pantalla->grabs.value(0), QRect(10, 20, 30, 40));
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                            "r,g,b=im.getpixel((5,5))\n"
                                            "print(im.format, im.size, abs(r-200)<8 and abs(g-30)<8 and "
                                            "abs(b-40)<8)"),
                             ruta),
              QStringLiteral("JPEG (30, 40) True"));
}

TEST_F(CaptureOperation, FullScreenAndActiveWindowHideTheMainWindow)
{
    host.valores.modo = ModoCaptura::PantallaCompleta;
    host.sonido = false;
    host.suprimido = true;
    capturar();
    EXPECT_EQ(unir(host.pasos.mid(0, 7)),
              unir(QStringList({"habilitar", "titulo Capturando...", "leer titulo", "ocultar",
                                "capturar 320x200", "mostrar", "titulo " + host.tituloActual})));
    EXPECT_FALSE(host.pasos.contains("sonar"));
    EXPECT_FALSE(host.pasos.contains("dialogo"));

    host.pasos.clear();
    host.valores.modo = ModoCaptura::VentanaActiva;
    capturar();
    EXPECT_TRUE(host.pasos.contains("capturar 64x48"));
    EXPECT_EQ(pantalla->grabs.last(), QRect(100, 50, 64, 48));
    EXPECT_EQ(numero, 2);

    // Nothing in front (no window manager, nothing focused): the whole screen.
    ventanas->active = platform::noWindow;
    ventanas->windows.clear();
    capturar();
    EXPECT_EQ(pantalla->grabs.last(), pantalla->screenRect);
}

TEST_F(CaptureOperation, ButtonInActiveWindowModeOnlyWarns)
{
    host.valores.modo = ModoCaptura::VentanaActiva;
    host.activa = true;
    capturar();
    EXPECT_EQ(unir(host.pasos), unir(QStringList({"mensaje Error " + textos::guardiaVentanaActiva})));
    EXPECT_EQ(numero, 0);
    EXPECT_TRUE(todo().isEmpty());
}

TEST_F(CaptureOperation, SaveErrorWarnsWithTheFolderAndGoesOn)
{
    carpeta = dir_.path() + QStringLiteral("/no/existe"); // two levels: cannot be made
    capturar();
    const QString conBarra = carpeta;
    EXPECT_TRUE(conBarra.endsWith(u'/'));
    const qsizetype i = host.pasos.indexOf("mensaje Error " + textos::errorGuardar + conBarra);
    ASSERT_GE(i, 0) << host.pasos.join(u'\n').toStdString();
    EXPECT_EQ(unir(host.pasos.mid(i + 1, 2)), unir(QStringList({"sonar", "titulo " + host.tituloActual})));
    EXPECT_FALSE(host.pasos.filter("ruta").size());
    EXPECT_FALSE(host.pasos.contains("dialogo"));
    EXPECT_EQ(host.ultimaCaptura, QStringLiteral("LabelPath"));
    EXPECT_EQ(numero, 1);
}

TEST_F(CaptureOperation, PngCaptureKeepsThePixelsAndShowsTheDialog)
{
    host.valores.patronNombres = QStringLiteral("x");
    host.valores.formato = FormatoSalida::PNG;
    capturar();
    const QString ruta = dir_.path() + QStringLiteral("/capturas/x.png");
    EXPECT_EQ(host.ultimaCaptura, ruta);
    EXPECT_TRUE(host.pasos.contains("dialogo"));
    EXPECT_EQ(oracle::pillow(QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                                            "print(im.format, im.mode, im.size, sorted(set(im.getdata())))"),
                             ruta),
              QStringLiteral("PNG RGB (30, 40) [(200, 30, 40)]"));

    // A failed PNG save reports the folder as the other formats do, and leaves nothing.
    host.pasos.clear();
    carpeta = dir_.path() + QStringLiteral("/no/existe");
    capturar();
    EXPECT_EQ(host.pasos.filter("mensaje Error " + textos::errorGuardar).size(), 1);
    EXPECT_FALSE(host.pasos.contains("dialogo"));
    EXPECT_EQ(host.ultimaCaptura, ruta);
}

TEST_F(CaptureOperation, ClipboardWritesNoFile)
{
    host.valores.formato = FormatoSalida::Portapapeles;
    capturar();
    EXPECT_EQ(unir(host.pasos.mid(host.pasos.size() - 2)),
              unir(QStringList({"ruta " + carpeta, "mensaje Captura realizada " + textos::copiada})));
    EXPECT_FALSE(host.pasos.contains("dialogo"));
    EXPECT_FALSE(carpeta.endsWith(u'/'));
    EXPECT_EQ(unir(todo()), "capturas");
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(30, 40));
}

TEST_F(CaptureOperation, FreeNames)
{
    host.valores.patronNombres = QStringLiteral("x");
    host.suprimido = true;
    QDir().mkpath(carpeta + QStringLiteral("/y.bmp")); // a folder of the name
    QFile::link(dir_.path() + QStringLiteral("/fuera"), carpeta + QStringLiteral("/z.jpg"));
    for (int i = 0; i < 3; ++i)
        capturar();
    host.valores.patronNombres = QStringLiteral("z");
    capturar();
    EXPECT_EQ(unir(todo()),
              unir(QStringList({"capturas", "capturas/x [2] [3].jpg", "capturas/x [2].jpg", "capturas/x.jpg",
                                "capturas/y.bmp", "capturas/z [2].jpg", "capturas/z.jpg"})));
    EXPECT_FALSE(
        QFileInfo::exists(dir_.path() + QStringLiteral("/fuera"))); // nothing written through the link

    // A folder does not count as taken: the save fails on it.
    host.valores.patronNombres = QStringLiteral("y");
    host.valores.formato = FormatoSalida::BMP;
    capturar();
    EXPECT_EQ(host.pasos.filter("mensaje Error").size(), 1);
}

TEST_F(CaptureOperation, TitlesOfAnyContentGiveAFileInTheFolder)
{
    host.valores.patronNombres = QStringLiteral("%titulo");
    host.suprimido = true;
    const QStringList titulos = {QStringLiteral("\"comillas\" y 'otras'"),
                                 QStringLiteral("$(touch /tmp/fotomarco-pwned) `id`"),
                                 QStringLiteral("línea\nnueva"),
                                 QStringLiteral("../../fuera"),
                                 QStringLiteral("/etc/passwd"),
                                 QStringLiteral(".."),
                                 QStringLiteral("-rf *"),
                                 QString()};
    for (const QString& t : titulos) {
        ventanas->windows[7].title = t;
        capturar();
    }
    const QStringList archivos = QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(archivos.size(), titulos.size()) << archivos.join(u'|').toStdString();
    EXPECT_EQ(todo().size(), titulos.size() + 1); // nothing outside the capture folder
    EXPECT_TRUE(archivos.contains(QStringLiteral(".. .. fuera.jpg")));
    EXPECT_TRUE(archivos.contains(QStringLiteral(" etc passwd.jpg")));
    EXPECT_TRUE(archivos.contains(QStringLiteral("...jpg")));
    EXPECT_TRUE(archivos.contains(QStringLiteral(".jpg")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/fotomarco-pwned")));
}

TEST_F(CaptureOperation, AnAreaWithoutWidthGivesEmptyFiles)
{
    host.suprimido = true;
    const std::pair<FormatoSalida, qint64> casos[] = {
        {FormatoSalida::JPG, 0}, {FormatoSalida::BMP, 0}, {FormatoSalida::PNG, 0}, {FormatoSalida::GIF, 14}};
    for (const QRect area : {QRect(10, 20, 0, 40), QRect(QPoint(10, 20), QPoint(5, 60))}) {
        for (const auto& [formato, bytes] : casos) {
            host.area = area;
            host.valores.formato = formato;
            host.pasos.clear();
            capturar();
            EXPECT_EQ(QFileInfo(host.ultimaCaptura).size(), bytes) << host.ultimaCaptura.toStdString();
            EXPECT_TRUE(QFileInfo(host.ultimaCaptura).isFile());
        }
    }
    EXPECT_TRUE(pantalla->grabs.isEmpty());
}

TEST_F(CaptureOperation, TheChosenPaletteDecidesTheGifColours)
{
    host.valores.formato = FormatoSalida::GIF;
    host.suprimido = true;
    const QString programa =
        QStringLiteral("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                       "print(im.info.get('version'), im.size, im.convert('RGB').getpixel((3,3)))");
    QStringList salida;
    for (int paleta : {0, 1, 2, 3, 4}) {
        host.valores.paletaGIF = paleta;
        capturar();
        salida << oracle::pillow(programa, host.ultimaCaptura);
    }
    // Optimised keeps the colour; 256 colours is near it; 4 greys is grey; monochrome is black.
    EXPECT_EQ(salida.value(0), QStringLiteral("b'GIF87a' (30, 40) (200, 30, 40)"));
    EXPECT_TRUE(salida.value(1).startsWith(QStringLiteral("b'GIF87a' (30, 40) (")))
        << salida.value(1).toStdString();
    EXPECT_NE(salida.value(1), salida.value(2));
    const QString gris = salida.value(2).section(QStringLiteral(" ("), 2);
    const QStringList c = gris.chopped(1).split(QStringLiteral(", "));
    ASSERT_EQ(c.size(), 3) << salida.value(2).toStdString();
    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << salida.value(2).toStdString();
    EXPECT_EQ(salida.value(3), QStringLiteral("b'GIF87a' (30, 40) (0, 0, 0)"));
    // High quality keeps the colour exactly.
    EXPECT_EQ(salida.value(4), QStringLiteral("b'GIF87a' (30, 40) (200, 30, 40)"));
}

TEST_F(CaptureOperation, AGrabFailurePassesButBringsTheWindowBack)
{
    host.valores.modo = ModoCaptura::PantallaCompleta;
    pantalla->fail = true;
    const QString anterior = host.tituloActual;
    EXPECT_THROW(capturar(), platform::ServiceUnavailable);
    EXPECT_EQ(unir(host.pasos.mid(host.pasos.size() - 2)),
              unir(QStringList({"mostrar", "titulo " + anterior})));
    EXPECT_FALSE(host.pasos.contains("sonar"));
    EXPECT_EQ(numero, 1);
}

TEST_F(CaptureOperation, ARefusedScreenPictureIsToldWithTheWindowBackAndNothingSaved)
{
    pantalla->refusal = "La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla.";
    const QString anterior = host.tituloActual;
    for (const ModoCaptura modo : {ModoCaptura::PantallaCompleta, ModoCaptura::Marco}) {
        host.pasos.clear();
        host.valores.modo = modo;
        EXPECT_NO_THROW(capturar());
        const QString mensaje = "mensaje Error " + QString::fromStdString(pantalla->refusal);
        const qsizetype i = host.pasos.indexOf(mensaje);
        ASSERT_GE(i, 0) << unir(host.pasos);
        // The message is owned by the window shown again, and the title comes back after it.
        if (modo == ModoCaptura::PantallaCompleta) {
            EXPECT_EQ(host.pasos.value(i - 1), QStringLiteral("mostrar"));
        }
        EXPECT_EQ(host.pasos.mid(i + 1), QStringList({"titulo " + anterior}));
        EXPECT_FALSE(host.pasos.contains("sonar"));
    }
    EXPECT_EQ(todo(), QStringList({"capturas"})) << "the folder is made before the grab, and stays empty";
    EXPECT_EQ(host.ultimaCaptura, QStringLiteral("LabelPath"));
}

TEST_F(CaptureOperation, AnActiveWindowTheDesktopCannotDescribeTakesTheScreenAndSaysSoOnce)
{
    host.valores.modo = ModoCaptura::VentanaActiva;
    host.suprimido = true;
    ventanas->active = platform::noWindow;
    ventanas->knowsEvery = false;
    const QString aviso = "mensaje Ventana activa " + textos::ventanaDesconocida;
    capturar();
    EXPECT_EQ(pantalla->grabs.last(), pantalla->screenRect);
    EXPECT_EQ(host.pasos.count(aviso), 1);
    EXPECT_LT(host.pasos.indexOf("mostrar"), host.pasos.indexOf(aviso)) << "said with the window back";

    host.pasos.clear();
    capturar();
    EXPECT_EQ(pantalla->grabs.last(), pantalla->screenRect);
    EXPECT_EQ(host.pasos.count(aviso), 0) << "only once";

    // A window it describes is taken as always, without a word.
    ventanas->active = 9;
    ventanas->windows[9] = {QRect(5, 6, 70, 80), true, QStringLiteral("X11")};
    capturar();
    EXPECT_EQ(pantalla->grabs.last(), QRect(5, 6, 70, 80));
    EXPECT_EQ(numero, 3);
}

TEST_F(CaptureOperation, NoWindowOnADesktopThatKnowsEveryWindowStaysSilent)
{
    host.valores.modo = ModoCaptura::VentanaActiva;
    host.suprimido = true;
    ventanas->active = platform::noWindow;
    capturar();
    EXPECT_EQ(host.pasos.filter(QStringLiteral("mensaje")), QStringList());
}

} // namespace

TEST_F(CaptureOperation, NamesTooLongForTheFileSystemAreShortenedAndSaved)
{
    host.suprimido = true;
    const QString euro99 = QString(99, QChar(0x20AC));                          // 297 bytes in UTF-8
    const QString emoji99 = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(99); // 4 bytes each
    const struct Caso {
        const char* nombre;
        QString patron;
        QString titulo;
        FormatoSalida formato;
        int capturas;
    } casos[] = {
        {"99 three-byte characters", QStringLiteral("%titulo"), euro99, FormatoSalida::JPG, 3},
        {"99 four-byte characters", QStringLiteral("%titulo"), emoji99, FormatoSalida::GIF, 3},
        {"251 bytes and a number", QString(251, u'a'), QString(), FormatoSalida::BMP, 2},
        {"fixed pattern past [51]", QStringLiteral("captura"), QString(), FormatoSalida::JPG, 70},
        {"long title past [51]", QStringLiteral("%titulo"), euro99, FormatoSalida::BMP, 60},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QDir(carpeta).removeRecursively();
        host.valores.patronNombres = c.patron;
        ventanas->windows[7].title = c.titulo;
        host.valores.formato = c.formato;
        host.pasos.clear();
        for (int i = 0; i < c.capturas; ++i)
            capturar();
        EXPECT_TRUE(host.pasos.filter("mensaje").isEmpty()) << unir(host.pasos);
        const QStringList archivos = QDir(carpeta).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(archivos.size(), c.capturas) << unir(archivos);
        for (const QString& a : archivos) {
            const QByteArray bytes = QFile::encodeName(a);
            EXPECT_LE(bytes.size(), 255) << a.toStdString();
            EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "a character cut in half";
            EXPECT_FALSE(a.contains(QChar::ReplacementCharacter));
            EXPECT_GT(QFileInfo(carpeta + u'/' + a).size(), 0);
            // The name keeps its beginning.
            const QString inicio = c.titulo.isEmpty() ? c.patron.left(7) : c.titulo.left(4);
            EXPECT_TRUE(a.startsWith(inicio)) << a.toStdString();
        }
    }
}
