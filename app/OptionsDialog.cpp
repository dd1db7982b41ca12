// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OptionsDialog.h"

#include "app/CaptureSession.h"
#include "app/CaptureSettings.h"
#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
#include "app/FileNamePattern.h"
#include "app/GifRecorder.h"
#include "app/Settings.h"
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
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <utility>

using namespace dialogs;

namespace {

// Copies the widget's palette, changes the one colour role and sets the copy back, so the other
// roles keep the colours they had. Qt paints a label's text with WindowText, which is why that
// role is enough here.
void setTextColour(QWidget* widget, QColor colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    widget->setPalette(pal);
}

} // namespace

FolderChooser::FolderChooser(QObject* parent) : QObject(parent)
{
}

// The virtual choose() does the asking and this turns its answer into a path. On cancel it returns
// before folder is touched, so the previous choice stays there and chooseFolder() can start from
// it next time.
bool FolderChooser::execute(QWidget* owner, const QString& startFolder)
{
    const std::optional<QUrl> chosen = choose(owner, startFolder);
    if (!chosen)
        return false;
    folder = chosen->isLocalFile() ? QDir::cleanPath(chosen->toLocalFile()) : QString();
    return true;
}

// Two kinds of "nothing" must stay apart: no value at all means cancelled, an empty URL means
// confirmed without a selected item. An override has to keep to this, since execute() returns
// false for the first and true for the second.
std::optional<QUrl> FolderChooser::choose(QWidget* owner, const QString& startFolder)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("folderChooser"));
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

// Keeps references to the services, settings and session, so all three must outlive the dialog.
// The order of the calls below matters. The controls take their first values from the settings
// before connectSettings() links them, so filling them writes nothing back. loadStoredValues()
// comes after it, so that a frame rate read from the file reaches the settings through the spin
// box's signal.
OptionsDialog::OptionsDialog(platform::PlatformServices& services, CaptureSettings& settings,
                             CaptureSession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(services), settings_(settings), session_(session)
{
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(tr("Opciones"));
    setFixedSize(296, 364);
    // Set before any child exists: the children inherit the 8-point font, and the preview button's
    // width is measured with it.
    QFont font = QApplication::font();
    font.setPointSize(8);
    setFont(font);

    createHeader();
    createPaletteAndQuality();
    createPatternAndFolder();
    createPresetMenu();
    connectSettings();
    nameControls();
    loadStoredValues();
}

void OptionsDialog::createHeader()
{
    makeHeader(this, 296, tr("Opciones"), 17, dialogpictures::tools32());
}

void OptionsDialog::createPaletteAndQuality()
{
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("panel"));
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Coordinates of the controls made from here on are relative to this panel, not to the dialog.
    // It ends at 8 + 281 = 289 across and 56 + 301 = 357 down, which leaves 7 pixels of the fixed
    // 296 by 364 on both sides.
    panel_->setGeometry(8, 56, 281, 301);

    paletteLabel_ = makeLabel(panel_, "paletteLabel", tr("Paleta de colores (para GIFs):"), 8, 8);
    paletteCombo_ = new QComboBox(panel_);
    paletteCombo_->setObjectName(QStringLiteral("paletteCombo"));
    // The position in this list is the value kept in gifPalette, so an entry moved or inserted in
    // the middle would change what an existing setting selects.
    paletteCombo_->addItems(
        {tr("Optimizada"), tr("256 colores"), tr("4 grises"), tr("Monocromo"), tr("Alta calidad")});
    paletteCombo_->setCurrentIndex(settings_.gifPalette);
    paletteCombo_->setGeometry(8, 24, 108, 21);

    const QColor desktop(0x3A, 0x6E, 0xA5);
    qualityLabel_ = makeLabel(panel_, "qualityLabel", tr("Calidad (para JPGs):"), 8, 56);
    moreCompressionLabel_ = makeLabel(panel_, "moreCompressionLabel", tr("más compresión.."), 8, 76);
    setTextColour(moreCompressionLabel_, desktop);
    fitToWidth(moreCompressionLabel_, 80); // ends before the track bar
    qualitySlider_ = new QSlider(Qt::Horizontal, panel_);
    qualitySlider_->setObjectName(QStringLiteral("qualitySlider"));
    // The range goes before the value: a new slider runs from 0 to 99 and would cut a quality of
    // 100 down to 99.
    qualitySlider_->setRange(1, 100);
    qualitySlider_->setValue(settings_.jpgQuality);
    qualitySlider_->setSingleStep(1);
    qualitySlider_->setPageStep(2);
    qualitySlider_->setTickPosition(QSlider::TicksBelow);
    qualitySlider_->setTickInterval(99); // marks at the two ends only
    // Spans 89 to 210, between the left caption, cut at 8 + 80 = 88, and the right one, which
    // starts at 212 and is held to 67 pixels, ending at 279 of the panel's 281.
    qualitySlider_->setGeometry(89, 73, 121, 25);
    moreQualityLabel_ = makeLabel(panel_, "moreQualityLabel", tr("..más calidad"), 212, 78);
    setTextColour(moreQualityLabel_, desktop);
    fitToWidth(moreQualityLabel_, 67); // ends inside the panel
}

void OptionsDialog::createPatternAndFolder()
{
    patternLabel_ = makeLabel(panel_, "patternLabel", tr("Nombre de los archivos capturados:"), 8, 105);
    patternEdit_ = new QLineEdit(settings_.namePattern, panel_);
    patternEdit_->setObjectName(QStringLiteral("patternEdit"));
    patternEdit_->setGeometry(8, 122, 187, 21);
    // Turns off the field's built-in edit menu; a right click now only emits
    // customContextMenuRequested, which createPresetMenu() answers.
    patternEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
    previewButton_ = new QToolButton(panel_);
    previewButton_->setObjectName(QStringLiteral("previewButton"));
    previewButton_->setText(tr("ver..."));
    previewButton_->setToolTip(tr("Ver como quedaria el nombre del archivo"));
    // Wider than the design only when its text (in another language) needs it.
    previewButton_->setGeometry(
        198, 122, std::max(35, previewButton_->fontMetrics().horizontalAdvance(previewButton_->text()) + 8),
        21);

    folderLabel_ = makeLabel(panel_, "folderLabel", tr("Carpera para guardar las capturas:"), 8, 157);
    folderEdit_ = new QLineEdit(panel_);
    folderEdit_->setObjectName(QStringLiteral("folderEdit"));
    folderEdit_->setGeometry(8, 176, 187, 21);
    browseButton_ = new QToolButton(panel_);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    browseButton_->setText(QStringLiteral("..."));
    browseButton_->setToolTip(tr("Examinar..."));
    browseButton_->setGeometry(198, 176, 35, 21);

    // One row more than the design, laid out as the rows above it: the frame rate of an
    // animated GIF recording.
    framesPerSecondLabel_ =
        makeLabel(panel_, "framesPerSecondLabel", tr("Imágenes por segundo (GIF animado):"), 8, 211);
    framesPerSecondSpin_ = new QSpinBox(panel_);
    framesPerSecondSpin_->setObjectName(QStringLiteral("framesPerSecondSpin"));
    // Also set before the value, which the spin box forces into the range. As nothing is connected
    // yet, a setting outside the range is only shown corrected here, not changed.
    framesPerSecondSpin_->setRange(GifRecorder::kMinFramesPerSecond, GifRecorder::kMaxFramesPerSecond);
    framesPerSecondSpin_->setValue(settings_.framesPerSecond);
    framesPerSecondSpin_->setGeometry(8, 228, 44, 21);

    okButton_ = new QPushButton(QIcon(dialogpictures::okGlyph()), tr("Aceptar"), panel_);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(96, 265, 81, 26);
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);

    // The chooser used unless setFolderChooser() puts another in its place.
    folderChooser_ = new FolderChooser(this);
    folderChooser_->setObjectName(QStringLiteral("folderChooser"));
}

// The pattern field's right-click menu: each item replaces the whole pattern.
void OptionsDialog::createPresetMenu()
{
    presetMenu_ = new QMenu(this);
    presetMenu_->setObjectName(QStringLiteral("presetMenu"));
    auto addItem = [this](const char* name, const QString& caption) {
        QAction* action = presetMenu_->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // The pattern is captured by value because the connection outlives this call. Setting the
    // field's text emits textChanged, and that is how a preset reaches the settings; nothing here
    // writes them directly.
    auto addPreset = [this, addItem](const char* name, const QString& pattern) {
        QAction* action = addItem(name, pattern);
        connect(action, &QAction::triggered, this, [this, pattern] { patternEdit_->setText(pattern); });
    };
    // Disabled, so it serves as a title that can't be picked. It takes position 0 in the menu,
    // which puts the first preset at position 1, where the keyboard shortcut expects it.
    addItem("presetHeading", tr("- Formatos predefinidos -"))->setEnabled(false);
    addPreset("preset1", QStringLiteral("%d-%m-%a %h.%m.%s (%titulo)"));
    addPreset("preset2", QString::fromLatin1(kDefaultNamePattern));
    addPreset("preset3", QStringLiteral("%d-%m-%a %n"));
    addPreset("preset4", QStringLiteral("%titulo - %n"));
    addPreset("preset5", QStringLiteral("%n"));

    connect(patternEdit_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { presetMenu_->popup(patternEdit_->mapToGlobal(pos)); });
    // From the keyboard: the menu key or SHIFT+F10 in the field opens it beneath the field.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        // WidgetShortcut limits the keys to the moment the pattern field itself has the focus, so
        // they stay free for the other controls.
        auto* shortcut = new QShortcut(keys, patternEdit_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            presetMenu_->popup(patternEdit_->mapToGlobal(QPoint(0, patternEdit_->height())));
            // Selects the first preset, past the disabled heading, so that the arrow keys and
            // Enter work right away. value() gives null instead of failing if the menu had no such
            // entry.
            presetMenu_->setActiveAction(presetMenu_->actions().value(1));
        });
    }
}

// What a screen reader reads for each field, and the tab key's way down the dialog.
void OptionsDialog::nameControls()
{
    paletteLabel_->setBuddy(paletteCombo_);
    qualityLabel_->setBuddy(qualitySlider_);
    patternLabel_->setBuddy(patternEdit_);
    folderLabel_->setBuddy(folderEdit_);
    framesPerSecondLabel_->setBuddy(framesPerSecondSpin_);
    for (auto [control, label] : {std::pair<QWidget*, QLabel*>{paletteCombo_, paletteLabel_},
                                  {qualitySlider_, qualityLabel_},
                                  {patternEdit_, patternLabel_},
                                  {folderEdit_, folderLabel_},
                                  {framesPerSecondSpin_, framesPerSecondLabel_}}) {
        // Runs before loadStoredValues(), so the pattern field gets its label as a hint here first
        // and the list of placeholders replaces it afterwards.
        control->setAccessibleName(label->text());
        if (control->toolTip().isEmpty()) // the pattern's hint lists its placeholders
            control->setToolTip(label->text());
    }
    previewButton_->setAccessibleName(previewButton_->toolTip());
    browseButton_->setAccessibleName(browseButton_->toolTip());
    okButton_->setToolTip(okButton_->text());
    QWidget* const order[] = {paletteCombo_, qualitySlider_, patternEdit_,         previewButton_,
                              folderEdit_,   browseButton_,  framesPerSecondSpin_, okButton_};
    // setTabOrder links two controls at a time, so eight controls need seven links. The test on i
    // + 1 ends the loop at i = 6, which joins the spin box to the OK button.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void OptionsDialog::connectSettings()
{
    connect(previewButton_, &QToolButton::clicked, this, &OptionsDialog::showPreview);
    connect(browseButton_, &QToolButton::clicked, this, &OptionsDialog::chooseFolder);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // A change counts at once: there is no cancel.
    connect(paletteCombo_, &QComboBox::currentIndexChanged, this,
            [this](int i) { settings_.gifPalette = i; });
    connect(qualitySlider_, &QSlider::valueChanged, this, [this](int v) { settings_.jpgQuality = v; });
    connect(patternEdit_, &QLineEdit::textChanged, this,
            [this](const QString& t) { settings_.namePattern = t; });
    connect(framesPerSecondSpin_, &QSpinBox::valueChanged, this,
            [this](int v) { settings_.framesPerSecond = v; });
    // finished is emitted however the dialog closes, by the OK button, Escape or the title bar, so
    // the frame rate is stored in each case.
    connect(this, &QDialog::finished, this, &OptionsDialog::storeFramesPerSecond);
}

namespace {

// Shared by loadStoredValues() and chooseFolder(), so the folder is read from the very entry it
// was written to.
const QString kSection = preferencesSection();
const QString kFolderKey = keyName(pref::captureFolder);

} // namespace

QString OptionsDialog::iniPath() const
{
    return services_.folders().configPath() + u'/' + QString::fromLatin1(kPreferencesFileName);
}

// Changes the display only. Callers set session_.folder themselves, and text typed into the field
// is not read back.
void OptionsDialog::showFolder(const QString& folder)
{
    folderEdit_->setText(folder);
    folderEdit_->setCursorPosition(0); // a long path shows its beginning
}

// Takes the folder and the frame rate from the preferences file. The spin box clamps what it is
// given, so with the 5 to 30 range a stored 60 becomes 30, and a changed value goes on to the
// settings through valueChanged.
void OptionsDialog::loadStoredValues()
{
    patternEdit_->setToolTip(tr("%d = Dia\n%m = Mes\n%a = Año\n%h = Hora\n%m = Minuto\n%s = Segundo\n"
                                "%titulo = Título de la ventana activa\n%n = Número de captura\n\n"
                                "(Boton derecho para ver formatos predefinidos)"));

    // A folder chosen in an earlier run is the capture folder again, as long as it still exists.
    const QString stored = services_.settingsFiles()
                               .open(iniPath())
                               .readString(kSection, kFolderKey, defaultText(pref::captureFolder))
                               .trimmed();
    // A relative path is refused because its meaning would depend on the working directory. An
    // empty, relative or vanished folder leaves the session with the one it already had.
    if (QDir::isAbsolutePath(stored) && QFileInfo(stored).isDir())
        session_.folder = stored;
    showFolder(session_.folder);

    // A value out of range is brought into it; anything unreadable is the default.
    framesPerSecondSpin_->setValue(services_.settingsFiles().open(iniPath()).readInteger(
        kSection, keyName(pref::framesPerSecond), defaultText(pref::framesPerSecond).toInt()));
}

void OptionsDialog::storeFramesPerSecond()
{
    const QString key = keyName(pref::framesPerSecond);
    const int value = framesPerSecondSpin_->value();
    try {
        platform::ProfileFile ini = services_.settingsFiles().open(iniPath());
        // The default of -1 lies outside the spin box's range, so a missing entry never equals the
        // value and gets written, while an unchanged one costs no write. An empty config() means
        // there is no folder to write in.
        if (ini.readInteger(kSection, key, -1) == value || services_.folders().config().isEmpty())
            return;
        ini.writeInteger(kSection, key, value);
    } catch (...) {
        // Kept for this run; a later closing tries again.
    }
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    // The first showing is centred over the main window; later ones open where it was left.
    if (!placed_) {
        // Set once and never cleared, so a position the user gave the dialog survives hiding and
        // showing it again.
        placed_ = true;
        centreOverOwner(this);
    }
    // The field shows the folder in force, which the preferences file may have changed.
    showFolder(session_.folder);
    QDialog::showEvent(event);
}

// Works from the text in the field and a sample window title, since no window is being captured at
// this point.
void OptionsDialog::showPreview()
{
    // No folder, extension or attempt number, and the capture count is left alone.
    const QString name = previewFileName(patternEdit_->text(), tr("Título de la ventana"), session_.captures);
    services_.messages().show(this, name, tr("Vista previa"), platform::MessageIcon::Information);
}

// The new folder takes effect in the session before it is stored, so if the write throws, captures
// of this run still go there. Cancelling or choosing something unusable returns earlier and
// changes neither the session nor the file.
void OptionsDialog::chooseFolder()
{
    if (!folderChooser_->execute(this,
                                 folderChooser_->folder.isEmpty() ? session_.folder : folderChooser_->folder))
        return;
    const QString folder = folderChooser_->folder;
    // Catches the confirmed choice without a local path, which execute() reports as an empty
    // folder, and a directory that doesn't exist.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        services_.messages().show(this, tr("Carpeta no válida"), tr("Error"), platform::MessageIcon::Warning);
        return;
    }
    showFolder(folder);
    session_.folder = folder;
    // In force already; a failure to keep it for later runs reaches the program's error handler.
    if (services_.folders().config().isEmpty())
        throw platform::ProfileWriteError(
            QT_TRANSLATE_NOOP("platform", "No se pudo crear la carpeta de configuración de Fotomarco"));
    services_.settingsFiles().open(iniPath()).writeString(kSection, kFolderKey, folder);
}

// Reparenting hands ownership to this dialog, so the caller must not delete the chooser. The
// earlier one remains a child and is destroyed with the dialog.
void OptionsDialog::setFolderChooser(FolderChooser* chooser)
{
    chooser->setParent(this);
    folderChooser_ = chooser;
}
