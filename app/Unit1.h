// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: the see-through capture frame, its toolbar and popup menu, and the
// program-wide state that every other window reads.

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QButtonGroup;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QTimer;
class QToolButton;

namespace platform {
enum class HotKeyStatus;
class PlatformServices;
class SpecialFolders;
class WindowFollowing;
} // namespace platform

class CaptureBuffers;
class GifRecorder;
struct AjustesCaptura;

// Distances from the window's outer edges to the see-through area.
struct Margenes {
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
};

// A rectangle given by its edges; right and bottom are exclusive.
struct Rectangulo {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const noexcept { return right - left; }
    std::int32_t height() const noexcept { return bottom - top; }
};

// Program-wide state of the main window's unit.
extern QString carpetaCapturas;      // absolute path of the capture folder
extern std::int32_t numeroCaptura;   // captures started in this run
extern Margenes margenes;            // top 59, right 4, bottom 4, left 4
extern Rectangulo areaCaptura;       // see-through area in window coordinates
extern bool primeraVez;              // first-run flag from the preferences file
extern std::uint32_t ventanaSeguida; // the window followed (platform::WindowId)
extern std::int32_t distanciaArriba;
extern std::int32_t distanciaDerecha;

class TFrmMain : public QWidget {
    Q_OBJECT

public:
    // Height of the caption strip drawn by the window itself; the toolbar lies below it.
    static constexpr int kCaptionHeight = 22;
    static constexpr int kToolbarHeight = 37;

    explicit TFrmMain(platform::PlatformServices& services, QWidget* parent = nullptr);
    ~TFrmMain() override;

    platform::PlatformServices& services() const noexcept { return services_; }
    // The capture's choices; the toolbar, the format items and the options dialog edit them.
    AjustesCaptura& ajustes() const noexcept { return *ajustes_; }

    // Caption strip (our own, the window is frameless).
    QWidget* barraTitulo = nullptr;
    QLabel* tituloVentana = nullptr;
    QToolButton* btn_cerrar = nullptr;

    // Toolbar.
    QWidget* Panel1 = nullptr;
    QWidget* ImgSoloParaMoverVentana = nullptr;
    QToolButton* btn_capturar = nullptr;
    QToolButton* btn_abrirCarp = nullptr;
    QToolButton* btn_on_top = nullptr;
    QToolButton* btn_pantalla_completa = nullptr;
    QToolButton* btn_ventana = nullptr;
    QToolButton* btn_marco = nullptr;
    QToolButton* btn_opciones = nullptr;
    QToolButton* btn_grabar = nullptr; // starts and stops an animated GIF recording
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QFrame* Bevel3 = nullptr;
    QButtonGroup* grupoModo = nullptr; // GroupIndex 3: capture mode

    // Popup menu.
    QMenu* PopupMenu1 = nullptr;
    QActionGroup* grupoFormato = nullptr; // group 1: output format
    QAction* Guardarenformato1 = nullptr;
    QAction* JPGFoto1 = nullptr;
    QAction* GIFImagen1 = nullptr;
    QAction* BMP1 = nullptr;
    QAction* PNG1 = nullptr;
    QAction* Copiaralportapapeles1 = nullptr;
    QAction* N4 = nullptr;
    QAction* Opcionesmenu = nullptr;
    QAction* GrabarGIF1 = nullptr; // "Grabar GIF animado" / "Detener grabación"
    QAction* Ultimacaptura1 = nullptr;
    QAction* Abrircarpetacapturas1 = nullptr;
    QAction* Mantenerposicin1 = nullptr;
    QAction* Siemprearriba1 = nullptr;
    QAction* MostrarGuardarMsg = nullptr;
    QAction* Consonido1 = nullptr;
    QAction* CTRLF12paracapturar1 = nullptr;
    QAction* N1 = nullptr;
    QAction* amaospredefinidos1 = nullptr;
    QAction* N80x601 = nullptr;
    QAction* N94x94tamaoabatarMSN1 = nullptr;
    QAction* N160x1201 = nullptr;
    QAction* N320x2401 = nullptr;
    QAction* Ingresartamaomanualmente1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Ayudarpida1 = nullptr;
    QAction* Acercade1 = nullptr;
    QAction* MegustaQuierodonar1 = nullptr;
    QAction* Msprogramas1 = nullptr;

    // Timers.
    QTimer* TimerPos = nullptr;
    QTimer* TimerINI = nullptr;

    void setVisible(bool visible) override;

    // Registers CTRL+F12 for this window; false when another program holds it.
    bool registrarHotKey();

    // The see-through area in screen device pixels, where the desktop has the window now.
    QRect areaMarcoEnPantalla() const;
    bool grabandoGIF() const;
    GifRecorder* grabador() const noexcept { return grabador_; }

public slots:
    void FormResize();
    void btn_capturarClick();
    void btn_abrirCarpClick();
    void FormDestroy();
    void FormCreate();
    void TimerPosTimer();
    void Abrircarpetacapturas1Click();
    void Mantenerposicin1Click();
    void Acercade1Click();
    void btn_on_topClick();
    void Siemprearriba1Click();
    void FormCloseQuery(bool& canClose);
    void FormActivate();
    void N80x601Click();
    void N160x1201Click();
    void N320x2401Click();
    void btn_opcionesClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void OpcionesmenuClick();
    void ImgSoloParaMoverVentanaMouseDown(QMouseEvent* event);
    void MostrarGuardarMsgClick();
    void Ultimacaptura1Click();
    void TimerINITimer();
    void ayudaRapida();
    void Ayudarpida1Click();
    void N94x94tamaoabatarMSN1Click();
    void btn_pantalla_completaClick();
    void btn_marcoClick();
    void sacaMarco();
    void btn_ventanaClick();
    void Ingresartamaomanualmente1Click();
    void MegustaQuierodonar1Click();
    void AppException(const QString& message);
    void Msprogramas1Click();
    // Starts a recording of the area the capture mode takes, or stops the one running.
    void GrabarGIF1Click();

    // Handler of the system-wide hot key.
    void hotKeyPulsada(int id);
    // A second start of the program asks for the running window.
    void traerAlFrente();
    // Handler of CTRL+SHIFT+F12: starts or stops a recording.
    void teclaGrabarPulsada(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Arrastre { Ninguno, Mover, Tamanio };

    void crearBarraTitulo();
    void crearToolbar();
    void crearMenu();
    void crearTimers();
    void ubicarControles();
    void ponerTitulo(const QString& titulo, const QString& medida = QString());
    void pintarBarraTitulo(bool activa);
    void avisosDeInicio();
    void hotKeyRechazada(platform::HotKeyStatus estado);
    void teclaGrabarRechazada(platform::HotKeyStatus estado);
    void tamanioPredefinido(int ancho, int alto);
    // The size the window may take for the one asked: see-through area at least one pixel
    // wide, the minimum height, at most the desktop. Every size path keeps to it.
    QSize tamanioPermitido(QSize pedido) const;
    void aplicarLimitesDeTamanio();
    Qt::Edges bordesEn(const QPoint& punto) const;
    bool empezarArrastre(QMouseEvent* event, Arrastre tipo, Qt::Edges bordes);
    void seguirArrastre(QMouseEvent* event);
    void terminarGrabacion();
    void empezarGrabacionGIF();
    void grabacionGIFDetenida(const QString& ruta, int motivo, const QString& error);
    void mostrarTiempoGrabacion(qint64 ms);
    void ponerControlesDeGrabacion(bool grabando);
    void volverAGeometriaDeGrabacion();
    friend class HostPrincipal;

    platform::PlatformServices& services_;
    std::unique_ptr<CaptureBuffers> buffers_;
    std::unique_ptr<AjustesCaptura> ajustes_;
    std::shared_ptr<platform::WindowFollowing> seguimiento_; // made when following first starts
    bool leido_ = false;                                     // the preferences file has been read
    bool terminando_ = false; // ending from the unexpected-error question: no preferences written
    bool capturando_ = false; // a capture is grabbing: a hot-key press waits for its end
    bool hotKeyPendiente_ = false;
    bool hotKeyOcupada_ = false;      // the warning waits until the window is shown
    bool hotKeyEnEscritorio_ = false; // ... and says how to bind the key in the desktop
    bool hotKeyGrabarOcupada_ = false;
    bool hotKeyGrabarEnEscritorio_ = false;
    bool avisoAbierto_ = false; // the start-up warning is up: the quick help waits
    bool ayudaPendiente_ = false;
    // Geometries asked for by the keyboard steps of a burst of presses, the one before the
    // first step at the front: quick presses under a window manager lose no step.
    std::vector<QRect> pedidas_;
    qint64 ultimaTecla_ = 0; // ms since the epoch of the last keyboard step
    QString titulo_, medida_;
    // Moving or sizing by hand when no window manager answers.
    Arrastre arrastre_ = Arrastre::Ninguno;
    Qt::Edges bordes_;
    QPoint inicioRaton_;
    QRect inicioGeometria_;
    // Animated GIF recording: the frame stays where it was when the recording started.
    GifRecorder* grabador_ = nullptr;
    QWidget* indicadorGrabacion_ = nullptr; // red border around the hole, outside it
    QRect geometriaGrabacion_;
    bool ocultaPorGrabacion_ = false;
    bool cerrandoGrabacion_ = false; // the window is closing: keep the file, no dialogs
};

extern TFrmMain* FrmMain;

// Plain routines of the unit.
QString armarNombreArchivo(const QString& patron, const QString& tituloVentana);
QString carpetaEspecial(platform::SpecialFolders& carpetas, int carpeta);

// Special-folder number of the user's pictures folder.
inline constexpr int CSIDL_MYPICTURES = 0x27;
