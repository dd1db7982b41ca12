// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FormCreditos.h"

#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
#include "app/MakerInfo.h"
#include "app/ProgramInfo.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"
#include "platform/PlatformServices.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <memory>

// Shows the about box and, after a double click on its picture, a short full-screen effect. The
// constructor creates the controls at their design places; ubicarControles() then measures the
// texts and moves or enlarges what a larger font needs, so it has to run once the controls, texts
// and fonts are set. The mouse handlers of the two label classes turn events into signals, and the
// dialog's slots open the mail link or run the effect. The embedded pictures are registered before
// either the icon or the dialog reads them.
TFormAcerca* FormAcerca = nullptr;

// Resources of a static library need an explicit initialisation call, outside any namespace.
static void iniciarRecursos()
{
    Q_INIT_RESOURCE(FormCreditos);
}

QIcon iconoPrograma()
{
    // The icon can be asked for before an about box exists, so it cannot count on the constructor
    // having registered the pictures.
    iniciarRecursos();
    QIcon icono;
    for (int s : {16, 32, 48, 64, 128, 256})
        icono.addFile(QStringLiteral(":/icons/fotomarco-%1.png").arg(s), QSize(s, s));
    return icono;
}

// Fills the picture row by row through scanLine(), which is valid as an array of QRgb because
// Format_RGB32 stores 32 bits for a pixel.
QImage imagenEfectoOculto(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* fila = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The casts to unsigned make an overflowing product wrap instead of being undefined. For x
        // = 300, y = 2 the product is 180000 = 0x02BF20, giving red 0x20, green 0xBF and blue
        // 0x02. Row 0 and column 0 are black, since the product is 0 there.
        for (int x = 0; x < width; ++x)
            fila[x] = colorEfectoOculto(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }
    return img;
}

// Other buttons emit nothing but still reach the base class. The connected slot runs inside the
// emit, so the base class sees the event only after that slot has returned.
void ImagenClic::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

// Counts as a click only if the button is released over the label, so dragging off it before
// letting go cancels.
void EtiquetaClic::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

namespace {

// The notice of the about box.
const char* const kAviso = "Gracias por usar Fotomarco.\n"
                           "Este programa es gratuito.\n"
                           "Ubica el marco transparente sobre\n"
                           "la zona que quieras capturar y\n"
                           "presiona \"Capturar!\" o CTRL+F12.\n"
                           "Las capturas se guardan en la\n"
                           "carpeta \"Capturas Fotomarco\".\n"
                           "Puedes elegir JPG, GIF, BMP o PNG,\n"
                           "o copiar la imagen al portapapeles.\n"
                           "Con clic derecho sobre la ventana\n"
                           "se abre el menú de opciones.\n"
                           "Se entrega tal cual, sin garantías.\n"
                           "Sugerencias y errores: escríbenos\n"
                           "a la dirección de arriba.\n"
                           "¡Que lo disfrutes!";

// A full-screen, frameless window above everything, showing one picture.
class PantallaEfecto : public QWidget {
public:
    // Takes the picture by value, so the caller can move it in without a copy. Bypassing the
    // window manager lets the window cover panels and docks as well.
    explicit PantallaEfecto(QImage img)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint),
          img_(std::move(img))
    {
        setObjectName("EfectoOculto");
        // paintEvent() covers the whole rectangle, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Stretches the picture to the window's logical size. As it was made with the screen's
        // physical pixel count, one picture pixel falls on one screen pixel.
        p.drawImage(rect(), img_);
    }

private:
    QImage img_;
};

} // namespace

TFormAcerca::TFormAcerca(platform::PlatformServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(services)
{
    // Has to come before the pixmap of Image1 is loaded from ":/icons", or that picture would be
    // empty.
    iniciarRecursos();
    setObjectName("FormAcerca");
    setWindowTitle(QStringLiteral("Acerca de Fotomarco ") + QString::fromUtf8(programa::version));
    setFixedSize(314, 215);

    BitBtn1 = new QPushButton(QIcon(dialogpictures::okGlyph()), "Cerrar ventana", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(168, 184, 137, 25);
    QFont negrita = BitBtn1->font();
    negrita.setBold(true);
    BitBtn1->setFont(negrita);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(8, 8, 297, 169);

    Label1 = new QLabel("Desarrollado en Argentina por:", Panel1);
    Label1->setObjectName("Label1");
    Label1->setFont(negrita);
    Label1->move(96, 16);
    Label1->adjustSize();

    Label2 = new QLabel(QString::fromUtf8(maker::nombre), Panel1);
    Label2->setObjectName("Label2");
    QFont grande = Label2->font();
    grande.setPixelSize(19);
    grande.setBold(true);
    Label2->setFont(grande);
    QPalette azulMarino = Label2->palette();
    azulMarino.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    Label2->setPalette(azulMarino);
    Label2->move(112, 32);
    Label2->adjustSize();

    Label3 = new EtiquetaClic(QString::fromUtf8(maker::email), Panel1);
    Label3->setObjectName("Label3");
    QFont subrayada = Label3->font();
    subrayada.setUnderline(true);
    Label3->setFont(subrayada);
    QPalette azul = Label3->palette();
    azul.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    Label3->setPalette(azul);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setToolTip("Enviar un mail...");
    Label3->move(128, 64);
    Label3->adjustSize();
    connect(Label3, &EtiquetaClic::clicked, this, &TFormAcerca::Label3Click);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setGeometry(16, 16, 70, 70);

    Image1 = new ImagenClic(Panel2);
    Image1->setObjectName("Image1");
    Image1->setPixmap(QPixmap(":/icons/fotomarco.png"));
    Image1->setGeometry(3, 3, 64, 64);
    connect(Image1, &ImagenClic::doubleClicked, this, &TFormAcerca::Image1DblClick);

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, the longest line of the text decides how wide the box must be;
    // ubicarControles() relies on this when it measures.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setGeometry(16, 96, 265, 57);
    QPalette fondo = Memo1->palette();
    fondo.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(fondo);
    Memo1->setPlainText(QString::fromUtf8(kAviso));
    ubicarControles();
}

// Lays out a sample line and returns its height, rounded up to whole pixels. The line has no
// height until it has been created and given a width; 1000 only needs to be wide enough for the
// two letters.
static int altoDeLinea(const QFont& fuente)
{
    QTextLayout capa(QStringLiteral("Ag"), fuente);
    capa.beginLayout();
    QTextLine linea = capa.createLine();
    linea.setLineWidth(1000);
    capa.endLayout();
    return qCeil(linea.height());
}

// The design places are the least: with a larger font the texts push what follows them
// down or the panel's edge out, the notice shows whole lines and no line runs under its
// edge, and the window grows around it all.
void TFormAcerca::ubicarControles()
{
    // Sizes come first, as the places below are computed from the labels' bottoms.
    for (QLabel* l : {Label1, Label2, static_cast<QLabel*>(Label3)})
        l->adjustSize();
    // bottom() is the last row inside the label, so adding 1 gives the first free one. A Label1 at
    // 16 that is 20 high has bottom 35, and Label2 then moves to 36 instead of 32.
    Label2->move(112, std::max(32, Label1->geometry().bottom() + 1));
    Label3->move(128, std::max(64, Label2->geometry().bottom() + 1 + 4));

    // Whole lines: the frame, the document's margins and a number of line heights, each
    // line as tall as the text layout makes it (leading left out).
    const QFontMetrics fm(Memo1->font());
    // (A line that starts inside the bottom margin is drawn there, cut: the margin counts
    // at the top only.)
    const int marco = 2 * Memo1->frameWidth() + 2 * qRound(Memo1->document()->documentMargin());
    const int arriba = 2 * Memo1->frameWidth() + qRound(Memo1->document()->documentMargin());
    const int alto = altoDeLinea(Memo1->font());
    // Rounds up to the lines needed to fill the design height of 57, with three as the least. With
    // arriba 6 and alto 13 this is 63 / 13 = 4 lines, a box 58 high; with alto 30 it is 80 / 30 =
    // 2, raised to 3.
    const int lineas = std::max(3, (57 - arriba + alto - 1) / alto);
    int masLarga = 0;
    for (const QString& linea : Memo1->toPlainText().split(u'\n'))
        masLarga = std::max(masLarga, fm.horizontalAdvance(linea));
    const int barra = Memo1->verticalScrollBar()->sizeHint().width();
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The horizontal bar is off, so the width has to hold the longest line, both margins, the
    // vertical bar and four spare pixels. The top stays clear of both the mail label and the
    // picture's frame: 16 + 70 + 10 gives the design's 96.
    Memo1->setGeometry(
        16, std::max({96, Label3->geometry().bottom() + 1 + 8, Panel2->geometry().bottom() + 1 + 10}),
        std::max(265, masLarga + marco + barra + 4), arriba + lineas * alto);

    int derecha = Memo1->geometry().right() + 1;
    for (QLabel* l : {Label1, Label2, static_cast<QLabel*>(Label3)})
        derecha = std::max(derecha, l->geometry().right() + 1);
    // Leaves 16 pixels to the right of and below the contents. At the design sizes that is 16 +
    // 265 + 16 = 297 wide and 96 + 57 + 16 = 169 high, so the minimums apply until something
    // grows.
    Panel1->setGeometry(8, 8, std::max(297, derecha + 16),
                        std::max(169, Memo1->geometry().bottom() + 1 + 16));

    const QSize boton(std::max(137, BitBtn1->sizeHint().width()), std::max(25, BitBtn1->sizeHint().height()));
    // The button keeps its right edge on the panel's: the design panel ends at 305, so a width of
    // 137 starts at 168. A wider button grows to the left.
    BitBtn1->setGeometry(QRect(QPoint(Panel1->geometry().right() + 1 - boton.width(),
                                      std::max(184, Panel1->geometry().bottom() + 1 + 7)),
                               boton));
    // Comes last because it depends on the final panel and button. At the design sizes it gives
    // 305 + 9 = 314 by 209 + 6 = 215.
    setFixedSize(std::max(314, Panel1->geometry().right() + 1 + 9),
                 std::max(215, BitBtn1->geometry().bottom() + 1 + 6));
}

void TFormAcerca::showEvent(QShowEvent* event)
{
    // Centred on the main window at every showing.
    dialogos::centreOverOwner(this);
    QDialog::showEvent(event);
}

void TFormAcerca::Label3Click()
{
    const QString direccion = QString::fromUtf8(maker::email);
    services_.desktop().openUrl(QUrl("mailto:" + direccion + "?subject=Fotomarco"));
}

// Blocks until the effect is over and then shows the message. Without a primary screen the effect
// is skipped and the message still appears.
void TFormAcerca::Image1DblClick()
{
    QScreen* pantalla = QGuiApplication::primaryScreen();
    if (pantalla) {
        const QRect g = pantalla->geometry();
        const qreal dpr = pantalla->devicePixelRatio();
        // geometry() is in logical pixels, so the ratio converts it to physical ones: 1920 x 1080
        // at 1.25 makes a picture of 2400 x 1350.
        QImage img = imagenEfectoOculto(qRound(g.width() * dpr), qRound(g.height() * dpr));
        img.setDevicePixelRatio(dpr);
        auto ventana = std::make_unique<PantallaEfecto>(std::move(img));
        ventana->setGeometry(g);
        ventana->show();
        ventana->raise();
        // Painted over everything for a moment, taking no input; then it closes and the
        // desktop repaints beneath.
        QEventLoop espera;
        // The timer is set before the loop starts, as nothing else here ends it. The loop keeps
        // painting alive while input is held back.
        QTimer::singleShot(duracionEfectoMs, &espera, &QEventLoop::quit);
        espera.exec(QEventLoop::ExcludeUserInputEvents);
        ventana->close();
    }
    // The effect window is destroyed at the end of the block above, so it cannot cover this
    // message.
    services_.messages().show(
        this, QString::fromUtf8("¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!"), "Easter Egg",
        platform::MessageIcon::Warning);
}
