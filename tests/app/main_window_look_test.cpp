// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window shows: the size in its drawn caption at every preset, modifier keys
// that leave the capture mode alone, the button face of "Capturar!", the grip kept clear of
// the buttons, and the OK glyph shared by the dialogs.

#include "tests/support/EventPump.h"
#include "tests/support/MainWindowFixture.h"

#include "app/DialogPictures.h"
#include "app/FormCapGuardada.h"
#include "app/FormCreditos.h"
#include "app/FormOpciones.h"
#include "app/FormTama.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

class MainWindowLook : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        main->TimerINI->stop();
        main->show();
    }
    void tecla(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(main.get(), &e);
    }
};

struct Medida {
    int ancho;
    int alto;
};

TEST_F(MainWindowLook, CaptionShowsTheWholeSizeAtTheDesignSizeAndEveryPreset)
{
    const Medida medidas[] = {{350, 250}, {80, 60}, {96, 96}, {160, 120}, {320, 240}, {700, 500}};
    for (const Medida m : medidas) {
        main->resize(m.ancho + 8, m.alto + 63);
        const QString titulo = main->windowTitle();
        const QString medida = QStringLiteral("(%1px por %2px)").arg(m.ancho).arg(m.alto);
        EXPECT_TRUE(titulo.endsWith(QStringLiteral(" ") + medida)) << qPrintable(titulo);
        const QString visto = main->tituloVentana->text();
        EXPECT_LE(main->tituloVentana->fontMetrics().horizontalAdvance(visto), main->tituloVentana->width());
        // The size whole, or in a narrow frame its numbers alone; never an ellipsis in it.
        EXPECT_TRUE(visto.endsWith(medida) || visto == QStringLiteral("%1x%2").arg(m.ancho).arg(m.alto))
            << m.ancho << "x" << m.alto << ": " << qPrintable(visto);
    }
    // Wide enough for all of it: nothing elided.
    main->resize(700 + 8, 500 + 63);
    EXPECT_EQ(main->tituloVentana->text(), main->windowTitle());
    // Not in frame mode: the host part alone, elided as it must.
    main->btn_pantalla_completa->click();
    main->resize(358, 313);
    EXPECT_FALSE(main->tituloVentana->text().contains(u'('));
}

TEST_F(MainWindowLook, ModifierKeysAloneLeaveTheCaptureModeAlone)
{
    for (int modificador : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L}) {
        main->btn_pantalla_completa->click();
        tecla(modificador, Qt::ControlModifier);
        EXPECT_TRUE(main->btn_pantalla_completa->isChecked()) << modificador;
        EXPECT_EQ(main->size(), QSize(358, 313));
    }
    // Any other key still brings frame mode back; an arrow then sizes.
    tecla(Qt::Key_A);
    EXPECT_TRUE(main->btn_marco->isChecked());
    main->btn_ventana->click();
    tecla(Qt::Key_Right);
    EXPECT_TRUE(main->btn_marco->isChecked());
    EXPECT_EQ(main->size(), QSize(359, 313));
}

TEST_F(MainWindowLook, ArrowStepsAddUpAndKeepTheTopLeftCorner)
{
    const QPoint esquina = main->pos();
    for (int i = 0; i < 40; ++i)
        tecla(Qt::Key_Right);
    for (int i = 0; i < 10; ++i)
        tecla(Qt::Key_Down);
    EXPECT_EQ(main->geometry(), QRect(esquina, QSize(398, 323)));
    for (int i = 0; i < 7; ++i)
        tecla(Qt::Key_Left, Qt::ControlModifier);
    tecla(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(main->geometry(), QRect(esquina - QPoint(7, 1), QSize(398, 323)));
    // The least height holds for the steps too.
    for (int i = 0; i < 300; ++i)
        tecla(Qt::Key_Up);
    EXPECT_EQ(main->height(), 65);
}

TEST_F(MainWindowLook, CaptureButtonHasAButtonFaceAtRest)
{
    EXPECT_FALSE(main->btn_capturar->autoRaise());
    EXPECT_TRUE(main->btn_abrirCarp->autoRaise());
}

TEST_F(MainWindowLook, GripBarsStayClearOfTheButtonsAtEverySize)
{
    for (int ancho : {88, 104, 168, 240, 328, 358, 600}) {
        main->resize(ancho, 200);
        int visibles = 0;
        for (QFrame* barra : {main->Bevel1, main->Bevel2, main->Bevel3}) {
            if (!barra->isVisible())
                continue;
            ++visibles;
            for (QToolButton* b : main->Panel1->findChildren<QToolButton*>())
                EXPECT_FALSE(barra->geometry().intersects(b->geometry()))
                    << ancho << ": " << qPrintable(barra->objectName()) << " over "
                    << qPrintable(b->objectName());
        }
        if (ancho >= 358) {
            EXPECT_EQ(visibles, 3) << ancho;
        }
    }
}

TEST_F(MainWindowLook, EveryDialogShowsTheSameOkGlyph)
{
    const QImage tick = QIcon(dialogpictures::okGlyph()).pixmap(16, 16).toImage();
    TFormAcerca acerca(services, main.get());
    TFrmOpciones dialogoOpciones(services, main->ajustes(), main.get());
    TFrmCapGuar dialogoGuardada(services, main.get());
    TFormTam tam(main.get());
    for (QPushButton* b : {acerca.BitBtn1, dialogoOpciones.BitBtn1, dialogoGuardada.BitBtn1, tam.BitBtn1})
        EXPECT_EQ(b->icon().pixmap(16, 16).toImage(), tick) << qPrintable(b->window()->objectName());
}

} // namespace

namespace {

// The quick help's timer fires before the window is shown: it waits for the preferences
// instead of switching itself off for good.
TEST_F(MainWindowFixture, QuickHelpWaitsUntilThePreferencesAreRead)
{
    testkit::pumpFor(50);
    EXPECT_TRUE(messages->titles().isEmpty()) << "nothing before the window shows";
    EXPECT_FALSE(main->TimerINI->isActive());
    main->show(); // no preferences file in the private home: a first run
    testkit::pumpFor(100);
    EXPECT_EQ(messages->titles(), QStringList{QString::fromUtf8("Ayuda rápida")});
    EXPECT_FALSE(main->TimerINI->isActive());
}

} // namespace
