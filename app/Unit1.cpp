// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up and shut-down, its controls, and the small handlers.

#include "app/Unit1.h"

#include "app/Application.h"
#include "app/CaptureOperation.h"
#include "app/CaptureSettings.h"
#include "app/FormCapGuardada.h"
#include "app/FormCreditos.h"
#include "app/FormOpciones.h"
#include "app/FormTama.h"
#include "app/Icons.h"
#include "app/MakerInfo.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <utility>
#include <vector>

// State shared by the whole program, not held in the window object. The constructor resets most of
// it directly, and FormCreate sets carpetaCapturas, numeroCaptura and margenes, so two main
// windows alive at once would overwrite each other's values.
QString carpetaCapturas;
std::int32_t numeroCaptura = 0;
Margenes margenes;
Rectangulo areaCaptura;
bool primeraVez = false;
std::uint32_t ventanaSeguida = 0;
std::int32_t distanciaArriba = 0;
std::int32_t distanciaDerecha = 0;

TFrmMain* FrmMain = nullptr;

// The resources live in a static library; naming them keeps the linker from dropping them.
static void cargarRecursos()
{
    // Q_INIT_RESOURCE declares an external function and so cannot be expanded inside a namespace;
    // this function has to stay above the anonymous one.
    Q_INIT_RESOURCE(resources);
}

namespace {

// Hints show after a pause of 100 ms.
class EstiloPausaHint : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Changes a single hint and hands the others to the wrapped style, so the look of the desktop
    // stays as it is.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// NoFocus keeps a click on a button from taking the keyboard focus away from the window, whose
// arrow keys move and resize it.
QToolButton* botonToolbar(QWidget* padre, const char* nombre, const QString& hint)
{
    auto* b = new QToolButton(padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    b->setIconSize(QSize(16, 16));
    return b;
}

// A bar that ignores the mouse lets a press fall through to the drag surface beneath it, so the
// window can be dragged by its bars too.
QFrame* bevel(QWidget* padre, const char* nombre)
{
    auto* f = new QFrame(padre);
    f->setObjectName(QString::fromLatin1(nombre));
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

const QString kAyudaRapida = QStringLiteral(
    "-Posicionar el recuadro transparente sobre la zona de la pantalla que desees capturar y cliquear "
    "\"Capturar!\".\r\n\r\n"
    "-Cambiar el tamaño del recuadro de captura desde los bordes de la ventana.\r\n\r\n"
    "-Para capturar la pantalla completa o solo la ventana activa hacer click en el botón correspondiente en "
    "Fotomarco y capturar con las teclas CTRL + F12.\r\n\r\n"
    "- Puedes mover la ventana y cambiarla de tamaño con las teclas de dirección del teclado para más "
    "precisión. (Usar: Flechas + CTRL para mover o solo Flechas para cambiar el tamaño)\r\n\r\n"
    "- Puedes usar la opción Copiar al portapapeles para pegar la imagen capturada en otro programa. (ej: en "
    "Word, Paint, Etc...)");

// Wayland desktops without a shortcuts portal: only the user can bind the keys, to the
// commands that do their work. Commands stand on lines of their own, so that they never
// break where a user copies them.
QString textoAtajoDelEscritorio(bool captura, bool grabacion)
{
    // One row per key: its name for the user, what it does, the command to bind, and the same key
    // in sway's spelling.
    struct Tecla {
        const char* teclas;
        const char* accion;
        const char* comando;
        const char* sway;
    };
    static const Tecla kCaptura{"CTRL+F12", "capturar", "fotomarco --capturar", "ctrl+F12"};
    static const Tecla kGrabacion{"CTRL+SHIFT+F12", "grabar GIF animado", "fotomarco --grabar",
                                  "ctrl+shift+F12"};
    std::vector<const Tecla*> teclas;
    // The capture key is also taken when neither flag is set, so the list is never empty and the
    // front() further down is valid.
    if (captura || !grabacion)
        teclas.push_back(&kCaptura);
    if (grabacion)
        teclas.push_back(&kGrabacion);
    // Picks the singular or plural wording in the three places of the text that depend on the
    // number of keys.
    const bool una = teclas.size() == 1;

    QStringList nombres;
    QString comandos, lineasSway;
    for (const Tecla* t : teclas) {
        nombres << QString::fromLatin1(t->teclas);
        comandos += QStringLiteral("\n    %1 (%2): %3")
                        .arg(QString::fromLatin1(t->teclas), QString::fromUtf8(t->accion),
                             QString::fromLatin1(t->comando));
        lineasSway += QStringLiteral("\n    bindsym %1 exec %2")
                          .arg(QString::fromLatin1(t->sway), QString::fromLatin1(t->comando));
    }
    // All seven pieces go in through one arg() call, which replaces the markers in a single pass:
    // a percent sign inside an inserted piece is not taken for another marker. Chained calls would
    // lose that.
    return QStringLiteral("Este escritorio no deja que los programas registren %1 %2.\n\n"
                          "%3 en la configuración de teclado del escritorio:%4\n\n"
                          "- GNOME: Configuración > Teclado > Atajos personalizados\n"
                          "- KDE Plasma: Preferencias del sistema > Atajos\n"
                          "- sway: agregue a ~/.config/sway/config %5%6\n\n"
                          "Mientras tanto %7.")
        .arg(una ? QStringLiteral("la hot-key") : QStringLiteral("las hot-keys"),
             nombres.join(QStringLiteral(" y ")),
             una ? QStringLiteral("Asígnela a este comando") : QStringLiteral("Asígnelas a estos comandos"),
             comandos, una ? QStringLiteral("la línea") : QStringLiteral("las líneas"), lineasSway,
             teclas.front() == &kCaptura ? QStringLiteral("se captura con el botón \"Capturar!\"")
                                         : QStringLiteral("se graba con \"Grabar GIF animado\" del menú"));
}

} // namespace

// Builds the window in a fixed order. The settings object exists before the controls, whose first
// checked states write into it; FormCreate registers the keys and sets the folder and the margins;
// the layout comes last because it reads those margins and places the controls made earlier.
TFrmMain::TFrmMain(platform::PlatformServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), services_(services),
      buffers_(std::make_unique<CaptureBuffers>()), ajustes_(std::make_unique<AjustesCaptura>())
{
    cargarRecursos();
    // The unit's state belongs to this window: a new one starts from nothing.
    areaCaptura = Rectangulo{};
    primeraVez = false;
    ventanaSeguida = 0;
    distanciaArriba = 0;
    distanciaDerecha = 0;
    setObjectName(QStringLiteral("FrmMain"));
    // Closing hides the window without deleting it, so the object lives until its owner destroys
    // it, and the hot keys are released in the destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A 32-bit window whose hole is see-through also where the window's shape is not
    // drawn (Xwayland, compositing window managers); the shape still lets clicks through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, move events reach the window also while no button is held.
    setMouseTracking(true);
    resize(358, 313);
    setMinimumHeight(65);

    crearBarraTitulo();
    crearToolbar();
    crearMenu();
    crearTimers();
    FormCreate();
    // Must follow FormCreate, which fills margenes; earlier, the caption and toolbar would be
    // placed with whatever margins were left there.
    ubicarControles();
}

TFrmMain::~TFrmMain()
{
    // The keys are released first, while the window is still whole. The exception handler must go
    // as well, because its lambda holds this and would be called on a destroyed window.
    FormDestroy();
    TApplication::setExceptionHandler(nullptr);
    // A newer window may already have taken the global pointer, so it is cleared only when it
    // still points here.
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::crearBarraTitulo()
{
    barraTitulo = new QWidget(this);
    barraTitulo->setObjectName(QStringLiteral("barraTitulo"));
    barraTitulo->setAutoFillBackground(true);
    // The caption's mouse events are handled in eventFilter, which drags the window; there is no
    // frame from a window manager to do it.
    barraTitulo->installEventFilter(this);

    tituloVentana = new QLabel(barraTitulo);
    tituloVentana->setObjectName(QStringLiteral("tituloVentana"));
    tituloVentana->setTextFormat(Qt::PlainText);
    QFont f = tituloVentana->font();
    f.setBold(true);
    tituloVentana->setFont(f);
    // Presses on the title text go through to barraTitulo, so the caption drags from its text as
    // well as from its empty part.
    tituloVentana->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs both the bar and the label, since it sets the palette of each. The window starts out
    // painted as inactive.
    pintarBarraTitulo(false);

    btn_cerrar = new QToolButton(barraTitulo);
    btn_cerrar->setObjectName(QStringLiteral("btn_cerrar"));
    btn_cerrar->setAutoRaise(true);
    btn_cerrar->setFocusPolicy(Qt::NoFocus);
    btn_cerrar->setToolTip(QStringLiteral("Cerrar"));
    btn_cerrar->setIcon(iconoToolbar(Glifo::Cerrar));
    btn_cerrar->setIconSize(QSize(12, 12));
    connect(btn_cerrar, &QToolButton::clicked, this, &QWidget::close);
}

// The caption shows whether the window is the active one, as a window manager's would.
void TFrmMain::pintarBarraTitulo(bool activa)
{
    const QPalette base = palette();
    // The colours are read from the Active group in both cases, and setColor without a group
    // stores them for all groups. The caption then depends on the activa argument alone and not on
    // the state Qt gives the widget.
    QPalette pal = barraTitulo->palette();
    if (activa) {
        pal.setColor(QPalette::Window, base.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::WindowText, base.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        pal.setColor(QPalette::Window, base.color(QPalette::Active, QPalette::Dark));
        pal.setColor(QPalette::WindowText, base.color(QPalette::Active, QPalette::Light));
    }
    barraTitulo->setPalette(pal);
    tituloVentana->setPalette(pal);
}

// Creates the toolbar's widgets without final places; ubicarControles sets their geometry. The
// drag surface is created before the buttons because later siblings are stacked on top: in the
// other order it would cover them and take their clicks.
void TFrmMain::crearToolbar()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);

    // Beneath the buttons: a press on the toolbar's empty part drags the window.
    ImgSoloParaMoverVentana = new QWidget(Panel1);
    ImgSoloParaMoverVentana->setObjectName(QStringLiteral("ImgSoloParaMoverVentana"));
    ImgSoloParaMoverVentana->installEventFilter(this);

    btn_capturar = botonToolbar(Panel1, "btn_capturar", QStringLiteral("HotKey = CTRL+F12"));
    btn_capturar->setText(QStringLiteral("Capturar!"));
    {
        // The text colour is fixed to black whatever the desktop's palette says.
        QPalette pal = btn_capturar->palette();
        pal.setColor(QPalette::ButtonText, Qt::black);
        btn_capturar->setPalette(pal);
    }
    btn_capturar->setAutoRaise(false);      // the main action shows a button face at rest
    btn_capturar->installEventFilter(this); // its hint is not shown
    btn_abrirCarp = botonToolbar(Panel1, "btn_abrirCarp", QStringLiteral("Abrir carpeta capturas"));
    btn_abrirCarp->setIcon(iconoToolbar(Glifo::Carpeta));
    btn_on_top = botonToolbar(Panel1, "btn_on_top", QStringLiteral("Mantener siempre arriba"));
    btn_on_top->setIcon(iconoToolbar(Glifo::Arriba));
    btn_on_top->setCheckable(true);
    btn_pantalla_completa =
        botonToolbar(Panel1, "btn_pantalla_completa", QStringLiteral("Capturar la pantalla completa"));
    btn_pantalla_completa->setIcon(iconoToolbar(Glifo::Pantalla));
    btn_ventana = botonToolbar(Panel1, "btn_ventana", QStringLiteral("Capturar la ventana activa"));
    btn_ventana->setIcon(iconoToolbar(Glifo::Ventana));
    btn_marco = botonToolbar(Panel1, "btn_marco", QStringLiteral("Capturar con el marco transparente"));
    btn_marco->setIcon(iconoToolbar(Glifo::Marco));
    btn_opciones = botonToolbar(Panel1, "btn_opciones", QStringLiteral("Más opciones..."));
    btn_opciones->setIcon(iconoToolbar(Glifo::Opciones));
    btn_grabar = botonToolbar(Panel1, "btn_grabar", QStringLiteral("Grabar GIF animado (CTRL+SHIFT+F12)"));
    btn_grabar->setIcon(iconoToolbar(Glifo::Grabar));
    btn_grabar->setCheckable(true); // down while recording

    // The group keeps one of the three mode buttons down: pressing another releases the first, and
    // pressing the one that is down leaves it down.
    grupoModo = new QButtonGroup(this);
    grupoModo->setObjectName(QStringLiteral("grupoModo"));
    grupoModo->setExclusive(true);
    const std::pair<QToolButton*, ModoCaptura> modos[] = {
        {btn_pantalla_completa, ModoCaptura::PantallaCompleta},
        {btn_ventana, ModoCaptura::VentanaActiva},
        {btn_marco, ModoCaptura::Marco}};
    for (const auto& [b, modo] : modos) {
        b->setCheckable(true);
        grupoModo->addButton(b);
        // toggled also fires for the button that is going up, so the mode is stored just for the
        // one going down. The init-capture copies the loop's value, because the lambda runs long
        // after the loop has ended.
        connect(b, &QToolButton::toggled, this, [this, m = modo](bool puesto) {
            if (puesto)
                ajustes_->modo = m;
        });
    }
    // Done after the connections so that toggled stores Marco in the settings as the starting
    // mode. setChecked emits no clicked signal, so btn_marcoClick does not run here.
    btn_marco->setChecked(true);

    Bevel1 = bevel(Panel1, "Bevel1");
    Bevel3 = bevel(Panel1, "Bevel3");
    Bevel2 = bevel(Panel1, "Bevel2");

    connect(btn_capturar, &QToolButton::clicked, this, &TFrmMain::btn_capturarClick);
    connect(btn_abrirCarp, &QToolButton::clicked, this, &TFrmMain::btn_abrirCarpClick);
    connect(btn_on_top, &QToolButton::clicked, this, &TFrmMain::btn_on_topClick);
    connect(btn_pantalla_completa, &QToolButton::clicked, this, &TFrmMain::btn_pantalla_completaClick);
    connect(btn_ventana, &QToolButton::clicked, this, &TFrmMain::btn_ventanaClick);
    connect(btn_marco, &QToolButton::clicked, this, &TFrmMain::btn_marcoClick);
    connect(btn_opciones, &QToolButton::clicked, this, &TFrmMain::btn_opcionesClick);
    // A click has already flipped the checkable button when this runs, so the mark is first put
    // back to the real state. If the recording then fails to start, the button is not left down.
    connect(btn_grabar, &QToolButton::clicked, this, [this] {
        // The button shows the recording's state, not its own toggle.
        btn_grabar->setChecked(grabandoGIF());
        GrabarGIF1Click();
    });
}

// Builds the popup in display order and then connects it. The connections use triggered, which
// comes from the user's choice or a shortcut and not from setChecked, so giving an item its
// starting mark does not run its handler.
void TFrmMain::crearMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* nombre, const QString& texto) {
        auto* a = PopupMenu1->addAction(texto);
        a->setObjectName(QString::fromLatin1(nombre));
        return a;
    };
    auto separador = [this](const char* nombre) {
        auto* a = PopupMenu1->addSeparator();
        a->setObjectName(QString::fromLatin1(nombre));
        return a;
    };

    // A disabled item serves as a heading inside the menu; the other items with dashes around
    // their text work the same way.
    Guardarenformato1 = item("Guardarenformato1", QStringLiteral("- Formato de archivo a capturar -"));
    Guardarenformato1->setEnabled(false);
    // The exclusive group makes the five outputs behave as radio items; the clipboard is one of
    // them, so choosing it replaces the file format.
    grupoFormato = new QActionGroup(this);
    grupoFormato->setObjectName(QStringLiteral("grupoFormato"));
    grupoFormato->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    JPGFoto1 = item("JPGFoto1", QStringLiteral("JPG (para fotos)"));
    GIFImagen1 = item("GIFImagen1", QStringLiteral("GIF (para imágenes)"));
    BMP1 = item("BMP1", QStringLiteral("BMP"));
    PNG1 = item("PNG1", QStringLiteral("PNG"));
    Copiaralportapapeles1 = item("Copiaralportapapeles1", QStringLiteral("Copiar al portapapeles"));
    const std::pair<QAction*, FormatoSalida> formatos[] = {
        {JPGFoto1, FormatoSalida::JPG},
        {GIFImagen1, FormatoSalida::GIF},
        {BMP1, FormatoSalida::BMP},
        {PNG1, FormatoSalida::PNG},
        {Copiaralportapapeles1, FormatoSalida::Portapapeles}};
    for (const auto& [a, formato] : formatos) {
        a->setCheckable(true);
        grupoFormato->addAction(a);
        // As with the mode buttons, the item losing its mark also emits toggled, and the check on
        // puesto ignores it. Without the check, the stored format would depend on the order of the
        // two signals.
        connect(a, &QAction::toggled, this, [this, f = formato](bool puesto) {
            if (puesto)
                ajustes_->formato = f;
        });
    }
    // Runs after the connections, so the mark also stores JPG in the settings. Moved above the
    // loop, it would set neither the group nor the stored format.
    JPGFoto1->setChecked(true);

    N4 = separador("N4");
    Opcionesmenu = item("Opcionesmenu", QStringLiteral("Opciones"));
    GrabarGIF1 = item("GrabarGIF1", QStringLiteral("Grabar GIF animado"));
    Ultimacaptura1 = item("Ultimacaptura1", QStringLiteral("Ultima captura..."));
    Ultimacaptura1->setEnabled(false);
    Abrircarpetacapturas1 = item("Abrircarpetacapturas1", QStringLiteral("Abrir carpeta capturas"));
    Mantenerposicin1 = item("Mantenerposicin1", QStringLiteral("Seguir posición con otra ventana"));
    Mantenerposicin1->setCheckable(true);
    // Not AutoCheck: only its handler sets the mark; a check box item that does not
    // toggle itself on a click.
    Siemprearriba1 = item("Siemprearriba1", QStringLiteral("Siempre arriba"));
    Siemprearriba1->setCheckable(true);
    MostrarGuardarMsg = item("MostrarGuardarMsg", QStringLiteral("Mostrar opciones despues de capturar"));
    MostrarGuardarMsg->setCheckable(true);
    MostrarGuardarMsg->setChecked(true);
    Consonido1 = item("Consonido1", QStringLiteral("Con sonido"));
    Consonido1->setCheckable(true);
    Consonido1->setChecked(true);
    CTRLF12paracapturar1 = item("CTRLF12paracapturar1", QStringLiteral("- Usar CTRL+F12 para capturar -"));
    CTRLF12paracapturar1->setEnabled(false);
    N1 = separador("N1");
    amaospredefinidos1 = item("amaospredefinidos1", QStringLiteral("- Tamaños predefinidos -"));
    amaospredefinidos1->setEnabled(false);
    N80x601 = item("N80x601", QStringLiteral("80 x 60"));
    N94x94tamaoabatarMSN1 = item("N94x94tamaoabatarMSN1", QStringLiteral("96 x 96 (tamaño avatar de MSN)"));
    N160x1201 = item("N160x1201", QStringLiteral("160 x 120"));
    N320x2401 = item("N320x2401", QStringLiteral("320 x 240"));
    Ingresartamaomanualmente1 =
        item("Ingresartamaomanualmente1", QStringLiteral("Ingresar tamaño manualmente..."));
    N3 = separador("N3");
    Ayudarpida1 = item("Ayudarpida1", QStringLiteral("Ayuda rápida"));
    Ayudarpida1->setShortcut(QKeySequence(Qt::Key_F1));
    // The shortcut belongs to the window that holds the action, and the addAction below makes the
    // main window one of them.
    Ayudarpida1->setShortcutContext(Qt::WindowShortcut);
    addAction(Ayudarpida1); // F1 works while the menu is closed
    Acercade1 = item("Acercade1", QStringLiteral("Acerca de..."));
    MegustaQuierodonar1 = item("MegustaQuierodonar1", QStringLiteral("Me gusta este programa! Quiero donar"));
    Msprogramas1 = item("Msprogramas1", QStringLiteral("Más programas..."));

    connect(Opcionesmenu, &QAction::triggered, this, &TFrmMain::OpcionesmenuClick);
    connect(GrabarGIF1, &QAction::triggered, this, &TFrmMain::GrabarGIF1Click);
    connect(Ultimacaptura1, &QAction::triggered, this, &TFrmMain::Ultimacaptura1Click);
    connect(Abrircarpetacapturas1, &QAction::triggered, this, &TFrmMain::Abrircarpetacapturas1Click);
    connect(Mantenerposicin1, &QAction::triggered, this, &TFrmMain::Mantenerposicin1Click);
    connect(Siemprearriba1, &QAction::triggered, this, [this] {
        // The mark is the handler's to set: undo the toggle the menu made.
        Siemprearriba1->setChecked(!Siemprearriba1->isChecked());
        Siemprearriba1Click();
    });
    connect(MostrarGuardarMsg, &QAction::triggered, this, &TFrmMain::MostrarGuardarMsgClick);
    connect(N80x601, &QAction::triggered, this, &TFrmMain::N80x601Click);
    connect(N94x94tamaoabatarMSN1, &QAction::triggered, this, &TFrmMain::N94x94tamaoabatarMSN1Click);
    connect(N160x1201, &QAction::triggered, this, &TFrmMain::N160x1201Click);
    connect(N320x2401, &QAction::triggered, this, &TFrmMain::N320x2401Click);
    connect(Ingresartamaomanualmente1, &QAction::triggered, this, &TFrmMain::Ingresartamaomanualmente1Click);
    connect(Ayudarpida1, &QAction::triggered, this, &TFrmMain::Ayudarpida1Click);
    connect(Acercade1, &QAction::triggered, this, &TFrmMain::Acercade1Click);
    connect(MegustaQuierodonar1, &QAction::triggered, this, &TFrmMain::MegustaQuierodonar1Click);
    connect(Msprogramas1, &QAction::triggered, this, &TFrmMain::Msprogramas1Click);
}

void TFrmMain::crearTimers()
{
    // Created stopped: nothing here starts it, unlike TimerINI.
    TimerPos = new QTimer(this);
    TimerPos->setObjectName(QStringLiteral("TimerPos"));
    TimerPos->setInterval(15); // as often as a 1 ms system timer really ticks
    connect(TimerPos, &QTimer::timeout, this, &TFrmMain::TimerPosTimer);

    // Started while the window is being built, but a timer fires only from the event loop, so its
    // handler runs after the constructor has finished. It is not single-shot: it goes on firing
    // until it is stopped.
    TimerINI = new QTimer(this);
    TimerINI->setObjectName(QStringLiteral("TimerINI"));
    TimerINI->setInterval(1);
    connect(TimerINI, &QTimer::timeout, this, &TFrmMain::TimerINITimer);
    TimerINI->start();
}

// Places the caption, then the toolbar, from the current width and font. The std::max calls with 0
// keep sizes from going negative in a very narrow window.
void TFrmMain::ubicarControles()
{
    const int w = width();
    barraTitulo->setGeometry(margenes.left, margenes.left, std::max(0, w - 2 * margenes.left),
                             kCaptionHeight - margenes.left);
    const int alto = barraTitulo->height();
    // A square as high as the caption, one pixel in from its right end. The title begins at 4 and
    // ends 2 pixels before this button, hence the 6 taken off below.
    btn_cerrar->setGeometry(std::max(0, barraTitulo->width() - alto - 1), 0, alto, alto);
    tituloVentana->setGeometry(4, 0, std::max(0, btn_cerrar->x() - 6), alto);
    // A large desktop font still fits the caption's fixed height.
    QFont f = font();
    f.setBold(true);
    // Goes down half a point at a time until the text fits or the size is no longer above 6. A
    // font given in pixels reports a point size of -1, so the loop leaves it alone.
    while (QFontMetrics(f).height() > alto && f.pointSizeF() > 6.0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    tituloVentana->setFont(f);

    // At the starting width of 358, side margins of 4 leave a panel 350 wide, the width the fixed
    // positions below are drawn for.
    const int anchoPanel = std::max(0, w - margenes.left - margenes.right);
    Panel1->setGeometry(margenes.left, kCaptionHeight, anchoPanel, kToolbarHeight);
    ImgSoloParaMoverVentana->setGeometry(0, 0, std::max(0, anchoPanel - 1), kToolbarHeight - 1);
    // "Capturar!" fits its button face: its bold text may give up to a point and a half
    // to keep the design's place; with a larger font still the button grows and the
    // buttons after it keep their distance.
    QFont negrita = font();
    negrita.setBold(true);
    const qreal puntos = negrita.pointSizeF();
    const auto anchoTexto = [this](const QFont& fuente) {
        return QFontMetrics(fuente).horizontalAdvance(btn_capturar->text()) + 8;
    };
    // From 10 points the text may shrink to 8.5 and no further; from 7 points the floor of 6 stops
    // it first. The 8 added in anchoTexto is the room around the text.
    while (anchoTexto(negrita) > 65 && negrita.pointSizeF() > std::max(6.0, puntos - 1.5))
        negrita.setPointSizeF(negrita.pointSizeF() - 0.5);
    btn_capturar->setFont(negrita);
    // What still does not fit in 65 pixels widens the button and shifts each one after it by the
    // same amount. A text needing 75 gives extra = 10: the button ends at 83 and the next starts
    // at 89, the same 6 pixel gap as before.
    const int extra = std::max(0, anchoTexto(negrita) - 65);
    btn_capturar->setGeometry(8, 6, 65 + extra, 25);
    btn_abrirCarp->setGeometry(79 + extra, 6, 24, 25);
    btn_on_top->setGeometry(103 + extra, 6, 24, 25);
    btn_pantalla_completa->setGeometry(132 + extra, 6, 24, 25);
    btn_ventana->setGeometry(155 + extra, 6, 24, 25);
    btn_marco->setGeometry(178 + extra, 6, 24, 25);
    btn_opciones->setGeometry(206 + extra, 6, 24, 25);
    btn_grabar->setGeometry(234 + extra, 6, 24, 25);
    // The grip at the right end keeps its distance from the right edge; in a narrow window
    // a bar that would cross a button is left out.
    Bevel1->setGeometry(anchoPanel - 350 + 336, 6, 3, 25);
    Bevel3->setGeometry(anchoPanel - 350 + 331, 6, 3, 25);
    Bevel2->setGeometry(anchoPanel - 350 + 341, 6, 3, 25);
    // The bar's rectangle is widened by a pixel on each side, so touching a button counts as
    // crossing it. With extra = 0 btn_grabar covers x 234 to 257, and Bevel3 clears it from a
    // panel width of 278 upwards.
    for (QFrame* barra : {Bevel1, Bevel2, Bevel3}) {
        bool libre = true;
        for (QToolButton* b : {btn_capturar, btn_abrirCarp, btn_on_top, btn_pantalla_completa, btn_ventana,
                               btn_marco, btn_opciones, btn_grabar})
            libre = libre && !barra->geometry().adjusted(-1, 0, 1, 0).intersects(b->geometry());
        barra->setVisible(libre);
    }
}

// InUse and BindInDesktop both come out as false here; FormCreate asks the service directly
// because its warning has to tell them apart.
bool TFrmMain::registrarHotKey()
{
    return services_.hotKey().registerHotKey(platform::HotKey::defaultId) ==
           platform::HotKeyStatus::Registered;
}

// Start-up that needs the services: hooks up the keys and registers them, sets the style, chooses
// the capture folder and sets the margins. It only notes refused keys; avisosDeInicio tells the
// user later.
void TFrmMain::FormCreate()
{
    TApplication::setExceptionHandler([this](const QString& mensaje) { AppException(mensaje); });

    // Connected before the key is registered, so that an answer arriving during or after
    // registration is not lost. UniqueConnection refuses a second identical connection; it works
    // with member functions, not with lambdas.
    connect(&services_.hotKey(), &platform::HotKey::pressed, this, &TFrmMain::hotKeyPulsada,
            Qt::UniqueConnection);
    connect(&services_.hotKey(), &platform::HotKey::registrationFailed, this, &TFrmMain::hotKeyRechazada,
            Qt::UniqueConnection);
    connect(&services_.recordHotKey(), &platform::HotKey::pressed, this, &TFrmMain::teclaGrabarPulsada,
            Qt::UniqueConnection);
    // A session without system-wide keys (not X11) says nothing: the key is not taken.
    // The warning shows over the main window once it is on the screen.
    const platform::HotKeyStatus estado = services_.hotKey().registerHotKey(platform::HotKey::defaultId);
    // Two statuses call for a warning: another program has the key, or the desktop wants the user
    // to bind it. The second also sets hotKeyEnEscritorio_, which selects the longer text with the
    // commands.
    hotKeyOcupada_ =
        estado == platform::HotKeyStatus::InUse || estado == platform::HotKeyStatus::BindInDesktop;
    hotKeyEnEscritorio_ = estado == platform::HotKeyStatus::BindInDesktop;
    connect(&services_.recordHotKey(), &platform::HotKey::registrationFailed, this,
            &TFrmMain::teclaGrabarRechazada, Qt::UniqueConnection);
    const platform::HotKeyStatus estadoGrabar =
        services_.recordHotKey().registerHotKey(platform::HotKey::recordId);
    hotKeyGrabarOcupada_ = estadoGrabar == platform::HotKeyStatus::InUse ||
                           estadoGrabar == platform::HotKeyStatus::BindInDesktop;
    hotKeyGrabarEnEscritorio_ = estadoGrabar == platform::HotKeyStatus::BindInDesktop;

    // The style belongs to the application and not to the window. The static flag keeps a second
    // window from wrapping the proxy in another proxy.
    static bool estiloPuesto = false;
    if (!estiloPuesto) {
        estiloPuesto = true;
        // The proxy takes ownership of the style created by name, and the application takes
        // ownership of the proxy, so nothing is deleted here.
        QApplication::setStyle(new EstiloPausaHint(QStyleFactory::create(QApplication::style()->name())));
    }

    numeroCaptura = 0;

    QString especial;
    // A failure to find the pictures folder must not stop the start: it counts as no folder and
    // leads to the one beside the program.
    try {
        especial = carpetaEspecial(services_.folders(), CSIDL_MYPICTURES);
    } catch (...) {
        especial.clear();
    }
    if (!especial.isEmpty() && QFileInfo(especial).isDir()) {
        // Both branches leave carpetaCapturas ending in a slash, with the separator added here
        // only when the system's path lacks one.
        if (!especial.endsWith(u'/'))
            especial += u'/';
        carpetaCapturas = especial + QStringLiteral("Capturas Fotomarco/");
    } else {
        carpetaCapturas = QCoreApplication::applicationDirPath() + QStringLiteral("/capturas/");
    }
    if (!QFileInfo(carpetaCapturas).isDir())
        QDir().mkdir(carpetaCapturas); // one level; a failure shows later as a save error

    // ubicarControles, called after FormCreate in the constructor, lays out the caption and
    // toolbar from these margins.
    margenes = Margenes{59, 4, 4, 4};
    aplicarLimitesDeTamanio();
}

// After the first showing: the hot-key warning over the main window, then the quick help's
// timer if it fired while the preferences were still unread or the warning was up.
void TFrmMain::avisosDeInicio()
{
    // One warning for both keys; a refusal that comes while it is up gets its own after it.
    while ((hotKeyOcupada_ || hotKeyGrabarOcupada_) && !avisoAbierto_) {
        // The desktop marks count only together with their refusal, because a mark can stay set
        // from a warning already shown.
        const bool capturaEnEscritorio = hotKeyOcupada_ && hotKeyEnEscritorio_;
        const bool grabacionEnEscritorio = hotKeyGrabarOcupada_ && hotKeyGrabarEnEscritorio_;
        QString texto;
        if (capturaEnEscritorio || grabacionEnEscritorio)
            texto = textoAtajoDelEscritorio(capturaEnEscritorio, grabacionEnEscritorio);
        else if (hotKeyOcupada_ && hotKeyGrabarOcupada_)
            texto = QStringLiteral("No se pudieron registrar las hot-keys CTRL+F12 y CTRL+SHIFT+F12 porque "
                                   "están siendo usadas por otra aplicación.");
        else if (hotKeyOcupada_)
            texto =
                QStringLiteral("No se pudo registrar la hot-key CTRL+F12 porque está siendo usada por otra "
                               "aplicación.");
        else
            texto =
                QStringLiteral("No se pudo registrar la hot-key CTRL+SHIFT+F12 (grabar GIF animado) porque "
                               "está siendo usada por otra aplicación.");
        // Cleared before the message and not after it: a refusal arriving while the message is up
        // sets its flag again, and the loop then shows another warning. Clearing afterwards would
        // wipe that refusal out.
        hotKeyOcupada_ = false;
        hotKeyGrabarOcupada_ = false;
        // While this is set, the late-refusal handlers schedule no warning of their own, and a
        // nested call of this method does not enter the loop.
        avisoAbierto_ = true;
        services_.messages().show(this, texto, QStringLiteral("Hot-key no activada"),
                                  platform::MessageIcon::Warning);
        avisoAbierto_ = false;
    }
    // The flag is cleared before the restart so that one postponed help gives one more run of the
    // timer. Until the preferences are read it stays set for a later call.
    if (ayudaPendiente_ && leido_) {
        ayudaPendiente_ = false;
        TimerINI->start();
    }
}

// The desktop refused the key after start-up (its portal answers late): the same warning.
void TFrmMain::hotKeyRechazada(platform::HotKeyStatus estado)
{
    // The flag is set in any case. If the window is not ready, or a warning is already up, it
    // simply waits to be picked up by avisosDeInicio.
    hotKeyOcupada_ = true;
    hotKeyEnEscritorio_ = estado == platform::HotKeyStatus::BindInDesktop;
    // The zero timer shows the message from the event loop, after the service has finished
    // emitting its signal, and not from inside that emission.
    if (leido_ && !avisoAbierto_ && isVisible())
        QTimer::singleShot(0, this, &TFrmMain::avisosDeInicio);
}

// The recording key's counterpart of hotKeyRechazada. If both refusals arrive before the timer
// runs, the first call shows them in one warning and the second finds nothing left to tell.
void TFrmMain::teclaGrabarRechazada(platform::HotKeyStatus estado)
{
    hotKeyGrabarOcupada_ = true;
    hotKeyGrabarEnEscritorio_ = estado == platform::HotKeyStatus::BindInDesktop;
    if (leido_ && !avisoAbierto_ && isVisible())
        QTimer::singleShot(0, this, &TFrmMain::avisosDeInicio);
}

void TFrmMain::FormDestroy()
{
    services_.hotKey().unregisterHotKey();
    services_.recordHotKey().unregisterHotKey();
}

void TFrmMain::hotKeyPulsada(int id)
{
    // The signal carries the key's id; anything but the capture key is ignored.
    if (id != platform::HotKey::defaultId)
        return;
    // A press while a capture is grabbing waits until it ends.
    if (capturando_) {
        hotKeyPendiente_ = true;
        return;
    }
    // Goes through the button, so key and mouse share one path, and a disabled button ignores the
    // key as it ignores the mouse.
    btn_capturar->click();
}

void TFrmMain::traerAlFrente()
{
    // Hidden for a full-screen or active-window grab, it comes back by itself.
    if (capturando_)
        return;
    // show() alone would leave a minimised window minimised, so that case is restored first.
    // Raising changes the stacking and activating asks for the keyboard focus, which is why both
    // are called.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// Receives the errors caught at application level, through the handler FormCreate installs. Any
// answer but Yes returns and the program carries on.
void TFrmMain::AppException(const QString& message)
{
    const auto respuesta = services_.messages().show(
        this, message + QStringLiteral("\r\nOcurrió un error no esperado! :-( ¿Cerrar el programa?"),
        QStringLiteral("Error no esperado"), platform::MessageIcon::Error, platform::MessageButtons::YesNo);
    if (respuesta == platform::MessageAnswer::Yes) {
        // Ends the message loop at once: no close query, so no preferences are written.
        terminando_ = true;
        QCoreApplication::exit(0);
    }
}

void TFrmMain::ayudaRapida()
{
    services_.messages().show(this, kAyudaRapida, QStringLiteral("Ayuda rápida"),
                              platform::MessageIcon::Information);
}

void TFrmMain::Ayudarpida1Click()
{
    ayudaRapida();
}

void TFrmMain::btn_opcionesClick()
{
    // popup() returns at once, unlike exec(): the menu's actions arrive later through their
    // triggered signals.
    PopupMenu1->popup(QCursor::pos());
}

void TFrmMain::OpcionesmenuClick()
{
    if (FrmOpciones)
        FrmOpciones->exec();
}

void TFrmMain::Acercade1Click()
{
    if (FormAcerca)
        FormAcerca->exec();
}

// Not offered while a GIF is being recorded, because the dialog changes the size of the area being
// recorded.
void TFrmMain::Ingresartamaomanualmente1Click()
{
    if (FormTam && !grabandoGIF())
        FormTam->exec();
}

void TFrmMain::btn_abrirCarpClick()
{
    // The folder may have been deleted since start-up, so it is made again before it is opened. As
    // in FormCreate, mkdir creates one level and its result is not checked.
    if (!QFileInfo(carpetaCapturas).isDir())
        QDir().mkdir(carpetaCapturas);
    services_.desktop().openPath(carpetaCapturas);
}

void TFrmMain::Abrircarpetacapturas1Click()
{
    btn_abrirCarp->click();
}

void TFrmMain::Ultimacaptura1Click()
{
    // The after-capture dialog's label is where the last path is kept. Without that dialog the
    // path is empty, so the exec() below is reached only with a valid pointer.
    const QString ruta = FrmCapGuar ? FrmCapGuar->LabelPath->text() : QString();
    if (!ruta.isEmpty() && QFileInfo(ruta).isFile()) {
        FrmCapGuar->exec();
        return;
    }
    services_.messages().show(this, QStringLiteral("El archivo no existe o fue borrado"),
                              QStringLiteral("Fotomarco"), platform::MessageIcon::Warning);
    // The item goes grey once its file is known to be missing, so the same warning is not offered
    // again.
    Ultimacaptura1->setEnabled(false);
}

// The two marks have opposite meanings, show against do not show, hence the negation. By the time
// triggered arrives the item already has its new state.
void TFrmMain::MostrarGuardarMsgClick()
{
    if (FrmCapGuar)
        FrmCapGuar->CheckNoMostrarMsgGuardada->setChecked(!MostrarGuardarMsg->isChecked());
}

void TFrmMain::MegustaQuierodonar1Click()
{
    services_.desktop().openUrl(QUrl(QString::fromUtf8(maker::paginaDonar)));
}

void TFrmMain::Msprogramas1Click()
{
    services_.desktop().openUrl(QUrl(QString::fromUtf8(maker::paginaProgramas)));
}

// Handles events of three watched widgets before they see them: true consumes an event, false lets
// it go on. It swallows the capture button's hint and turns presses on the caption and the drag
// surface into window drags.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btn_capturar && event->type() == QEvent::ToolTip)
        return true;
    if (watched == ImgSoloParaMoverVentana || watched == barraTitulo) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* raton = static_cast<QMouseEvent*>(event);
            if (raton->button() == Qt::RightButton)
                return false; // the popup menu
            if (watched == ImgSoloParaMoverVentana) {
                ImgSoloParaMoverVentanaMouseDown(raton);
            } else {
                // The caption starts a plain move with no edges given, while a press on the
                // toolbar's surface has a handler of its own.
                empezarArrastre(raton, Arrastre::Mover, {});
            }
            return true;
        }
        case QEvent::MouseMove:
            // Moves without a drag under way fall through to the base class, so passing over the
            // caption does not shift the window.
            if (arrastre_ != Arrastre::Ninguno) {
                seguirArrastre(static_cast<QMouseEvent*>(event));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (arrastre_ != Arrastre::Ninguno) {
                // Resetting arrastre_ is all it takes to end a drag, since the move case above
                // checks it at each event.
                arrastre_ = Arrastre::Ninguno;
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Knows one folder number, CSIDL_MYPICTURES; any other gives a null string, which FormCreate
// treats like a missing folder.
QString carpetaEspecial(platform::SpecialFolders& carpetas, int carpeta)
{
    if (carpeta == CSIDL_MYPICTURES)
        return carpetas.pictures();
    return {};
}
