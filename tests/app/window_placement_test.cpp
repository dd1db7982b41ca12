// SPDX-License-Identifier: GPL-3.0-or-later
// Always on top and following another window, on the offscreen platform with a fake list
// of the desktop's windows.

#include "tests/support/EventPump.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kSeleccionar =
    QString::fromUtf8("Después de aceptar este mensaje cliquea sobre la ventana con la que "
                      "quieras mantener una posición relativa y espera 3 segundos.");
const QString kExito =
    QString::fromUtf8("Seguimiento de ventana activado con éxito! Ahora Fotomarco mantendrá la "
                      "posición con la ventana seleccionada. Puedes desactivarlo volviendo a "
                      "seleccionar la misma opción.");
const QString kNoDetectada = QString::fromUtf8("No se detectó la selección de otra ventana");
const QString kNoVisible = QString::fromUtf8("La ventana seleccionada ya no está visible");

class WindowPlacementTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        main->show();
        QCoreApplication::processEvents();
    }
    bool siempreArriba() const { return main->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
};

} // namespace

TEST_F(WindowPlacementTest, AlwaysOnTopFromMenuAndToolbarKeepsShapeAndMarks)
{
    const QRegion marco = main->mask();
    ASSERT_FALSE(marco.isEmpty());

    main->Siemprearriba1->trigger();
    EXPECT_TRUE(main->btn_on_top->isChecked());
    EXPECT_TRUE(main->Siemprearriba1->isChecked());
    EXPECT_TRUE(siempreArriba());
    EXPECT_TRUE(main->isVisible()) << "switching the style keeps the window shown";
    EXPECT_EQ(main->mask(), marco) << "the see-through frame stays";

    main->Siemprearriba1->trigger();
    EXPECT_FALSE(main->btn_on_top->isChecked());
    EXPECT_FALSE(main->Siemprearriba1->isChecked());
    EXPECT_FALSE(siempreArriba());

    // The toolbar toggle alone leaves the menu's mark as it is.
    main->btn_on_top->click();
    EXPECT_TRUE(siempreArriba());
    EXPECT_FALSE(main->Siemprearriba1->isChecked());
    main->btn_on_top->click();
    EXPECT_FALSE(siempreArriba());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->mask(), marco);
}

TEST_F(WindowPlacementTest, AlwaysOnTopInFullScreenModeKeepsStripAndClearsFollowingMark)
{
    main->btn_pantalla_completa->click();
    const QRegion tira = main->mask();
    ASSERT_EQ(tira, QRegion(4, 4, main->width() - 8, 55));

    main->Mantenerposicin1->setChecked(true);
    main->Siemprearriba1->trigger();
    EXPECT_TRUE(siempreArriba());
    EXPECT_TRUE(main->Siemprearriba1->isChecked()) << "set after the full-screen handler cleared it";
    EXPECT_FALSE(main->Mantenerposicin1->isChecked());
    EXPECT_TRUE(main->btn_pantalla_completa->isChecked());
    EXPECT_EQ(main->mask(), tira);

    main->btn_on_top->click();
    EXPECT_FALSE(siempreArriba());
    EXPECT_FALSE(main->Siemprearriba1->isChecked()) << "the full-screen handler clears it";
    EXPECT_EQ(main->mask(), tira);
}

TEST_F(WindowPlacementTest, NoOtherWindowSelected)
{
    // Fotomarco itself still in front, or no foreground window at all.
    for (platform::WindowId activa : {platform::windowIdOf(main.get()), platform::noWindow}) {
        SCOPED_TRACE(activa);
        mensajes.clear();
        windows->active = activa;
        main->Mantenerposicin1->trigger();
        ASSERT_EQ(textos(), (std::vector<QString>{kSeleccionar, kNoDetectada}));
        EXPECT_EQ(mensajes[0].title, "Seleccionar ventana");
        EXPECT_EQ(mensajes[0].icon, platform::MessageIcon::Information);
        EXPECT_EQ(mensajes[1].title, "Fotomarco");
        EXPECT_EQ(mensajes[1].icon, platform::MessageIcon::Error);
        EXPECT_EQ(mensajes[1].owner, main.get());
        EXPECT_FALSE(main->Mantenerposicin1->isChecked());
        EXPECT_FALSE(main->TimerPos->isActive());
        EXPECT_FALSE(main->btn_on_top->isChecked());
    }
}

TEST_F(WindowPlacementTest, FollowsTopRightCornerThenStopsWhenWindowGoes)
{
    constexpr platform::WindowId otra = 0x1234;
    windows->windows[otra] = {QRect(500, 200, 400, 300), true, {}};
    windows->active = otra;
    main->move(100, 100);
    QCoreApplication::processEvents();

    main->Mantenerposicin1->trigger();
    ASSERT_EQ(textos(), (std::vector<QString>{kSeleccionar, kExito}));
    EXPECT_EQ(mensajes[1].title, "Seleccionar ventana");
    EXPECT_TRUE(main->TimerPos->isActive());
    EXPECT_TRUE(main->Mantenerposicin1->isChecked());
    EXPECT_TRUE(main->btn_on_top->isChecked()) << "following switches stay-on-top on";
    EXPECT_TRUE(siempreArriba());
    EXPECT_FALSE(main->Siemprearriba1->isChecked()) << "the menu's mark is not updated";
    EXPECT_EQ(distanciaArriba, 200 - 100);
    EXPECT_EQ(distanciaDerecha, 900 - 100);

    // Moved: the real timer brings Fotomarco along.
    windows->windows[otra].rect = QRect(650, 260, 400, 300);
    testkit::pumpFor(150);
    EXPECT_EQ(main->pos(), QPoint(1050 - 800, 260 - 100));

    // Resized at the bottom and left edges: no move; at the top and right: moves.
    windows->windows[otra].rect = QRect(450, 260, 600, 500);
    main->TimerPosTimer();
    EXPECT_EQ(main->pos(), QPoint(250, 160));
    windows->windows[otra].rect = QRect(450, 240, 700, 520);
    main->TimerPosTimer();
    EXPECT_EQ(main->pos(), QPoint(1150 - 800, 240 - 100));

    // A move of Fotomarco itself lasts only until the next tick.
    main->move(10, 10);
    main->TimerPosTimer();
    EXPECT_EQ(main->pos(), QPoint(350, 140));

    // Gone: the timer stops before the warning shows, which shows once.
    bool timerEnAviso = true;
    alMensaje = [&](const platform::MessageRequest& r) {
        if (r.text == kNoVisible)
            timerEnAviso = main->TimerPos->isActive();
    };
    windows->windows[otra].visible = false;
    testkit::pumpFor(150);
    ASSERT_EQ(textos(), (std::vector<QString>{kSeleccionar, kExito, kNoVisible}));
    EXPECT_EQ(mensajes[2].title, QString::fromUtf8("Seguir posición con otra ventana fue desactivado"));
    EXPECT_EQ(mensajes[2].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(mensajes[2].owner, main.get());
    EXPECT_FALSE(timerEnAviso);
    EXPECT_FALSE(main->TimerPos->isActive());
    EXPECT_FALSE(main->Mantenerposicin1->isChecked());
    const QSize pantalla = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(main->pos(),
              QPoint(pantalla.width() / 2 - main->width(), pantalla.height() / 2 - main->height()))
        << "lower-right corner at the screen centre";
    EXPECT_TRUE(main->btn_on_top->isChecked()) << "stay-on-top is not switched off";
}

TEST_F(WindowPlacementTest, ChoosingTheItemAgainStopsFollowing)
{
    constexpr platform::WindowId otra = 77;
    windows->windows[otra] = {QRect(300, 300, 200, 200), true, {}};
    windows->active = otra;
    main->btn_on_top->click(); // already on top: stays so
    main->Mantenerposicin1->trigger();
    ASSERT_TRUE(main->TimerPos->isActive());
    const auto antes = mensajes.size();

    main->Mantenerposicin1->trigger();
    EXPECT_FALSE(main->TimerPos->isActive());
    EXPECT_EQ(mensajes.size(), antes) << "stopping shows nothing";
    EXPECT_TRUE(main->btn_on_top->isChecked());
    windows->windows[otra].rect.translate(50, 50);
    const QPoint quieto = main->pos();
    testkit::pumpFor(60);
    EXPECT_EQ(main->pos(), quieto);
}

TEST_F(WindowPlacementTest, FollowingStartedInFullScreenModeLeavesItemUnchecked)
{
    constexpr platform::WindowId otra = 99;
    windows->windows[otra] = {QRect(300, 300, 200, 200), true, {}};
    windows->active = otra;
    main->btn_pantalla_completa->click();
    const QRegion tira = main->mask();

    main->Mantenerposicin1->trigger();
    EXPECT_TRUE(main->TimerPos->isActive()) << "it follows";
    EXPECT_FALSE(main->Mantenerposicin1->isChecked());
    EXPECT_TRUE(siempreArriba());
    EXPECT_EQ(main->mask(), tira);

    // The next choice stops it (and the mark shows checked); the one after starts anew.
    main->Mantenerposicin1->trigger();
    EXPECT_FALSE(main->TimerPos->isActive());
    EXPECT_TRUE(main->Mantenerposicin1->isChecked());
}
