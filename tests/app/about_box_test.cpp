// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: its contents, the mail link, and the hidden effect's colours and message.

#include "tests/support/MainWindowFixture.h"

#include "app/FormCreditos.h"
#include "app/MakerInfo.h"
#include "app/ProgramInfo.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

class AboutBoxTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        acerca = std::make_unique<TFormAcerca>(services, main.get());
        FormAcerca = acerca.get();
    }
    void TearDown() override
    {
        FormAcerca = nullptr;
        acerca.reset();
        MainWindowFixture::TearDown();
    }
    std::unique_ptr<TFormAcerca> acerca;
};

QWidget* ventanaEfecto()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "EfectoOculto" && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

TEST(HiddenEffectColourTest, ColourOfPixelIsXTimesXTimesYRedInLowestByte)
{
    const struct {
        std::uint32_t x, y;
        QRgb color;
    } casos[] = {
        {0, 0, qRgb(0, 0, 0)},
        {1, 1, qRgb(1, 0, 0)},     // 1: red
        {16, 1, qRgb(0, 1, 0)},    // 256: green
        {256, 1, qRgb(0, 0, 1)},   // 65536: blue
        {4096, 1, qRgb(0, 0, 0)},  // 2^24: only the unused top byte
        {65536, 1, qRgb(0, 0, 0)}, // x*x wraps to 0
        {3, 5, qRgb(45, 0, 0)},
        {1919, 1079, qRgb(0x37, 0x8B, 0xD6)}, // 3973483319 = 0xECD68B37
        {70000, 3, qRgb(0x00, 0x33, 0x30)},   // 14700000000 mod 2^32 = 0x6C303300
    };
    for (const auto& c : casos)
        EXPECT_EQ(colorEfectoOculto(c.x, c.y), c.color) << c.x << "," << c.y;

    const QImage img = imagenEfectoOculto(300, 200);
    ASSERT_EQ(img.size(), QSize(300, 200));
    for (int y : {0, 1, 57, 199})
        for (int x : {0, 1, 16, 255, 256, 299})
            EXPECT_EQ(img.pixel(x, y), colorEfectoOculto(x, y)) << x << "," << y;
}

TEST_F(AboutBoxTest, ContentsAsDesigned)
{
    EXPECT_EQ(acerca->windowTitle(), QString("Acerca de Fotomarco ") + programa::version);
    // The design's places and sizes are the least; the desktop's font may need more.
    EXPECT_GE(acerca->width(), 314);
    EXPECT_GE(acerca->height(), 215);
    EXPECT_EQ(acerca->BitBtn1->text(), "Cerrar ventana");
    EXPECT_GE(acerca->BitBtn1->x(), 168);
    EXPECT_GE(acerca->BitBtn1->y(), 184);
    EXPECT_GE(acerca->BitBtn1->width(), 137);
    EXPECT_GE(acerca->BitBtn1->height(), 25);
    EXPECT_EQ(acerca->BitBtn1->geometry().right(), acerca->Panel1->geometry().right())
        << "the button ends under the panel's right edge";
    EXPECT_TRUE(acerca->BitBtn1->isDefault());
    EXPECT_EQ(acerca->Label1->text(), "Desarrollado en Argentina por:");
    EXPECT_EQ(acerca->Label2->text(), QString::fromUtf8(maker::nombre));
    EXPECT_EQ(acerca->Label3->text(), QString::fromUtf8(maker::email));
    EXPECT_EQ(acerca->Label3->toolTip(), "Enviar un mail...");
    EXPECT_EQ(acerca->Label3->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(acerca->Image1->geometry(), QRect(3, 3, 64, 64));
    ASSERT_FALSE(acerca->Image1->pixmap().isNull());
    EXPECT_EQ(acerca->Image1->pixmap().size(), QSize(64, 64));
    EXPECT_TRUE(acerca->Memo1->isReadOnly());
    EXPECT_EQ(acerca->Memo1->x(), 16);
    EXPECT_GE(acerca->Memo1->y(), 96);
    EXPECT_GE(acerca->Memo1->width(), 265);
    EXPECT_GE(acerca->Memo1->height(), 57);
    EXPECT_EQ(acerca->Memo1->toPlainText().split('\n').size(), 15);
    for (const char* nombre :
         {"BitBtn1", "Panel1", "Label1", "Label2", "Label3", "Panel2", "Image1", "Memo1"})
        EXPECT_NE(acerca->findChild<QWidget*>(nombre), nullptr) << nombre;

    // The program's icon: the same picture at every theme size.
    const QIcon icono = iconoPrograma();
    for (int s : {16, 32, 48, 64, 128, 256})
        EXPECT_EQ(icono.pixmap(s, s).size(), QSize(s, s)) << s;
    EXPECT_EQ(QImage(":/icons/fotomarco.png").size(), QSize(64, 64));
}

TEST_F(AboutBoxTest, MailLinkOpensAddressWithSubject)
{
    acerca->Label3Click();
    ASSERT_EQ(desktop->opened.size(), 1);
    EXPECT_EQ(desktop->opened[0], QString("mailto:") + maker::email + "?subject=Fotomarco");
}

TEST_F(AboutBoxTest, DoubleClickShowsEffectOverTheScreenThenMessage)
{
    acerca->duracionEfectoMs = 200;
    acerca->show();
    QRect geometria;
    Qt::WindowFlags flags;
    QImage vista;
    QTimer::singleShot(100, [&] {
        if (QWidget* w = ventanaEfecto()) {
            geometria = w->geometry();
            flags = w->windowFlags();
            vista = w->grab().toImage();
        }
    });
    bool efectoAlMensaje = true;
    alMensaje = [&](const platform::MessageRequest&) { efectoAlMensaje = ventanaEfecto() != nullptr; };

    QMouseEvent doble(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(acerca->Image1, &doble);

    EXPECT_EQ(geometria, QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    ASSERT_FALSE(vista.isNull());
    for (int y : {0, 3, 100})
        for (int x : {0, 1, 16, 300})
            EXPECT_EQ(vista.pixel(x, y), colorEfectoOculto(x, y)) << x << "," << y;

    ASSERT_EQ(mensajes.size(), 1u);
    EXPECT_EQ(mensajes[0].text,
              QString::fromUtf8("¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!"));
    EXPECT_EQ(mensajes[0].title, "Easter Egg");
    EXPECT_EQ(mensajes[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(mensajes[0].owner, acerca.get());
    EXPECT_FALSE(efectoAlMensaje) << "the effect is closed before the message";
    EXPECT_EQ(ventanaEfecto(), nullptr);
}
