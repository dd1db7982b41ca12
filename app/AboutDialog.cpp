// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDialog.h"

#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
#include "app/MakerInfo.h"
#include "app/ProgramInfo.h"
#include "platform/MessageBox.h"
#include "platform/PlatformServices.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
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

// Resources of a static library need an explicit initialisation call, outside any namespace.
static void loadResources()
{
    // Both users of the ":/icons" paths, programIcon and the AboutDialog constructor, call this
    // first; without it the paths would not resolve and the pictures would come out empty.
    Q_INIT_RESOURCE(icons);
}

QIcon programIcon()
{
    loadResources();
    QIcon icon;
    // Each file is registered with its own size, so QIcon can pick the nearest picture without
    // opening them all: 48 stands for ":/icons/fotomarco-48.png" at 48x48.
    for (int s : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/fotomarco-%1.png").arg(s), QSize(s, s));
    return icon;
}

// Fills the picture pixel by pixel from hiddenEffectColour. Pixel (100, 100) gives 1,000,000 =
// 0x0F4240, so red 0x40, green 0x42 and blue 0x0F, stored as 0xFF40420F. Row 0 and column 0 are
// black, since the product is zero there.
QImage hiddenEffectImage(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 keeps each pixel as a 32-bit 0xFFRRGGBB, the layout of QRgb, which is what
        // makes the cast valid. The row address is asked for each time, so the code does not
        // depend on how long a row is in memory.
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = hiddenEffectColour(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }
    return img;
}

// Only the left button counts. The event still goes on to QLabel, so its usual handling is kept.
void DoubleClickImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

void ClickableLabel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Returning without the base call keeps the event accepted. If it went on to the dialog,
        // Enter would also press the default button and close the box.
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(e);
}

// Qt sends the release to the widget that was pressed, even with the pointer elsewhere by then.
// The rectangle test therefore lets the user cancel a click by dragging off the label before
// letting go.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

namespace {

// The notice of the about box.
const char* const kNotice = QT_TRANSLATE_NOOP("AboutDialog", "Gracias por usar Fotomarco.\n"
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
                                                             "¡Que lo disfrutes!");

// A full-screen, frameless window above everything, showing one picture.
class HiddenEffectWindow : public QWidget {
public:
    // With no parent the window is a top-level one, so its creator must delete it;
    // showHiddenEffect holds it in a unique_ptr. On X11 the bypass hint keeps the window manager
    // from moving it or fitting it around panels.
    explicit HiddenEffectWindow(QImage img)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint),
          img_(std::move(img))
    {
        setObjectName("hiddenEffect");
        // paintEvent covers the whole rectangle, so Qt need not clear the background first. A
        // paintEvent that left gaps would show garbage there.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The picture is stretched to the window's logical rectangle. It was made in device pixels
        // for that same area, so each of its pixels lands on one screen pixel.
        p.drawImage(rect(), img_);
    }

private:
    QImage img_;
};

} // namespace

// Builds the controls at their design places, then lets layOutControls move them to suit the real
// fonts. The children belong to the dialog or to a frame inside it, and Qt deletes them with it;
// positions inside panel_ count from the panel's corner. The services are kept by reference and
// must outlive the dialog.
AboutDialog::AboutDialog(platform::PlatformServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(services)
{
    loadResources();
    setObjectName("AboutDialog");
    setWindowTitle(tr("Acerca de Fotomarco ") + QString::fromUtf8(program::version));
    setFixedSize(314, 215);

    closeButton_ = new QPushButton(QIcon(dialogpictures::okGlyph()), tr("Cerrar ventana"), this);
    closeButton_->setObjectName("closeButton");
    closeButton_->setGeometry(168, 184, 137, 25);
    // Taken from the button's font and used again for developedByLabel_, so the button has to be
    // made first.
    QFont bold = closeButton_->font();
    bold.setBold(true);
    closeButton_->setFont(bold);
    closeButton_->setDefault(true);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);

    panel_ = new QFrame(this);
    panel_->setObjectName("panel");
    panel_->setFrameShape(QFrame::Panel);
    panel_->setFrameShadow(QFrame::Raised);
    // The design margins: the panel ends at x = 8 + 297 = 305 and y = 8 + 169 = 177. The button
    // ends at 305 too and starts 7 below, at 184. layOutControls keeps these gaps.
    panel_->setGeometry(8, 8, 297, 169);

    developedByLabel_ = new QLabel(tr("Desarrollado en Argentina por:"), panel_);
    developedByLabel_->setObjectName("developedByLabel");
    developedByLabel_->setFont(bold);
    developedByLabel_->move(96, 16);
    developedByLabel_->adjustSize();

    makerLabel_ = new QLabel(QString::fromUtf8(maker::name), panel_);
    makerLabel_->setObjectName("makerLabel");
    QFont large = makerLabel_->font();
    // A size in pixels stays the same when the application font grows, unlike that of the other
    // labels, which keep the size they inherit.
    large.setPixelSize(19);
    large.setBold(true);
    makerLabel_->setFont(large);
    QPalette navy = makerLabel_->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    makerLabel_->setPalette(navy);
    makerLabel_->move(112, 32);
    makerLabel_->adjustSize();

    mailLink_ = new ClickableLabel(QString::fromUtf8(maker::email), panel_);
    mailLink_->setObjectName("mailLink");
    QFont underlined = mailLink_->font();
    underlined.setUnderline(true);
    mailLink_->setFont(underlined);
    QPalette blue = mailLink_->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    mailLink_->setPalette(blue);
    mailLink_->setCursor(Qt::PointingHandCursor);
    mailLink_->setToolTip(tr("Enviar un mail..."));
    // A link reached with the tab key, pressed with space or enter.
    mailLink_->setFocusPolicy(Qt::TabFocus);
    mailLink_->setAccessibleName(mailLink_->toolTip());
    mailLink_->setAccessibleDescription(mailLink_->text());
    mailLink_->move(128, 64);
    mailLink_->adjustSize();
    connect(mailLink_, &ClickableLabel::clicked, this, &AboutDialog::writeMail);

    iconFrame_ = new QFrame(panel_);
    iconFrame_->setObjectName("iconFrame");
    iconFrame_->setFrameShape(QFrame::Panel);
    iconFrame_->setFrameShadow(QFrame::Raised);
    // 70 leaves a border of 3 on each side of the 64x64 picture placed at (3, 3).
    iconFrame_->setGeometry(16, 16, 70, 70);

    icon_ = new DoubleClickImage(iconFrame_);
    icon_->setObjectName("icon");
    icon_->setPixmap(QPixmap(":/icons/fotomarco.png"));
    icon_->setGeometry(3, 3, 64, 64);
    connect(icon_, &DoubleClickImage::doubleClicked, this, &AboutDialog::showHiddenEffect);

    notice_ = new QPlainTextEdit(panel_);
    notice_->setObjectName("notice");
    notice_->setReadOnly(true);
    // With the bar always present, layOutControls can reserve its width without asking whether the
    // text overflows.
    notice_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, a line of the text is a line on the screen; the width measured in
    // layOutControls relies on that.
    notice_->setLineWrapMode(QPlainTextEdit::NoWrap);
    notice_->setGeometry(16, 96, 265, 57);
    QPalette background = notice_->palette();
    background.setColor(QPalette::Base, palette().color(QPalette::Window));
    notice_->setPalette(background);
    notice_->setPlainText(tr(kNotice));
    notice_->setAccessibleName(windowTitle());
    icon_->setAccessibleName(QStringLiteral("Fotomarco"));
    closeButton_->setToolTip(closeButton_->text());
    // Tab order follows creation by default, which would put the close button, made first, ahead
    // of the link and the notice.
    setTabOrder(mailLink_, notice_);
    setTabOrder(notice_, closeButton_);
    // Must come last: it measures the texts and fonts set above.
    layOutControls();
}

// Measures a line by laying out a short sample as the text field would, and rounds up so that a
// fraction of a pixel is never cut: 14.3 becomes 15.
static int lineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("Ag"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The line gets its height only once its width is set. 1000 is far more than two letters need,
    // so the sample stays on one line.
    line.setLineWidth(1000);
    layout.endLayout();
    return qCeil(line.height());
}

// The design places are the least: with a larger font the texts push what follows them
// down or the panel's edge out, the notice shows whole lines and no line runs under its
// edge, and the window grows around it all.
void AboutDialog::layOutControls()
{
    for (QLabel* l : {developedByLabel_, makerLabel_, static_cast<QLabel*>(mailLink_)})
        l->adjustSize();
    // QRect::bottom() is the last row inside, so + 1 gives the first row below. If the label above
    // starts at 16 and is 20 high, its bottom is 35 and this one moves from 32 to 36.
    makerLabel_->move(112, std::max(32, developedByLabel_->geometry().bottom() + 1));
    mailLink_->move(128, std::max(64, makerLabel_->geometry().bottom() + 1 + 4));

    // Whole lines: the frame, the document's margins and a number of line heights, each
    // line as tall as the text layout makes it (leading left out).
    const QFontMetrics fm(notice_->font());
    // (A line that starts inside the bottom margin is drawn there, cut: the margin counts
    // at the top only.)
    const int frameAndMargins = 2 * notice_->frameWidth() + 2 * qRound(notice_->document()->documentMargin());
    const int up = 2 * notice_->frameWidth() + qRound(notice_->document()->documentMargin());
    const int heightValue = lineHeight(notice_->font());
    const int lines = std::max(3, (57 - up + heightValue - 1) / heightValue);
    int widest = 0;
    // Measures the text shown, not kNotice, since a translation may have longer lines.
    for (const QString& line : notice_->toPlainText().split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int bar = notice_->verticalScrollBar()->sizeHint().width();
    // A horizontal bar would cover the last line; the width set below has room for the widest line
    // instead.
    notice_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notice_->setGeometry(
        16, std::max({96, mailLink_->geometry().bottom() + 1 + 8, iconFrame_->geometry().bottom() + 1 + 10}),
        std::max(265, widest + frameAndMargins + bar + 4), up + lines * heightValue);

    // Both edges are in the panel's coordinates. At the design size the notice ends at 16 + 265 =
    // 281 and 96 + 57 = 153, and the 16 of margin gives back 297 and 169.
    int right = notice_->geometry().right() + 1;
    for (QLabel* l : {developedByLabel_, makerLabel_, static_cast<QLabel*>(mailLink_)})
        right = std::max(right, l->geometry().right() + 1);
    panel_->setGeometry(8, 8, std::max(297, right + 16),
                        std::max(169, notice_->geometry().bottom() + 1 + 16));

    const QSize buttonSize(std::max(137, closeButton_->sizeHint().width()),
                           std::max(25, closeButton_->sizeHint().height()));
    // Right-aligned with the panel: at the design size x = 305 - 137 = 168. A wider button grows
    // to the left.
    closeButton_->setGeometry(QRect(QPoint(panel_->geometry().right() + 1 - buttonSize.width(),
                                           std::max(184, panel_->geometry().bottom() + 1 + 7)),
                                    buttonSize));
    // Comes last, since it follows from the final panel and button: 305 + 9 = 314 and 209 + 6 =
    // 215.
    setFixedSize(std::max(314, panel_->geometry().right() + 1 + 9),
                 std::max(215, closeButton_->geometry().bottom() + 1 + 6));
}

void AboutDialog::showEvent(QShowEvent* event)
{
    // Centred on the main window at every showing.
    dialogs::centreOverOwner(this);
    QDialog::showEvent(event);
}

void AboutDialog::writeMail()
{
    const QString address = QString::fromUtf8(maker::email);
    services_.desktop().openUrl(QUrl("mailto:" + address + "?subject=Fotomarco"));
}

// Blocks its caller while the picture is up, then while the message is shown. Without a primary
// screen the picture is skipped and only the message appears.
void AboutDialog::showHiddenEffect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect g = screen->geometry();
        const qreal dpr = screen->devicePixelRatio();
        // Screen geometry is in logical units, the picture in device pixels: 1920x1080 at a ratio
        // of 1.5 needs 2880x1620.
        QImage img = hiddenEffectImage(qRound(g.width() * dpr), qRound(g.height() * dpr));
        img.setDevicePixelRatio(dpr);
        auto window = std::make_unique<HiddenEffectWindow>(std::move(img));
        window->setGeometry(g);
        window->show();
        window->raise();
        // Painted over everything for a moment, taking no input; then it closes and the
        // desktop repaints beneath.
        QEventLoop wait;
        QTimer::singleShot(effectDurationMs, &wait, &QEventLoop::quit);
        // Painting and the timer still run in this nested loop. Input is held back until it ends,
        // so a second double click cannot start the effect inside itself.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        window->close();
    }
    // Shown after the window's block has ended and the window is destroyed; otherwise the picture,
    // which stays on top, could cover it.
    services_.messages().show(this, tr("¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!"),
                              "Easter Egg", platform::MessageIcon::Warning);
}
