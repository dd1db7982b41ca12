// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: frame shape and title, modes, presets, keyboard, hot key, the
// preferences file and the unexpected-error question, on the offscreen platform.

#include "app/FormCapGuardada.h"
#include "app/Unit1.h"
#include "tests/support/EventPump.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MainWindow : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        crearDialogos();
        // The tests choose when the preferences are read and whether the quick help shows.
        main->TimerINI->stop();
    }

    // Every box shown so far as "title: text", the quick help's included.
    QStringList vistos() const
    {
        QStringList lista;
        for (const auto& r : messages->requests)
            lista << r.title + QStringLiteral(": ") + r.text;
        return lista;
    }
    QList<QWidget*> duenios() const
    {
        QList<QWidget*> lista;
        for (const auto& r : messages->requests)
            lista << r.owner.data();
        return lista;
    }

    QString carpeta() const { return home() + QStringLiteral("/capturas"); }

    void escribirIni(const QByteArray& contenido)
    {
        QDir().mkpath(carpeta());
        QFile f(carpeta() + QStringLiteral("/Fotomarco.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }

    void tecla(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(main.get(), &e);
    }
};

const QString kTitulo = QStringLiteral("Fotomarco - por fotomarco.example.org");

TEST_F(MainWindow, FrameHasAHoleAndItsSizeInTheTitle)
{
    main->FormResize();
    EXPECT_EQ(main->size(), QSize(358, 313));
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral(" (350px por 250px)")))
        << main->windowTitle().toStdString();
    EXPECT_EQ(areaCaptura.left, 4);
    EXPECT_EQ(areaCaptura.top, 59);
    EXPECT_EQ(areaCaptura.right, 354);
    EXPECT_EQ(areaCaptura.bottom, 309);
    const QRegion forma = main->mask();
    EXPECT_TRUE(forma.contains(QPoint(1, 200)));    // left border
    EXPECT_TRUE(forma.contains(QPoint(100, 30)));   // toolbar
    EXPECT_FALSE(forma.contains(QPoint(4, 59)));    // the hole's first pixel
    EXPECT_FALSE(forma.contains(QPoint(353, 308))); // and its last
    EXPECT_TRUE(forma.contains(QPoint(354, 308)));

    // The toolbar's controls carry their names and places.
    EXPECT_EQ(main->findChild<QToolButton*>(QStringLiteral("btn_capturar"))->text(),
              QStringLiteral("Capturar!"));
    EXPECT_EQ(main->btn_marco->geometry(), QRect(178, 6, 24, 25));
    EXPECT_EQ(main->Panel1->geometry(), QRect(4, 22, 350, 37));
    EXPECT_TRUE(main->btn_marco->isChecked());
    EXPECT_TRUE(main->JPGFoto1->isChecked());
    EXPECT_FALSE(main->Ultimacaptura1->isEnabled());
}

TEST_F(MainWindow, PresetSizesAndModes)
{
    const struct {
        QAction* item;
        QSize ventana;
        const char* fin;
    } casos[] = {{main->N80x601, {88, 123}, " (80px por 60px)"},
                 {main->N94x94tamaoabatarMSN1, {104, 159}, " (96px por 96px)"},
                 {main->N160x1201, {168, 183}, " (160px por 120px)"},
                 {main->N320x2401, {328, 303}, " (320px por 240px)"}};
    for (const auto& c : casos) {
        c.item->trigger();
        main->FormResize(); // the resize event of a hidden window waits for its showing
        EXPECT_EQ(main->size(), c.ventana);
        EXPECT_EQ(main->windowTitle(), kTitulo + QString::fromLatin1(c.fin));
    }

    // Active-window mode: only the caption and toolbar band stays.
    main->btn_ventana->click();
    EXPECT_EQ(main->windowTitle(), kTitulo);
    QRegion forma = main->mask();
    EXPECT_TRUE(forma.contains(QPoint(10, 30)));
    EXPECT_FALSE(forma.contains(QPoint(2, 30)));
    EXPECT_FALSE(forma.contains(QPoint(10, 2)));
    EXPECT_FALSE(forma.contains(QPoint(10, 59)));
    EXPECT_FALSE(forma.contains(QPoint(2, 200)));

    // A preset size brings the frame back while the mode stays.
    main->N80x601->trigger();
    main->FormResize();
    EXPECT_TRUE(main->btn_ventana->isChecked());
    EXPECT_EQ(main->windowTitle(), kTitulo);
    EXPECT_TRUE(main->mask().contains(QPoint(2, 100)));

    // Full screen clears both marks and nothing else.
    main->Siemprearriba1->setChecked(true);
    main->Mantenerposicin1->setChecked(true);
    main->btn_pantalla_completa->click();
    EXPECT_FALSE(main->Siemprearriba1->isChecked());
    EXPECT_FALSE(main->Mantenerposicin1->isChecked());
    EXPECT_TRUE(main->btn_pantalla_completa->isChecked());
}

TEST_F(MainWindow, KeyboardMovesAndSizes)
{
    main->move(200, 150);
    main->btn_pantalla_completa->click();
    tecla(Qt::Key_Right);
    EXPECT_TRUE(main->btn_marco->isChecked());
    EXPECT_EQ(main->size(), QSize(359, 313));
    EXPECT_TRUE(main->mask().contains(QPoint(2, 100)));

    tecla(Qt::Key_Up, Qt::ControlModifier);
    tecla(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(main->pos(), QPoint(199, 149));
    EXPECT_EQ(main->size(), QSize(359, 313));

    tecla(Qt::Key_Down);
    tecla(Qt::Key_Left);
    EXPECT_EQ(main->size(), QSize(358, 314));
    EXPECT_EQ(main->pos(), QPoint(199, 149));

    // Height stops at 65, width where the see-through area is one pixel wide.
    main->resize(10, 66);
    tecla(Qt::Key_Up);
    tecla(Qt::Key_Up);
    EXPECT_EQ(main->height(), 65);
    tecla(Qt::Key_Left);
    tecla(Qt::Key_Left);
    EXPECT_EQ(main->width(), 9);
    main->FormResize();
    EXPECT_EQ(main->windowTitle(), kTitulo + QStringLiteral(" (1px por 2px)"));
}

TEST_F(MainWindow, HotKeyCapturesOnlyWithItsIdentifier)
{
    carpetaCapturas = carpeta();
    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    main->move(40, 30);
    main->FormResize();
    auto* hotKey = static_cast<platform::NullHotKey*>(&main->services().hotKey());
    hotKey->simulatePress(501);
    EXPECT_EQ(numeroCaptura, 0);
    EXPECT_TRUE(screen->grabs.isEmpty());

    hotKey->simulatePress(platform::HotKey::defaultId);
    EXPECT_EQ(numeroCaptura, 1);
    ASSERT_EQ(screen->grabs.size(), 1);
    EXPECT_EQ(screen->grabs[0], QRect(44, 89, 350, 250));
    EXPECT_TRUE(main->Ultimacaptura1->isEnabled());
    EXPECT_TRUE(QFileInfo(capGuar->LabelPath->text()).isFile());
    EXPECT_TRUE(capGuar->LabelPath->text().startsWith(carpeta() + QStringLiteral("/")));
}

TEST_F(MainWindow, AnErrorInAHotKeyCaptureAsksAndTheProgramGoesOn)
{
    // The hot key arrives outside Qt's event delivery (a native event filter), where an
    // escaping error would end the program.
    carpetaCapturas = carpeta();
    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    auto* hotKey = static_cast<platform::NullHotKey*>(&main->services().hotKey());
    main->FormResize();
    const QString titulo = main->windowTitle();
    screen->fail = true;
    respuesta = platform::MessageAnswer::No;
    EXPECT_NO_THROW(hotKey->simulatePress(platform::HotKey::defaultId));
    ASSERT_EQ(vistos().size(), 1);
    EXPECT_TRUE(vistos()[0].startsWith(QStringLiteral("Error no esperado: sin pantalla")))
        << vistos()[0].toStdString();
    EXPECT_EQ(main->windowTitle(), titulo);

    // Still serving the hot key.
    screen->fail = false;
    hotKey->simulatePress(platform::HotKey::defaultId);
    EXPECT_EQ(numeroCaptura, 2);
    EXPECT_TRUE(QFileInfo(capGuar->LabelPath->text()).isFile());
}

TEST_F(MainWindow, LastCaptureDeletedWarnsAndTurnsOff)
{
    capGuar->LabelPath->setText(carpeta() + QStringLiteral("/no-existe.jpg"));
    main->Ultimacaptura1->setEnabled(true);
    main->Ultimacaptura1->trigger();
    EXPECT_EQ(vistos(), QStringList({QStringLiteral("Fotomarco: El archivo no existe o fue borrado")}));
    EXPECT_FALSE(main->Ultimacaptura1->isEnabled());
}

TEST_F(MainWindow, ShowOptionsAfterCaptureDrivesTheCheckBox)
{
    main->MostrarGuardarMsg->trigger();
    EXPECT_FALSE(main->MostrarGuardarMsg->isChecked());
    EXPECT_TRUE(capGuar->CheckNoMostrarMsgGuardada->isChecked());
    main->MostrarGuardarMsg->trigger();
    EXPECT_FALSE(capGuar->CheckNoMostrarMsgGuardada->isChecked());
}

// Where a coordinate should end: a number, half the screen, or the centred default.
constexpr int kMitad = -100000;
constexpr int kCentro = -200000;

struct CasoIni {
    const char* nombre; // the case's name in the test's name
    const char* contenido;
    int top, left;
    QSize tamanio;
    QAction* TFrmMain::*formato;
    bool primeraVez;
    bool casillaMarcada;
};

void PrintTo(const CasoIni& caso, std::ostream* os)
{
    *os << caso.nombre;
}

class PreferencesFile : public MainWindow, public ::testing::WithParamInterface<CasoIni> {};

TEST_P(PreferencesFile, IsReadByItsRules)
{
    const CasoIni& c = GetParam();
    carpetaCapturas = carpeta();
    escribirIni(c.contenido);
    main->show();
    const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
    auto esperado = [](int valor, int mitad, int centro) {
        return valor == kMitad ? mitad : valor == kCentro ? centro : valor;
    };
    EXPECT_EQ(main->y(),
              esperado(c.top, pantalla.height() / 2, pantalla.y() + (pantalla.height() - 313) / 2));
    EXPECT_EQ(main->x(), esperado(c.left, pantalla.width() / 2, pantalla.x() + (pantalla.width() - 358) / 2));
    EXPECT_EQ(main->size(), c.tamanio);
    EXPECT_TRUE((main.get()->*c.formato)->isChecked());
    EXPECT_EQ(primeraVez, c.primeraVez);
    EXPECT_EQ(capGuar->CheckNoMostrarMsgGuardada->isChecked(), c.casillaMarcada);
    EXPECT_EQ(main->MostrarGuardarMsg->isChecked(), !c.casillaMarcada);

    // The quick help shows once, on the first run only.
    main->TimerINI->start();
    testkit::pumpUntil([this] { return !main->TimerINI->isActive(); });
    EXPECT_FALSE(main->TimerINI->isActive());
    EXPECT_EQ(vistos().filter(QStringLiteral("Ayuda rápida: ")).size(), c.primeraVez ? 1 : 0);

    // Read once: a later activation changes nothing.
    main->move(10, 20);
    main->FormActivate();
    EXPECT_EQ(main->pos(), QPoint(10, 20));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesFile,
    ::testing::Values(
        CasoIni{"OddCaseHexAndFarCornerWithClipboard",
                "[general]\nTOP = 99999\nleft=-30\nwidth=0x190\nheight=abc\nFirstRun=0x0\nUltimoFormato=CLI\n"
                "CheckNoMostrarMsgGuardada=1\n",
                kMitad,
                -30,
                {400, 313},
                &TFrmMain::Copiaralportapapeles1,
                false,
                true},
        CasoIni{"DollarHexTopSmallSizeAndLowerCaseFormat",
                "[General]\ntop=$20\nleft=7\nwidth=200\nheight=10\nFirstRun=abc\nUltimoFormato=jpg\n",
                32,
                7,
                {200, 65},
                &TFrmMain::JPGFoto1,
                true,
                false},
        CasoIni{"FarLeftComesBackToTheMiddle",
                "[General]\nleft=99999\ntop=12\nUltimoFormato=BMP\nFirstRun=0\n",
                12,
                kMitad,
                {358, 313},
                &TFrmMain::BMP1,
                false,
                false},
        CasoIni{"BadTopKeepsTheCentreAndGif",
                "[General]\ntop=0x\nleft=5\nUltimoFormato=GIF\nFirstRun=2\nCheckNoMostrarMsgGuardada=0\n",
                kCentro,
                5,
                {358, 313},
                &TFrmMain::GIFImagen1,
                true,
                false},
        CasoIni{"PngIsReadExactly",
                "[General]\ntop=40\nleft=30\nUltimoFormato=PNG\nFirstRun=0\n",
                40,
                30,
                {358, 313},
                &TFrmMain::PNG1,
                false,
                false},
        CasoIni{"LowerCasePngIsNotAFormat",
                "[General]\ntop=40\nleft=30\nUltimoFormato=png\nFirstRun=0\n",
                40,
                30,
                {358, 313},
                &TFrmMain::JPGFoto1,
                false,
                false}),
    [](const ::testing::TestParamInfo<CasoIni>& caso) { return std::string(caso.param.nombre); });

TEST_F(MainWindow, WithoutAFileTheFirstRunShowsTheHelp)
{
    carpetaCapturas = carpeta();
    main->show();
    main->TimerINI->start();
    testkit::pumpUntil([this] { return !main->TimerINI->isActive(); });
    EXPECT_TRUE(primeraVez);
    EXPECT_EQ(vistos().filter(QStringLiteral("Ayuda rápida: -Posicionar")).size(), 1);
    EXPECT_TRUE(main->JPGFoto1->isChecked());
}

TEST_F(MainWindow, ClosingWritesThePreferences)
{
    carpetaCapturas = carpeta();
    QDir().mkpath(carpeta());
    main->show();
    main->move(33, 44);
    main->resize(300, 200);
    main->GIFImagen1->setChecked(true);
    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    EXPECT_TRUE(main->close());
    QFile f(carpeta() + QStringLiteral("/Fotomarco.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromUtf8(f.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        QStringLiteral("[General]\ntop=44\nleft=33\nwidth=300\nheight=200\nCheckNoMostrarMsgGuardada=1\n"
                       "FirstRun=0\nUltimoFormato=GIF\nWEB=https://fotomarco.example.org\n"));
    EXPECT_TRUE(vistos().isEmpty());
}

TEST_F(MainWindow, PngFollowsBmpInTheFormatGroupAndIsStoredAtClose)
{
    carpetaCapturas = carpeta();
    QDir().mkpath(carpeta());
    main->show();
    QStringList textos;
    for (QAction* a : main->grupoFormato->actions())
        textos << a->text();
    EXPECT_EQ(textos, QStringList({QStringLiteral("JPG (para fotos)"), QStringLiteral("GIF (para imágenes)"),
                                   QStringLiteral("BMP"), QStringLiteral("PNG"),
                                   QStringLiteral("Copiar al portapapeles")}));
    const QList<QAction*> menu = main->PopupMenu1->actions();
    EXPECT_EQ(menu.indexOf(main->PNG1), menu.indexOf(main->BMP1) + 1);
    main->PNG1->trigger();
    EXPECT_TRUE(main->PNG1->isChecked());
    EXPECT_FALSE(main->JPGFoto1->isChecked());
    EXPECT_TRUE(main->close());
    QFile f(carpeta() + QStringLiteral("/Fotomarco.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll())
                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                    .contains(QStringLiteral("\nUltimoFormato=PNG\n")));
}

TEST_F(MainWindow, WithoutAFolderWarnsAndClosesAnyway)
{
    carpetaCapturas = carpeta() + QStringLiteral("/borrada");
    main->show();
    EXPECT_TRUE(main->close());
    EXPECT_EQ(vistos(),
              QStringList({QStringLiteral(
                  "Error guardando configuración: No se pudo guardar el archivo con tus preferencias :-(")}));
    EXPECT_EQ(duenios().value(0), nullptr);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindow, UnexpectedErrorAsksWhetherToClose)
{
    carpetaCapturas = carpeta();
    QDir().mkpath(carpeta());
    main->show();

    respuesta = platform::MessageAnswer::No;
    main->AppException(QStringLiteral("Cannot open clipboard"));
    ASSERT_EQ(vistos().size(), 1);
    EXPECT_EQ(vistos()[0], QStringLiteral("Error no esperado: Cannot open clipboard\r\nOcurrió un error no "
                                          "esperado! :-( ¿Cerrar el programa?"));
    EXPECT_TRUE(main->isVisible());

    // Yes ends the message loop at once, and the program without writing the preferences.
    respuesta = platform::MessageAnswer::Yes;
    QTimer::singleShot(0, main.get(), [this] { main->AppException(QStringLiteral("x")); });
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    limite.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    main->close();
    EXPECT_FALSE(QFile::exists(carpeta() + QStringLiteral("/Fotomarco.ini")));
}

} // namespace
