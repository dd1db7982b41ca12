// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up and shut-down, its controls, and the small handlers.

#include "app/MainWindow.h"

#include "app/AboutDialog.h"
#include "app/AfterCaptureDialog.h"
#include "app/Application.h"
#include "app/CaptureController.h"
#include "app/CaptureHost.h"
#include "app/Icons.h"
#include "app/MakerInfo.h"
#include "app/OptionsDialog.h"
#include "app/RecordingController.h"
#include "app/SizeDialog.h"
#include "platform/PlatformError.h"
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
#include <QSignalBlocker>
#include <QStringList>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <utility>
#include <vector>

// The resources live in a static library; naming them keeps the linker from dropping them.
static void loadResources()
{
    Q_INIT_RESOURCE(sounds);
}

namespace {

// Hints show after a pause of 100 ms.
class QuickToolTipStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Changes the wake-up delay alone; the other hints are answered by the wrapped style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Without focus of its own, a clicked button leaves the keyboard with the window, which takes
// strong focus in its constructor.
QToolButton* toolbarButton(QWidget* parent, const char* name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    // Buttons drawn as pictures: a screen reader reads the hint as the name.
    b->setAccessibleName(hint);
    b->setIconSize(QSize(16, 16));
    return b;
}

// The bar ignores the mouse, so a press on it reaches toolbarDragArea_ beneath and drags the
// window like the empty toolbar around it.
QFrame* gripBar(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

// Wayland desktops without a shortcuts portal: only the user can bind the keys, to the
// commands that do their work. Commands stand on lines of their own, so that they never
// break where a user copies them.
QString desktopShortcutText(bool capture, bool recording)
{
    // One row of the advice: the keys as shown to the user, what they do (translated when the text
    // is built), the command to bind, and the keys as sway spells them.
    struct Key {
        const char* keys;
        const char* action;
        const char* command;
        const char* sway;
    };
    static const Key kCaptureKey{"CTRL+F12", QT_TRANSLATE_NOOP("MainWindow", "capturar"),
                                 "fotomarco --capturar", "ctrl+F12"};
    static const Key kRecordKey{"CTRL+SHIFT+F12", QT_TRANSLATE_NOOP("MainWindow", "grabar GIF animado"),
                                "fotomarco --grabar", "ctrl+shift+F12"};
    std::vector<const Key*> keys;
    // With neither flag set the capture key is listed all the same, so keys is never empty and
    // keys.front() below is valid.
    if (capture || !recording)
        keys.push_back(&kCaptureKey);
    if (recording)
        keys.push_back(&kRecordKey);
    const bool single = keys.size() == 1;

    QStringList names;
    QString commands, swayLines;
    for (const Key* t : keys) {
        names << QString::fromLatin1(t->keys);
        commands +=
            QStringLiteral("\n    %1 (%2): %3")
                .arg(QString::fromLatin1(t->keys), QCoreApplication::translate("MainWindow", t->action),
                     QString::fromLatin1(t->command));
        swayLines += QStringLiteral("\n    bindsym %1 exec %2")
                         .arg(QString::fromLatin1(t->sway), QString::fromLatin1(t->command));
    }
    // The seven values go in with one call of arg(), which replaces the places in a single pass; a
    // percent sign inside an inserted text is not taken for another place. Singular and plural are
    // separate fragments, so a new wording needs both forms, and the numbers %1 to %7 must match
    // the order of the arguments.
    return QCoreApplication::translate("MainWindow",
                                       "Este escritorio no deja que los programas registren %1 %2.\n\n"
                                       "%3 en la configuración de teclado del escritorio:%4\n\n"
                                       "- GNOME: Configuración > Teclado > Atajos personalizados\n"
                                       "- KDE Plasma: Preferencias del sistema > Atajos\n"
                                       "- sway: agregue a ~/.config/sway/config %5%6\n\n"
                                       "Mientras tanto %7.")
        .arg(single ? QCoreApplication::translate("MainWindow", "la hot-key")
                    : QCoreApplication::translate("MainWindow", "las hot-keys"),
             names.join(QCoreApplication::translate("MainWindow", " y ")),
             single ? QCoreApplication::translate("MainWindow", "Asígnela a este comando")
                    : QCoreApplication::translate("MainWindow", "Asígnelas a estos comandos"),
             commands,
             single ? QCoreApplication::translate("MainWindow", "la línea")
                    : QCoreApplication::translate("MainWindow", "las líneas"),
             swayLines,
             keys.front() == &kCaptureKey
                 ? QCoreApplication::translate("MainWindow", "se captura con el botón \"Capturar!\"")
                 : QCoreApplication::translate("MainWindow", "se graba con \"Grabar GIF animado\" del menú"));
}

} // namespace

// The order matters. The host exists before the two controllers, which get a reference to it; the
// controls exist before initialise() and layOutControls(), which work on them. The dialogs are not
// made here but in createDialogs().
MainWindow::MainWindow(platform::PlatformServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), services_(services)
{
    loadResources();
    setObjectName(QStringLiteral("MainWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A 32-bit window whose hole is see-through also where the window's shape is not
    // drawn (Xwayland, compositing window managers); the shape still lets clicks through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Move events arrive also while no button is held down.
    setMouseTracking(true);
    resize(358, 313);
    setMinimumHeight(65);

    host_ = makeHost();
    captureController_ = new CaptureController(*host_, services_, session_, this);
    captureController_->setObjectName(QStringLiteral("captureController"));
    recordingController_ = new RecordingController(*host_, services_, session_, this);
    recordingController_->setObjectName(QStringLiteral("recordingController"));

    createCaptionBar();
    createToolbar();
    createMenu();
    createTimers();
    initialise();
    layOutControls();
    // Comes last because captureButton_ is made in createToolbar(). A request from the controller
    // takes the same way as a user's click, and like one it does nothing while the button is
    // disabled.
    connect(captureController_, &CaptureController::captureRequested, captureButton_, &QToolButton::click);
}

// The exception handler set in initialise() holds a pointer to this window, so it is taken out
// before the window is gone.
MainWindow::~MainWindow()
{
    unregisterHotKeys();
    Application::setExceptionHandler(nullptr);
}

// Runs apart from the constructor. The handlers that use the options, about, size and
// after-capture dialogs test the pointer first, since a button or menu item can be used before
// this has run.
void MainWindow::createDialogs()
{
    aboutDialog_ = new AboutDialog(services_, this);
    optionsDialog_ = new OptionsDialog(services_, settings_, session_, this);
    afterCaptureDialog_ = new AfterCaptureDialog(services_, this);
    sizeDialog_ = new SizeDialog(this);
    // Sent through the button's click, as the menu's item for the folder is, so the ways to open
    // the folder end in one handler.
    connect(afterCaptureDialog_, &AfterCaptureDialog::openFolderRequested, openFolderButton_,
            &QToolButton::click);
    connect(afterCaptureDialog_, &AfterCaptureDialog::fileDeleted, lastCaptureAction_,
            [this] { lastCaptureAction_->setEnabled(false); });
    connect(afterCaptureDialog_, &AfterCaptureDialog::closedWithChoice, this, [this](bool dontShowAgain) {
        // The item shows the same choice in opposite words; its own handler must not run.
        const QSignalBlocker quiet(showAfterCaptureAction_);
        showAfterCaptureAction_->setChecked(!dontShowAgain);
    });
    connect(sizeDialog_, &SizeDialog::sizeChosen, this, &MainWindow::setHoleSize);
}

void MainWindow::createCaptionBar()
{
    captionBar_ = new QWidget(this);
    captionBar_->setObjectName(QStringLiteral("captionBar"));
    // The window's own background is see-through, so the bar has to paint one itself or the
    // desktop would show behind the caption. The toolbar does the same.
    captionBar_->setAutoFillBackground(true);
    // Presses on the bar are handled in eventFilter(), which moves the window. The label ignores
    // the mouse so that a press on the text reaches the bar too.
    captionBar_->installEventFilter(this);

    captionLabel_ = new QLabel(captionBar_);
    captionLabel_->setObjectName(QStringLiteral("captionLabel"));
    captionLabel_->setTextFormat(Qt::PlainText);
    QFont f = captionLabel_->font();
    f.setBold(true);
    captionLabel_->setFont(f);
    captionLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    paintCaptionBar(false);

    closeButton_ = new QToolButton(captionBar_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setAutoRaise(true);
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setToolTip(tr("Cerrar"));
    closeButton_->setAccessibleName(closeButton_->toolTip());
    closeButton_->setIcon(toolbarIcon(Glyph::Close));
    closeButton_->setIconSize(QSize(12, 12));
    connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);
}

// The caption shows whether the window is the active one, as a window manager's would.
void MainWindow::paintCaptionBar(bool active)
{
    // The colours come from the window's palette, which this method does not change, so repeated
    // calls do not build on the colours set before. Both cases read the Active group: the inactive
    // look is made by choosing Dark and Light, not by the palette's inactive colours.
    const QPalette base = palette();
    QPalette pal = captionBar_->palette();
    if (active) {
        pal.setColor(QPalette::Window, base.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::WindowText, base.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        pal.setColor(QPalette::Window, base.color(QPalette::Active, QPalette::Dark));
        pal.setColor(QPalette::WindowText, base.color(QPalette::Active, QPalette::Light));
    }
    captionBar_->setPalette(pal);
    captionLabel_->setPalette(pal);
}

void MainWindow::createToolbar()
{
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setAutoFillBackground(true);

    // Beneath the buttons: a press on the toolbar's empty part drags the window.
    toolbarDragArea_ = new QWidget(toolbar_);
    // The first child made in the toolbar, hence the lowest: the buttons created after it lie
    // above and get their own clicks. Creating it later would cover them.
    toolbarDragArea_->setObjectName(QStringLiteral("toolbarDragArea"));
    toolbarDragArea_->installEventFilter(this);

    captureButton_ = toolbarButton(toolbar_, "captureButton", tr("HotKey = CTRL+F12"));
    captureButton_->setText(tr("Capturar!"));
    // toolbarButton() made the hint the accessible name. This button has a text, so the text
    // becomes the name and the hint with the key goes to the description.
    captureButton_->setAccessibleName(captureButton_->text());
    captureButton_->setAccessibleDescription(captureButton_->toolTip());
    {
        QPalette pal = captureButton_->palette();
        pal.setColor(QPalette::ButtonText, Qt::black);
        captureButton_->setPalette(pal);
    }
    captureButton_->setAutoRaise(false);      // the main action shows a button face at rest
    captureButton_->installEventFilter(this); // its hint is not shown
    openFolderButton_ = toolbarButton(toolbar_, "openFolderButton", tr("Abrir carpeta capturas"));
    openFolderButton_->setIcon(toolbarIcon(Glyph::Folder));
    onTopButton_ = toolbarButton(toolbar_, "onTopButton", tr("Mantener siempre arriba"));
    onTopButton_->setIcon(toolbarIcon(Glyph::OnTop));
    onTopButton_->setCheckable(true);
    createModeButtons();
    menuButton_ = toolbarButton(toolbar_, "menuButton", tr("Más opciones..."));
    menuButton_->setIcon(toolbarIcon(Glyph::Options));
    recordButton_ = toolbarButton(toolbar_, "recordButton", tr("Grabar GIF animado (CTRL+SHIFT+F12)"));
    recordButton_->setIcon(toolbarIcon(Glyph::Record));
    recordButton_->setCheckable(true); // down while recording

    // Left to right: the grip at the toolbar's right end.
    const char* const gripNames[] = {"gripBarLeft", "gripBarMiddle", "gripBarRight"};
    for (std::size_t i = 0; i < gripBars_.size(); ++i)
        gripBars_[i] = gripBar(toolbar_, gripNames[i]);

    connect(captureButton_, &QToolButton::clicked, this, &MainWindow::capture);
    connect(openFolderButton_, &QToolButton::clicked, this, &MainWindow::openCaptureFolder);
    connect(onTopButton_, &QToolButton::clicked, this, &MainWindow::applyStayOnTop);
    connect(menuButton_, &QToolButton::clicked, this, &MainWindow::showMenuAtCursor);
    connect(recordButton_, &QToolButton::clicked, this, [this] {
        // The button shows the recording's state, not its own toggle.
        recordButton_->setChecked(isRecording());
        toggleRecording();
    });
}

// Two signals share the work. toggled, which also comes from setChecked(), records the mode in
// settings_; clicked, which comes from a click alone, changes the window's shape. Code that checks
// a button therefore sets the mode without touching the shape.
void MainWindow::createModeButtons()
{
    fullScreenButton_ = toolbarButton(toolbar_, "fullScreenButton", tr("Capturar la pantalla completa"));
    fullScreenButton_->setIcon(toolbarIcon(Glyph::Screen));
    activeWindowButton_ = toolbarButton(toolbar_, "activeWindowButton", tr("Capturar la ventana activa"));
    activeWindowButton_->setIcon(toolbarIcon(Glyph::Window));
    frameButton_ = toolbarButton(toolbar_, "frameButton", tr("Capturar con el marco transparente"));
    frameButton_->setIcon(toolbarIcon(Glyph::Frame));

    modeGroup_ = new QButtonGroup(this);
    modeGroup_->setObjectName(QStringLiteral("modeGroup"));
    modeGroup_->setExclusive(true);
    const std::pair<QToolButton*, CaptureMode> modes[] = {{fullScreenButton_, CaptureMode::FullScreen},
                                                          {activeWindowButton_, CaptureMode::ActiveWindow},
                                                          {frameButton_, CaptureMode::Frame}};
    for (const auto& [button, mode] : modes) {
        button->setCheckable(true);
        modeGroup_->addButton(button);
        // The mode is copied under a new name, since a structured binding cannot be captured
        // directly by a lambda before C++20.
        connect(button, &QToolButton::toggled, this, [this, m = mode](bool on) {
            // A change in the exclusive group sends toggled twice, off for the old button and on
            // for the new one; without this test the old mode could be written last.
            if (on)
                settings_.mode = m;
        });
    }
    // Made after the connections, so that it also stores Frame in settings_.mode as the starting
    // mode.
    frameButton_->setChecked(true);
    connect(fullScreenButton_, &QToolButton::clicked, this, &MainWindow::fullScreenModeChosen);
    connect(activeWindowButton_, &QToolButton::clicked, this, &MainWindow::applyBandShape);
    connect(frameButton_, &QToolButton::clicked, this, &MainWindow::applyFrameShape);
}

// Appends to the end of the menu, so the order of the calls is the order the user sees.
QAction* MainWindow::addMenuItem(const char* name, const QString& text)
{
    QAction* action = menu_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The popup menu, top to bottom.
void MainWindow::createMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menu"));
    createFormatItems();
    menu_->addSeparator()->setObjectName(QStringLiteral("optionsSeparator"));
    createWindowItems();
    menu_->addSeparator()->setObjectName(QStringLiteral("sizesSeparator"));
    createSizeItems();
    menu_->addSeparator()->setObjectName(QStringLiteral("helpSeparator"));
    createHelpItems();
}

void MainWindow::createFormatItems()
{
    // A disabled item serves as a heading: it shows its text and cannot be chosen.
    addMenuItem("formatHeading", tr("- Formato de archivo a capturar -"))->setEnabled(false);
    formatGroup_ = new QActionGroup(this);
    formatGroup_->setObjectName(QStringLiteral("formatGroup"));
    formatGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    jpgAction_ = addMenuItem("jpgAction", tr("JPG (para fotos)"));
    gifAction_ = addMenuItem("gifAction", tr("GIF (para imágenes)"));
    bmpAction_ = addMenuItem("bmpAction", QStringLiteral("BMP"));
    pngAction_ = addMenuItem("pngAction", QStringLiteral("PNG"));
    clipboardAction_ = addMenuItem("clipboardAction", tr("Copiar al portapapeles"));
    const std::pair<QAction*, OutputFormat> formats[] = {{jpgAction_, OutputFormat::JPG},
                                                         {gifAction_, OutputFormat::GIF},
                                                         {bmpAction_, OutputFormat::BMP},
                                                         {pngAction_, OutputFormat::PNG},
                                                         {clipboardAction_, OutputFormat::Clipboard}};
    for (const auto& [action, format] : formats) {
        action->setCheckable(true);
        formatGroup_->addAction(action);
        connect(action, &QAction::toggled, this, [this, f = format](bool on) {
            // As with the mode buttons, the item being unchecked also sends toggled and must not
            // write its format.
            if (on)
                settings_.format = f;
        });
    }
    // Comes after the connections, so it also makes JPG the value of settings_.format.
    jpgAction_->setChecked(true);
}

void MainWindow::createWindowItems()
{
    optionsAction_ = addMenuItem("optionsAction", tr("Opciones"));
    recordAction_ = addMenuItem("recordAction", tr("Grabar GIF animado"));
    lastCaptureAction_ = addMenuItem("lastCaptureAction", tr("Ultima captura..."));
    lastCaptureAction_->setEnabled(false);
    openFolderAction_ = addMenuItem("openFolderAction", tr("Abrir carpeta capturas"));
    followWindowAction_ = addMenuItem("followWindowAction", tr("Seguir posición con otra ventana"));
    followWindowAction_->setCheckable(true);
    // Not AutoCheck: only its handler sets the mark; a check box item that does not
    // toggle itself on a click.
    onTopAction_ = addMenuItem("onTopAction", tr("Siempre arriba"));
    onTopAction_->setCheckable(true);
    showAfterCaptureAction_ =
        addMenuItem("showAfterCaptureAction", tr("Mostrar opciones despues de capturar"));
    showAfterCaptureAction_->setCheckable(true);
    // Sets the mark without calling showAfterCaptureToggled(): that handler hangs on triggered,
    // which setChecked() does not send.
    showAfterCaptureAction_->setChecked(true);
    soundAction_ = addMenuItem("soundAction", tr("Con sonido"));
    soundAction_->setCheckable(true);
    soundAction_->setChecked(true);
    addMenuItem("hotKeyHeading", tr("- Usar CTRL+F12 para capturar -"))->setEnabled(false);

    connect(optionsAction_, &QAction::triggered, this, &MainWindow::showOptions);
    connect(recordAction_, &QAction::triggered, this, &MainWindow::toggleRecording);
    connect(lastCaptureAction_, &QAction::triggered, this, &MainWindow::showLastCapture);
    // Clicks the toolbar's button instead of calling the handler, so the two follow one path.
    connect(openFolderAction_, &QAction::triggered, openFolderButton_, &QToolButton::click);
    connect(followWindowAction_, &QAction::triggered, this, &MainWindow::toggleFollowWindow);
    // The handler hangs on triggered, not toggled, so the setChecked() inside it does not call it
    // again.
    connect(onTopAction_, &QAction::triggered, this, [this] {
        // The mark is the handler's to set: undo the toggle the menu made.
        onTopAction_->setChecked(!onTopAction_->isChecked());
        toggleStayOnTop();
    });
    connect(showAfterCaptureAction_, &QAction::triggered, this, &MainWindow::showAfterCaptureToggled);
}

void MainWindow::createSizeItems()
{
    addMenuItem("presetSizesHeading", tr("- Tamaños predefinidos -"))->setEnabled(false);
    struct Preset {
        const char* name;
        const char* text;
        int width, height;
    };
    // Every text passes through tr() below, but just the one with words is marked for translation;
    // the plain sizes have no entry and come back as they are.
    static constexpr Preset kPresets[] = {
        {"preset80x60Action", "80 x 60", 80, 60},
        {"preset96x96Action", QT_TRANSLATE_NOOP("MainWindow", "96 x 96 (tamaño avatar de MSN)"), 96, 96},
        {"preset160x120Action", "160 x 120", 160, 120},
        {"preset320x240Action", "320 x 240", 320, 240}};
    // Ties the table to the array of actions: adding a size to one of them alone stops the build
    // instead of letting the loop read past the table.
    static_assert(std::size(kPresets) == std::tuple_size_v<decltype(presetSizeActions_)>);
    for (std::size_t i = 0; i < presetSizeActions_.size(); ++i) {
        const Preset& p = kPresets[i];
        presetSizeActions_[i] = addMenuItem(p.name, tr(p.text));
        // The preset is captured by value, so each action carries its own width and height.
        connect(presetSizeActions_[i], &QAction::triggered, this,
                [this, p] { setPresetSize(p.width, p.height); });
    }
    typeSizeAction_ = addMenuItem("typeSizeAction", tr("Ingresar tamaño manualmente..."));
    connect(typeSizeAction_, &QAction::triggered, this, &MainWindow::showSizeDialog);
}

void MainWindow::createHelpItems()
{
    quickHelpAction_ = addMenuItem("quickHelpAction", tr("Ayuda rápida"));
    quickHelpAction_->setShortcut(QKeySequence(Qt::Key_F1));
    // The shortcut works while this window is the active one. It needs the action to belong to the
    // window itself, not just to the menu.
    quickHelpAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(quickHelpAction_); // F1 works while the menu is closed
    aboutAction_ = addMenuItem("aboutAction", tr("Acerca de..."));
    donateAction_ = addMenuItem("donateAction", tr("Me gusta este programa! Quiero donar"));
    moreProgramsAction_ = addMenuItem("moreProgramsAction", tr("Más programas..."));

    connect(quickHelpAction_, &QAction::triggered, this, &MainWindow::showQuickHelp);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAbout);
    connect(donateAction_, &QAction::triggered, this, &MainWindow::openDonationPage);
    connect(moreProgramsAction_, &QAction::triggered, this, &MainWindow::openMoreProgramsPage);
}

// The follow timer is set up but not started here. The first-run timer starts at once, yet it
// cannot fire before control returns to an event loop, so firstRunHelpDue() does not run in the
// middle of the constructor.
void MainWindow::createTimers()
{
    followTimer_ = new QTimer(this);
    followTimer_->setObjectName(QStringLiteral("followTimer"));
    followTimer_->setInterval(15); // as often as a 1 ms system timer really ticks
    connect(followTimer_, &QTimer::timeout, this, &MainWindow::followTick);

    firstRunHelpTimer_ = new QTimer(this);
    firstRunHelpTimer_->setObjectName(QStringLiteral("firstRunHelpTimer"));
    firstRunHelpTimer_->setInterval(1);
    connect(firstRunHelpTimer_, &QTimer::timeout, this, &MainWindow::firstRunHelpDue);
    firstRunHelpTimer_->start();
}

// Places the controls by hand from the window's present width, so it has to run again when the
// width, the font or the button's text changes. Widths are held at zero or more, since a very
// narrow window would give negative ones.
void MainWindow::layOutControls()
{
    const FrameMargins& m = kMargins;
    const int w = width();
    captionBar_->setGeometry(m.left, m.left, std::max(0, w - 2 * m.left), kCaptionHeight - m.left);
    const int height = captionBar_->height();
    // A square as high as the bar, one pixel away from its right end.
    closeButton_->setGeometry(std::max(0, captionBar_->width() - height - 1), 0, height, height);
    // From x = 4 to two pixels before the close button: the width is the button's x less 6, and 4
    // of those are the left margin.
    captionLabel_->setGeometry(4, 0, std::max(0, closeButton_->x() - 6), height);
    // A large desktop font still fits the caption's fixed height.
    QFont f = font();
    f.setBold(true);
    // Shrinks in half-point steps and stops at 6 points even if the text is still too high. A font
    // given in pixels has a point size of -1, so the loop leaves it as it is.
    while (QFontMetrics(f).height() > height && f.pointSizeF() > 6.0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    captionLabel_->setFont(f);

    const int toolbarWidth = std::max(0, w - m.left - m.right);
    toolbar_->setGeometry(m.left, kCaptionHeight, toolbarWidth, kToolbarHeight);
    toolbarDragArea_->setGeometry(0, 0, std::max(0, toolbarWidth - 1), kToolbarHeight - 1);
    // "Capturar!" fits its button face: its bold text may give up to a point and a half
    // to keep the design's place; with a larger font still the button grows and the
    // buttons after it keep their distance.
    QFont bold = font();
    bold.setBold(true);
    const qreal points = bold.pointSizeF();
    // The 8 extra pixels are the room around the text inside the button face.
    const auto textWidth = [this](const QFont& font) {
        return QFontMetrics(font).horizontalAdvance(captureButton_->text()) + 8;
    };
    // With a 10-point font the text may shrink to 8.5 points; with a 7-point font the floor is 6,
    // not 5.5. The loop ends as soon as the text fits in 65 pixels.
    while (textWidth(bold) > 65 && bold.pointSizeF() > std::max(6.0, points - 1.5))
        bold.setPointSizeF(bold.pointSizeF() - 0.5);
    captureButton_->setFont(bold);
    // If the text still needs 73 pixels, extra is 8: the button becomes 73 wide and ends at 81,
    // and the next one starts at 87, the same gap of 6 as in the design (73 to 79).
    const int extra = std::max(0, textWidth(bold) - 65);
    captureButton_->setGeometry(8, 6, 65 + extra, 25);
    openFolderButton_->setGeometry(79 + extra, 6, 24, 25);
    onTopButton_->setGeometry(103 + extra, 6, 24, 25);
    fullScreenButton_->setGeometry(132 + extra, 6, 24, 25);
    activeWindowButton_->setGeometry(155 + extra, 6, 24, 25);
    frameButton_->setGeometry(178 + extra, 6, 24, 25);
    menuButton_->setGeometry(206 + extra, 6, 24, 25);
    recordButton_->setGeometry(234 + extra, 6, 24, 25);
    // The grip at the right end keeps its distance from the right edge; in a narrow window
    // a bar that would cross a button is left out.
    const int gripLefts[] = {331, 336, 341};
    for (std::size_t i = 0; i < gripBars_.size(); ++i) {
        QFrame* bar = gripBars_[i];
        // The positions are meant for a toolbar 350 wide; at another width the bars shift by the
        // difference, so at 300 the first one stands at 281.
        bar->setGeometry(toolbarWidth - 350 + gripLefts[i], 6, 3, 25);
        bool clear = true;
        // Each bar is tested with one pixel more on both sides. With extra at 0 the record button
        // covers 234 to 257: in a toolbar 275 wide the first bar, at 256, is hidden, while the
        // second, at 261, stays.
        for (QToolButton* b : {captureButton_, openFolderButton_, onTopButton_, fullScreenButton_,
                               activeWindowButton_, frameButton_, menuButton_, recordButton_})
            clear = clear && !bar->geometry().adjusted(-1, 0, 1, 0).intersects(b->geometry());
        bar->setVisible(clear);
    }
}

// True for Registered alone; the other states count as no key. It does not touch the refusal
// flags, so a call of this method brings up no warning by itself.
bool MainWindow::registerHotKey()
{
    return services_.hotKey().registerHotKey(platform::HotKey::defaultId) ==
           platform::HotKeyStatus::Registered;
}

// Runs after the controls are made and ends with the size limits; the captures of this session are
// counted from zero.
void MainWindow::initialise()
{
    Application::setExceptionHandler([this](const QString& message) { unexpectedError(message); });
    registerHotKeys();

    // The style belongs to the whole application, so it is set once per process. A second window
    // would otherwise wrap the proxy in another proxy.
    static bool styleSet = false;
    if (!styleSet) {
        styleSet = true;
        // The base is a fresh copy made from the current style's name: setStyle() deletes the
        // style it replaces, so the proxy must not be built around that one. The proxy owns the
        // copy.
        QApplication::setStyle(new QuickToolTipStyle(QStyleFactory::create(QApplication::style()->name())));
    }

    session_.captures = 0;
    chooseCaptureFolder();
    applySizeLimits();
}

// The signals of a key are connected before it is registered, because a refusal can come later
// through registrationFailed. UniqueConnection keeps a second call of this method from making the
// handlers run twice per press.
void MainWindow::registerHotKeys()
{
    connect(&services_.hotKey(), &platform::HotKey::pressed, this, &MainWindow::captureHotKeyPressed,
            Qt::UniqueConnection);
    connect(&services_.hotKey(), &platform::HotKey::registrationFailed, this, &MainWindow::captureKeyRefused,
            Qt::UniqueConnection);
    connect(&services_.recordHotKey(), &platform::HotKey::pressed, this, &MainWindow::recordHotKeyPressed,
            Qt::UniqueConnection);
    // A session without system-wide keys (not X11) says nothing: the key is not taken.
    // The warning shows over the main window once it is on the screen.
    const platform::HotKeyStatus status = services_.hotKey().registerHotKey(platform::HotKey::defaultId);
    // Just notes the refusal; showStartUpWarnings() shows it. InUse and BindInDesktop share the
    // flag and differ in the text, which captureKeyInDesktop_ selects.
    captureKeyRefused_ =
        status == platform::HotKeyStatus::InUse || status == platform::HotKeyStatus::BindInDesktop;
    captureKeyInDesktop_ = status == platform::HotKeyStatus::BindInDesktop;
    connect(&services_.recordHotKey(), &platform::HotKey::registrationFailed, this,
            &MainWindow::recordKeyRefused, Qt::UniqueConnection);
    const platform::HotKeyStatus recordStatus =
        services_.recordHotKey().registerHotKey(platform::HotKey::recordId);
    recordKeyRefused_ = recordStatus == platform::HotKeyStatus::InUse ||
                        recordStatus == platform::HotKeyStatus::BindInDesktop;
    recordKeyInDesktop_ = recordStatus == platform::HotKeyStatus::BindInDesktop;
}

// "Capturas Fotomarco" in the user's pictures folder, else beside the program.
void MainWindow::chooseCaptureFolder()
{
    QString pictures;
    // A failure of the folder service is treated like a missing pictures folder: the captures go
    // beside the program.
    try {
        pictures = services_.folders().pictures();
    } catch (...) {
        pictures.clear();
    }
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        // Both branches leave session_.folder with a slash at its end. "/home/user/Pictures"
        // becomes "/home/user/Pictures/Capturas Fotomarco/", and a path that already ends in a
        // slash does not get a second one.
        if (!pictures.endsWith(u'/'))
            pictures += u'/';
        session_.folder = pictures + QStringLiteral("Capturas Fotomarco/");
    } else {
        session_.folder = QCoreApplication::applicationDirPath() + QStringLiteral("/capturas/");
    }
    if (!QFileInfo(session_.folder).isDir())
        QDir().mkdir(session_.folder); // one level; a failure shows later as a save error
}

// After the first showing: the hot-key warning over the main window, then the quick help's
// timer if it fired while the preferences were still unread or the warning was up.
void MainWindow::showStartUpWarnings()
{
    // One warning for both keys; a refusal that comes while it is up gets its own after it.
    while ((captureKeyRefused_ || recordKeyRefused_) && !warningOpen_) {
        // The in-desktop flag counts just together with a pending refusal, since it keeps its
        // value after the warning has been shown.
        const bool captureInDesktop = captureKeyRefused_ && captureKeyInDesktop_;
        const bool recordInDesktop = recordKeyRefused_ && recordKeyInDesktop_;
        QString text;
        if (captureInDesktop || recordInDesktop)
            text = desktopShortcutText(captureInDesktop, recordInDesktop);
        else if (captureKeyRefused_ && recordKeyRefused_)
            text = tr("No se pudieron registrar las hot-keys CTRL+F12 y CTRL+SHIFT+F12 porque "
                      "están siendo usadas por otra aplicación.");
        else if (captureKeyRefused_)
            text = tr("No se pudo registrar la hot-key CTRL+F12 porque está siendo usada por otra "
                      "aplicación.");
        else
            text = tr("No se pudo registrar la hot-key CTRL+SHIFT+F12 (grabar GIF animado) porque "
                      "está siendo usada por otra aplicación.");
        // Cleared before the message, not after: while the message is open its event loop may
        // deliver a new refusal, which sets a flag again and sends the loop round once more.
        // Clearing them afterwards would lose it.
        captureKeyRefused_ = false;
        recordKeyRefused_ = false;
        // While this is set, a refusal that comes in is just noted and does not queue another
        // warning.
        warningOpen_ = true;
        // The desktop's advice comes at every start on such desktops: it stands beside the
        // frame, never over the hole.
        services_.messages().show(
            {this, text, tr("Hot-key no activada"), platform::MessageIcon::Warning,
             platform::MessageButtons::Ok,
             captureInDesktop || recordInDesktop ? holeInScreenCoordinates() : QRect()});
        warningOpen_ = false;
    }
    // Asked after the key warnings, so two messages do not stand over each other.
    if (!warningOpen_)
        askScreenPermission();
    if (helpPending_ && preferencesRead_) {
        helpPending_ = false;
        firstRunHelpTimer_->start();
    }
}

void MainWindow::askScreenPermission()
{
    // Asked once per run of the program, and not at all where the screen service does not put a
    // question to the user first.
    if (permissionAsked_ || !services_.screen().asksUserFirst())
        return;
    // Both flags are set before the message opens, because its event loop can lead back into
    // showStartUpWarnings(), which would otherwise ask a second time.
    permissionAsked_ = true;
    warningOpen_ = true;
    const QString title = tr("Permiso para capturar la pantalla");
    services_.messages().show(
        {this,
         tr("En este escritorio Fotomarco necesita su permiso para capturar la pantalla.\n\n"
            "Al pulsar Aceptar, el escritorio le preguntará una sola vez si permite que las "
            "aplicaciones tomen capturas de pantalla. Elija \"Permitir\" para capturar con el "
            "botón \"Capturar!\" y con CTRL+F12."),
         title, platform::MessageIcon::Information, platform::MessageButtons::Ok, holeInScreenCoordinates()});
    // One grab of a pixel puts the desktop's question while the window has the focus
    // (GNOME Shell asks nothing of a program without it); its picture is removed.
    graphics::Bitmap probe;
    try {
        services_.screen().grab(QRect(0, 0, 1, 1), probe);
    } catch (const platform::PlatformError& e) {
        // A refused or failed grab is reported to the user and the program goes on; the next
        // capture finds out for itself whether it is allowed.
        services_.messages().show({this, QString::fromUtf8(e.what()), title, platform::MessageIcon::Warning,
                                   platform::MessageButtons::Ok, holeInScreenCoordinates()});
    }
    warningOpen_ = false;
}

// The hole is kept in window coordinates. Its corner is mapped to the screen and its size is taken
// over unchanged, which gives the rectangle that messages are told to keep clear of.
QRect MainWindow::holeInScreenCoordinates() const
{
    return QRect(mapToGlobal(QPoint(hole_.left, hole_.top)), QSize(hole_.width(), hole_.height()));
}

// The desktop refused the key after start-up (its portal answers late): the same warning.
void MainWindow::captureKeyRefused(platform::HotKeyStatus status)
{
    // Noted whatever the window's state. If it is hidden, its preferences are unread or a warning
    // is open, no timer is set here and the flag waits for showStartUpWarnings().
    captureKeyRefused_ = true;
    captureKeyInDesktop_ = status == platform::HotKeyStatus::BindInDesktop;
    // Shown from the event loop, not inside the signal that reports the refusal. If both keys are
    // refused in the same turn, two calls are queued: the first shows one warning for both and the
    // second finds the flags cleared.
    if (preferencesRead_ && !warningOpen_ && isVisible())
        QTimer::singleShot(0, this, &MainWindow::showStartUpWarnings);
}

// The same steps for the recording key, with its own pair of flags, so one warning can speak of
// both keys.
void MainWindow::recordKeyRefused(platform::HotKeyStatus status)
{
    recordKeyRefused_ = true;
    recordKeyInDesktop_ = status == platform::HotKeyStatus::BindInDesktop;
    if (preferencesRead_ && !warningOpen_ && isVisible())
        QTimer::singleShot(0, this, &MainWindow::showStartUpWarnings);
}

void MainWindow::unregisterHotKeys()
{
    services_.hotKey().unregisterHotKey();
    services_.recordHotKey().unregisterHotKey();
}

// Presses with another id are ignored. What a press does is decided by the controller; the handler
// for the recording key is built the same way.
void MainWindow::captureHotKeyPressed(int id)
{
    if (id == platform::HotKey::defaultId)
        captureController_->hotKeyPressed();
}

void MainWindow::recordHotKeyPressed(int id)
{
    if (id == platform::HotKey::recordId)
        recordingController_->hotKeyPressed();
}

void MainWindow::bringToFront()
{
    // Hidden for a full-screen or active-window grab, it comes back by itself.
    if (captureController_->isCapturing())
        return;
    // show() alone would leave a minimised window minimised, so that case needs showNormal().
    // After it, raise() changes the stacking order and activateWindow() asks for the keyboard
    // focus, which the desktop may refuse.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// Called through the handler set in initialise(). With an answer other than Yes the program
// carries on with its windows as they are.
void MainWindow::unexpectedError(const QString& message)
{
    const auto answer = services_.messages().show(
        this, message + QStringLiteral("\r\n") + tr("Ocurrió un error no esperado! :-( ¿Cerrar el programa?"),
        tr("Error no esperado"), platform::MessageIcon::Error, platform::MessageButtons::YesNo);
    if (answer == platform::MessageAnswer::Yes) {
        // Ends the message loop at once: no close query, so no preferences are written.
        quitting_ = true;
        QCoreApplication::exit(0);
    }
}

void MainWindow::showQuickHelp()
{
    // The line breaks are changed after tr(), so the text looked up has plain ones; a source text
    // with carriage returns would not match its translation.
    services_.messages().show(
        this,
        tr("-Posicionar el recuadro transparente sobre la zona de la pantalla que desees capturar y cliquear "
           "\"Capturar!\".\n\n"
           "-Cambiar el tamaño del recuadro de captura desde los bordes de la ventana.\n\n"
           "-Para capturar la pantalla completa o solo la ventana activa hacer click en el botón "
           "correspondiente en "
           "Fotomarco y capturar con las teclas CTRL + F12.\n\n"
           "- Puedes mover la ventana y cambiarla de tamaño con las teclas de dirección del teclado para más "
           "precisión. (Usar: Flechas + CTRL para mover o solo Flechas para cambiar el tamaño)\n\n"
           "- Puedes usar la opción Copiar al portapapeles para pegar la imagen capturada en otro programa. "
           "(ej: en "
           "Word, Paint, Etc...)")
            .replace(u'\n', QStringLiteral("\r\n")),
        tr("Ayuda rápida"), platform::MessageIcon::Information);
}

// popup() returns at once and the menu stays open; the choice arrives later through the actions'
// triggered signals.
void MainWindow::showMenuAtCursor()
{
    menu_->popup(QCursor::pos());
}

void MainWindow::showOptions()
{
    if (optionsDialog_)
        optionsDialog_->exec();
}

void MainWindow::showAbout()
{
    if (aboutDialog_)
        aboutDialog_->exec();
}

// The size is not offered while recording. Otherwise the dialog passes it on through sizeChosen,
// which createDialogs() connects to setHoleSize().
void MainWindow::showSizeDialog()
{
    if (sizeDialog_ && !isRecording())
        sizeDialog_->exec();
}

// The folder may have been removed since the start, so it is made again before it is opened. mkdir
// creates one level: with the parent gone too, it fails.
void MainWindow::openCaptureFolder()
{
    if (!QFileInfo(session_.folder).isDir())
        QDir().mkdir(session_.folder);
    services_.desktop().openPath(session_.folder);
}

// The path is the one the after-capture dialog holds. The file is looked for at each call, since
// it can be deleted outside the program; then the item is disabled and the message does not come
// again for the same file.
void MainWindow::showLastCapture()
{
    const QString path = afterCaptureDialog_ ? afterCaptureDialog_->path() : QString();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        afterCaptureDialog_->exec();
        return;
    }
    services_.messages().show(this, tr("El archivo no existe o fue borrado"), QStringLiteral("Fotomarco"),
                              platform::MessageIcon::Warning);
    lastCaptureAction_->setEnabled(false);
}

// The menu item says "show" and the dialog says "don't show again", so the value is inverted. The
// way back, from the dialog to the item, is in createDialogs() and blocks the item's signals.
void MainWindow::showAfterCaptureToggled()
{
    if (afterCaptureDialog_)
        afterCaptureDialog_->setDontShowAgain(!showAfterCaptureAction_->isChecked());
}

void MainWindow::openDonationPage()
{
    services_.desktop().openUrl(QUrl(QString::fromUtf8(maker::donationPage)));
}

void MainWindow::openMoreProgramsPage()
{
    services_.desktop().openUrl(QUrl(QString::fromUtf8(maker::programsPage)));
}

// Watches the capture button, the caption bar and the toolbar's empty part. Returning true ends
// the event here, so the watched widget does not see it; what is not handled goes on to QWidget.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == captureButton_ && event->type() == QEvent::ToolTip)
        return true;
    if (watched == toolbarDragArea_ || watched == captionBar_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton)
                return false; // the popup menu
            // Starts for the left button and for the others except the right one. Qt sends the
            // following moves to the widget that got the press, so the drag goes on when the
            // pointer leaves the bar.
            startDrag(mouse, Drag::Moving, {});
            return true;
        }
        case QEvent::MouseMove:
            // Moves without a drag are not consumed; they go on to the widget as usual.
            if (drag_ != Drag::Off) {
                followDrag(static_cast<QMouseEvent*>(event));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The release of whichever button ends the drag. Without a drag under way the release
            // is left to the widget.
            if (drag_ != Drag::Off) {
                drag_ = Drag::Off;
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
