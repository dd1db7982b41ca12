// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FormOpciones.h"

#include "app/CaptureSettings.h"
#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
#include "app/GifRecorder.h"
#include "app/Settings.h"
#include "app/Unit1.h"
#include "platform/PlatformError.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

// Runs the options dialog, in which the palette, quality, name pattern and frame rate controls
// write each change straight into the shared AjustesCaptura. Their starting values are set before
// the signals are connected, and FormCreate() runs last to load the stored folder and frame rate
// through the finished dialog. The folder in force is the global ::carpetaCapturas, not the line
// edit member of the same name. A newly chosen folder takes effect first and is saved afterwards,
// while the frame rate is saved when the dialog finishes.
TFrmOpciones* FrmOpciones = nullptr;

using namespace dialogos;

namespace {

// Changes one role in a copy of the widget's palette and sets it back, so the other colours stay
// as they were.
void setTextColour(QWidget* widget, QColor colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    widget->setPalette(pal);
}

} // namespace

TFolderDialog::TFolderDialog(QObject* parent) : QObject(parent)
{
}

// Returns false on cancel and leaves Folder as it was. True only means that something was chosen:
// a place that is not a local folder, such as a network address, gives an empty Folder, which the
// caller has to check.
bool TFolderDialog::Execute(QWidget* owner, const QString& startFolder)
{
    const std::optional<QUrl> chosen = choose(owner, startFolder);
    if (!chosen)
        return false;
    // startFolder may refer to Folder itself, as SpeedButton2Click() can pass it, so it must not
    // be read after this assignment.
    Folder = chosen->isLocalFile() ? QDir::cleanPath(chosen->toLocalFile()) : QString();
    return true;
}

// Keeps two results apart: no value means the user cancelled, while an empty URL means the dialog
// was accepted without a selection. Execute() turns the second into an empty Folder.
std::optional<QUrl> TFolderDialog::choose(QWidget* owner, const QString& startFolder)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> urls = dialog.selectedUrls();
    return urls.isEmpty() ? QUrl() : urls.first();
}

// Both the services and the settings are held by reference and have to outlive the dialog. The
// controls start from the settings as they are at this moment.
TFrmOpciones::TFrmOpciones(platform::PlatformServices& services, AjustesCaptura& ajustes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(services), ajustes_(ajustes)
{
    setObjectName(QStringLiteral("FrmOpciones"));
    setWindowTitle(QStringLiteral("Opciones"));
    setFixedSize(296, 364);
    QFont font = QApplication::font();
    font.setPointSize(8);
    setFont(font);

    Shape1 = new TShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 296, 48);
    const QString titulo = QStringLiteral("Opciones");
    Label8 = makeTitle(this, "Label8", titulo, 17, 17, QColor(0xC0, 0xC0, 0xC0));
    Label7 = makeTitle(this, "Label7", titulo, 16, 15, QColor(0x41, 0x41, 0x41));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(dialogpictures::tools32());
    Image1->setGeometry(256, 8, 32, 32);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(8, 56, 281, 301);

    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("Paleta de colores (para GIFs):"), 8, 8);
    ComboPaleta = new QComboBox(Panel1);
    ComboPaleta->setObjectName(QStringLiteral("ComboPaleta"));
    // The row number itself is stored in paletaGIF, from 0 for "Optimizada" to 4 for "Alta
    // calidad". Reordering the entries or inserting one would change the meaning of values already
    // in use.
    ComboPaleta->addItems({QStringLiteral("Optimizada"), QStringLiteral("256 colores"),
                           QStringLiteral("4 grises"), QStringLiteral("Monocromo"),
                           QStringLiteral("Alta calidad")});
    ComboPaleta->setCurrentIndex(ajustes_.paletaGIF);
    ComboPaleta->setGeometry(8, 24, 108, 21);

    const QColor desktop(0x3A, 0x6E, 0xA5);
    Label3 = makeLabel(Panel1, "Label3", QStringLiteral("Calidad (para JPGs):"), 8, 56);
    Label5 = makeLabel(Panel1, "Label5", QStringLiteral("más compresión.."), 8, 76);
    setTextColour(Label5, desktop);
    // Starting at 8 and 80 wide, the text ends at 88, one pixel before the slider at 89.
    fitToWidth(Label5, 80); // ends before the track bar
    CompresionJPG = new QSlider(Qt::Horizontal, Panel1);
    CompresionJPG->setObjectName(QStringLiteral("CompresionJPG"));
    CompresionJPG->setRange(1, 100);
    CompresionJPG->setValue(ajustes_.calidadJPG);
    CompresionJPG->setSingleStep(1);
    CompresionJPG->setPageStep(2);
    CompresionJPG->setTickPosition(QSlider::TicksBelow);
    // Counting from the minimum, the marks fall on 1 and 1 + 99 = 100.
    CompresionJPG->setTickInterval(99); // marks at the two ends only
    CompresionJPG->setGeometry(89, 73, 121, 25);
    Label4 = makeLabel(Panel1, "Label4", QStringLiteral("..más calidad"), 212, 78);
    setTextColour(Label4, desktop);
    fitToWidth(Label4, 67); // ends inside the panel

    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("Nombre de los archivos capturados:"), 8, 105);
    EditNombres = new QLineEdit(ajustes_.patronNombres, Panel1);
    EditNombres->setObjectName(QStringLiteral("EditNombres"));
    EditNombres->setGeometry(8, 122, 187, 21);
    // Replaces the field's standard editing menu with a signal, which is connected below to open
    // the list of ready-made patterns.
    EditNombres->setContextMenuPolicy(Qt::CustomContextMenu);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("ver..."));
    SpeedButton1->setToolTip(QStringLiteral("Ver como quedaria el nombre del archivo"));
    SpeedButton1->setGeometry(198, 122, 35, 21);

    Label6 = makeLabel(Panel1, "Label6", QStringLiteral("Carpera para guardar las capturas:"), 8, 157);
    carpetaCapturas = new QLineEdit(Panel1);
    carpetaCapturas->setObjectName(QStringLiteral("carpetaCapturas"));
    carpetaCapturas->setGeometry(8, 176, 187, 21);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    SpeedButton2->setToolTip(QStringLiteral("Examinar..."));
    SpeedButton2->setGeometry(198, 176, 35, 21);

    // One row more than the design, laid out as the rows above it: the frame rate of an
    // animated GIF recording.
    LabelImagenes =
        makeLabel(Panel1, "LabelImagenes", QStringLiteral("Imágenes por segundo (GIF animado):"), 8, 211);
    ImagenesPorSegundo = new QSpinBox(Panel1);
    ImagenesPorSegundo->setObjectName(QStringLiteral("ImagenesPorSegundo"));
    // The range is set before the value, since a spin box forces a value into the range it has at
    // that moment. The limits are the recorder's own, so the field cannot offer a rate outside
    // them.
    ImagenesPorSegundo->setRange(GifRecorder::kMinFramesPerSecond, GifRecorder::kMaxFramesPerSecond);
    ImagenesPorSegundo->setValue(ajustes_.imagenesPorSegundo);
    ImagenesPorSegundo->setGeometry(8, 228, 44, 21);

    BitBtn1 = new QPushButton(QIcon(dialogpictures::okGlyph()), QStringLiteral("Aceptar"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(96, 265, 81, 26);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);

    FolderDialog = new TFolderDialog(this);
    FolderDialog->setObjectName(QStringLiteral("FolderDialog"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The caption is also the pattern that a click copies into the name field, so it has to stay
    // literal: translating or decorating it would change the resulting file names.
    auto addItem = [this](const char* name, const QString& caption) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    Formatospredefinidos1 = addItem("Formatospredefinidos1", QStringLiteral("- Formatos predefinidos -"));
    // Serves as a heading in the menu and cannot be chosen.
    Formatospredefinidos1->setEnabled(false);
    m1 = addItem("m1", QStringLiteral("%d-%m-%a %h.%m.%s (%titulo)"));
    m2 = addItem("m2", QString::fromLatin1(kPatronNombresPorDefecto));
    dman1 = addItem("dman1", QStringLiteral("%d-%m-%a %n"));
    m4 = addItem("m4", QStringLiteral("%titulo - %n"));
    m5 = addItem("m5", QStringLiteral("%n"));

    connect(m1, &QAction::triggered, this, &TFrmOpciones::m1Click);
    connect(m2, &QAction::triggered, this, &TFrmOpciones::m2Click);
    connect(dman1, &QAction::triggered, this, &TFrmOpciones::dman1Click);
    connect(m4, &QAction::triggered, this, &TFrmOpciones::m4Click);
    connect(m5, &QAction::triggered, this, &TFrmOpciones::m5Click);
    // The position arrives in the field's own coordinates, while popup() expects screen
    // coordinates.
    connect(EditNombres, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(EditNombres->mapToGlobal(pos)); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmOpciones::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFrmOpciones::SpeedButton2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // A change counts at once: there is no cancel.
    connect(ComboPaleta, &QComboBox::currentIndexChanged, this, [this](int i) { ajustes_.paletaGIF = i; });
    // The starting value was set before this connection, so building the dialog does not write the
    // quality back; later moves of the slider do.
    connect(CompresionJPG, &QSlider::valueChanged, this, [this](int v) { ajustes_.calidadJPG = v; });
    connect(EditNombres, &QLineEdit::textChanged, this,
            [this](const QString& t) { ajustes_.patronNombres = t; });
    connect(ImagenesPorSegundo, &QSpinBox::valueChanged, this,
            [this](int v) { ajustes_.imagenesPorSegundo = v; });
    // finished is emitted however the dialog is closed, by "Aceptar", by Escape or by the close
    // box, so the frame rate is saved in each case.
    connect(this, &QDialog::finished, this, &TFrmOpciones::guardarImagenesPorSegundo);

    // Runs after the connections so that a frame rate read from the file also reaches ajustes_
    // through valueChanged. Called earlier, it would change the field but not the setting.
    FormCreate();
}

namespace {

// Reading and writing share these names, so a folder saved by SpeedButton2Click() is the entry
// that FormCreate() looks up.
const QString kSeccion = seccionPreferencias();
const QString kClaveCarpeta = clave(pref::carpetaCapturas);

} // namespace

// Only builds the path. Whether there is a folder to write into is asked separately, through
// config(), before anything is saved.
QString TFrmOpciones::iniPath() const
{
    return services_.folders().configPath() + u'/' + QString::fromLatin1(kArchivoPreferencias);
}

void TFrmOpciones::mostrarCarpeta(const QString& folder)
{
    carpetaCapturas->setText(folder);
    carpetaCapturas->setCursorPosition(0); // a long path shows its beginning
}

// Completes the dialog with what the preferences file holds. It sets the global capture folder, so
// creating the dialog already has an effect on where captures go.
void TFrmOpciones::FormCreate()
{
    EditNombres->setToolTip(
        QStringLiteral("%d = Dia\n%m = Mes\n%a = Año\n%h = Hora\n%m = Minuto\n%s = Segundo\n"
                       "%titulo = Título de la ventana activa\n%n = Número de captura\n\n"
                       "(Boton derecho para ver formatos predefinidos)"));

    // A folder chosen in an earlier run is the capture folder again, as long as it still exists.
    const QString guardada = services_.settingsFiles()
                                 .open(iniPath())
                                 .readString(kSeccion, kClaveCarpeta, textoPorDefecto(pref::carpetaCapturas))
                                 .trimmed();
    // An empty entry fails the first test, and so does a relative path, whose meaning would depend
    // on the working directory. When either test fails, the folder already in force stays and the
    // stored entry is not touched.
    if (QDir::isAbsolutePath(guardada) && QFileInfo(guardada).isDir())
        ::carpetaCapturas = guardada;
    mostrarCarpeta(::carpetaCapturas);

    // A value out of range is brought into it; anything unreadable is the default.
    ImagenesPorSegundo->setValue(services_.settingsFiles().open(iniPath()).readInteger(
        kSeccion, clave(pref::imagenesPorSegundo), textoPorDefecto(pref::imagenesPorSegundo).toInt()));
}

// Writes the rate only when it differs from the stored one, so closing the dialog unchanged leaves
// the file alone.
void TFrmOpciones::guardarImagenesPorSegundo()
{
    const QString clavePref = clave(pref::imagenesPorSegundo);
    const int valor = ImagenesPorSegundo->value();
    try {
        platform::ProfileFile ini = services_.settingsFiles().open(iniPath());
        // The fallback of -1 marks a missing or unreadable entry, so that the rate shown is
        // written even when it equals the default. An empty config() means there is no folder to
        // save in, and the method leaves quietly.
        if (ini.readInteger(kSeccion, clavePref, -1) == valor || services_.folders().config().isEmpty())
            return;
        ini.writeInteger(kSeccion, clavePref, valor);
    } catch (...) {
        // Kept for this run; a later closing tries again.
    }
}

void TFrmOpciones::showEvent(QShowEvent* event)
{
    // The first showing is centred over the main window; later ones open where it was left.
    if (!placed_) {
        placed_ = true;
        // Moved before the base class runs, as QDialog chooses a position itself for a dialog that
        // has not been moved.
        centreOverOwner(this);
    }
    // The field shows the folder in force, which the preferences file may have changed.
    mostrarCarpeta(::carpetaCapturas);
    QDialog::showEvent(event);
}

// Builds the name from the text as it stands in the field, with a sample in place of a real window
// title, and shows it in a message.
void TFrmOpciones::SpeedButton1Click()
{
    // No folder, extension or attempt number, and the capture count is left alone.
    const QString nombre = armarNombreArchivo(EditNombres->text(), QStringLiteral("Título de la ventana"));
    services_.messages().show(this, nombre, QStringLiteral("Vista previa"),
                              platform::MessageIcon::Information);
}

// Lets the user pick the capture folder. Cancelling changes nothing; a valid choice is shown, put
// in force and then saved, in that order, so an exception while saving leaves the new folder in
// use for this run.
void TFrmOpciones::SpeedButton2Click()
{
    // Browsing starts at the folder last picked in this dialog, or at the one in force when none
    // was picked or the last choice was not local.
    if (!FolderDialog->Execute(this,
                               FolderDialog->Folder.isEmpty() ? ::carpetaCapturas : FolderDialog->Folder))
        return;
    const QString folder = FolderDialog->Folder;
    // The empty test catches a choice that is not a local folder; the second catches one that does
    // not exist or is a file. The folder in force stays as it was.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        services_.messages().show(this, QStringLiteral("Carpeta no válida"), QStringLiteral("Error"),
                                  platform::MessageIcon::Warning);
        return;
    }
    mostrarCarpeta(folder);
    ::carpetaCapturas = folder;
    // In force already; a failure to keep it for later runs reaches the program's error handler.
    if (services_.folders().config().isEmpty())
        throw platform::ProfileWriteError("No se pudo crear la carpeta de configuración de Fotomarco");
    services_.settingsFiles().open(iniPath()).writeString(kSeccion, kClaveCarpeta, folder);
}

void TFrmOpciones::m1Click()
{
    // Setting the text emits textChanged, which stores the pattern in ajustes_, so this slot and
    // the four after it need not do so themselves.
    EditNombres->setText(m1->text());
}
void TFrmOpciones::m2Click()
{
    EditNombres->setText(m2->text());
}
void TFrmOpciones::dman1Click()
{
    EditNombres->setText(dman1->text());
}
void TFrmOpciones::m4Click()
{
    EditNombres->setText(m4->text());
}
void TFrmOpciones::m5Click()
{
    EditNombres->setText(m5->text());
}
