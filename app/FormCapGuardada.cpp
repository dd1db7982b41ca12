// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FormCapGuardada.h"

#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
#include "app/Unit1.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/PlatformServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <memory>

// Builds the small dialog that names the file just saved and carries out actions on it. The path
// is kept nowhere but in the text of LabelPath, so it has to be set there before the dialog is
// shown; opening, mailing and deleting read it back. A click on a caption is caught by the event
// filter and passed to the button beside it, whose clicked signal reaches the slot that does the
// work. Opening the file leaves the dialog up, while the other actions end in accept() unless a
// deletion is answered with No.
TFrmCapGuar* FrmCapGuar = nullptr;

using namespace dialogos;

namespace {

// Makes one of the flat picture buttons, always 23 x 22 pixels. It refuses the keyboard focus, so
// using it does not take the focus away from another control. The parent owns the button.
QToolButton* makeButton(QWidget* parent, const char* name, const QPixmap& picture, const QString& hint, int x,
                        int y)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(hint); // hints are off; the text still names the button
    button->setGeometry(x, y, 23, 22);
    return button;
}

} // namespace

// Lays out the controls at fixed pixel places. Only a reference to the services is kept, so they
// have to outlive the dialog.
TFrmCapGuar::TFrmCapGuar(platform::PlatformServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), services_(services)
{
    setObjectName(QStringLiteral("FrmCapGuar"));
    setWindowTitle(QStringLiteral("Fotomarco"));
    setFixedSize(308, 270);
    QFont font = QApplication::font();
    font.setPointSize(8);
    setFont(font);

    Shape1 = new TShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 308, 48);

    const QString titulo = QStringLiteral("Captura guardada en:");
    // The light copy lies two pixels right of and below the dark one and serves as its shadow.
    // Siblings created later are drawn on top, so swapping these two lines would put the shadow
    // over the title.
    Label6 = makeTitle(this, "Label6", titulo, 18, 17, QColor(0xC0, 0xC0, 0xC0));
    Label1 = makeTitle(this, "Label1", titulo, 16, 15, QColor(0x41, 0x41, 0x41));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(dialogpictures::information32());
    Image1->setGeometry(256, 8, 32, 32);

    LabelPath = new TPathLabel(QStringLiteral("LabelPath"), this);
    LabelPath->setObjectName(QStringLiteral("LabelPath"));
    LabelPath->setGeometry(24, 64, 273, 41);

    btnAbrir =
        makeButton(this, "btnAbrir", dialogpictures::screen16(), QStringLiteral("Abrir archivo"), 24, 104);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Abrir el archivo con el programa asociado"), 56, 108);
    btnAbrirCarpeta = makeButton(this, "btnAbrirCarpeta", dialogpictures::folder17x15(),
                                 QStringLiteral("Abrir carpeta y localizar archivo"), 24, 130);
    Label3 = makeLabel(this, "Label3", QStringLiteral("Abrir la carpeta de capturas"), 56, 134);
    btnEnviar = makeButton(this, "btnEnviar", dialogpictures::envelope16(),
                           QStringLiteral("Enviar por email"), 24, 156);
    Label4 = makeLabel(this, "Label4", QStringLiteral("Enviar por email como dato adjunto"), 56, 161);
    Label4->setToolTip(QStringLiteral("(utilizando la cuenta predeterminada del programa de correo)"));
    btnEliminar =
        makeButton(this, "btnEliminar", dialogpictures::redCross16(), QStringLiteral("Eliminar"), 24, 182);
    Label5 = makeLabel(this, "Label5", QStringLiteral("Eliminar archivo del disco"), 56, 188);

    // A plain label has no click signal, so the dialog watches these four through eventFilter(). A
    // caption missing from this list would not react to the mouse.
    for (QLabel* label : {Label2, Label3, Label4, Label5}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }

    Bevel1 = new TBevel(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(16, 215, 273, 4);

    CheckNoMostrarMsgGuardada = new QCheckBox(QStringLiteral("No volver a mostrar este mensaje"), this);
    CheckNoMostrarMsgGuardada->setObjectName(QStringLiteral("CheckNoMostrarMsgGuardada"));
    CheckNoMostrarMsgGuardada->move(14, 238);
    // Starting at 14 and 198 wide, the box ends at 212, four pixels before the button at 216.
    fitToWidth(CheckNoMostrarMsgGuardada, 198); // ends before "Cerrar"

    BitBtn1 = new QPushButton(QIcon(dialogpictures::okGlyph()), QStringLiteral("Cerrar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(216, 232, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);

    connect(btnAbrir, &QToolButton::clicked, this, &TFrmCapGuar::btnAbrirClick);
    connect(btnAbrirCarpeta, &QToolButton::clicked, this, &TFrmCapGuar::btnAbrirCarpetaClick);
    connect(btnEnviar, &QToolButton::clicked, this, &TFrmCapGuar::btnEnviarClick);
    connect(btnEliminar, &QToolButton::clicked, this, &TFrmCapGuar::btnEliminarClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmCapGuar::BitBtn1Click);
    BitBtn1->setFocus();
}

// Turns the release of the left button over a caption into a click. The position is checked
// against the label's own rectangle, so a press that is dragged off the caption and released
// elsewhere does nothing.
bool TFrmCapGuar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == Label2)
                Label2Click();
            else if (label == Label3)
                Label3Click();
            else if (label == Label4)
                Label4Click();
            else if (label == Label5)
                Label5Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmCapGuar::showEvent(QShowEvent* event)
{
    // The first showing is centred over the main window; later ones open where it was left.
    if (!placed_) {
        placed_ = true;
        // The move comes before the base class runs, because QDialog picks a position itself for a
        // dialog that has not been moved yet.
        centreOverOwner(this);
    }
    QDialog::showEvent(event);
}

void TFrmCapGuar::btnAbrirClick()
{
    services_.desktop().openPath(LabelPath->text());
}

void TFrmCapGuar::btnAbrirCarpetaClick()
{
    // The main window's button creates the folder when missing and opens the folder in force.
    if (FrmMain)
        FrmMain->btn_abrirCarp->click();
    accept();
}

// The subject carries the bare file name and the attachment the full path: for "/home/u/a.png" the
// subject ends in "a.png".
void TFrmCapGuar::btnEnviarClick()
{
    const QString path = LabelPath->text();
    enviarPorCorreo(QStringLiteral("Enviando por correo electrónico ") + QFileInfo(path).fileName(), path);
    accept();
}

void TFrmCapGuar::btnEliminarClick()
{
    const auto answer = services_.messages().show(
        this, QStringLiteral("¿Eliminar permanentemente el archivo?"), QStringLiteral("Confirmar eliminar"),
        platform::MessageIcon::Question, platform::MessageButtons::YesNo);
    // No leaves the file, the main window and this dialog as they were.
    if (answer == platform::MessageAnswer::No)
        return;
    QFile::remove(LabelPath->text());
    if (FrmMain)
        FrmMain->Ultimacaptura1->setEnabled(false);
    accept();
}

void TFrmCapGuar::Label2Click()
{
    // Going through click() instead of calling the slot keeps caption and button alike: a disabled
    // button ignores click(), so its caption does nothing either.
    btnAbrir->click();
}
void TFrmCapGuar::Label3Click()
{
    btnAbrirCarpeta->click();
}
void TFrmCapGuar::Label4Click()
{
    btnEnviar->click();
}
void TFrmCapGuar::Label5Click()
{
    btnEliminar->click();
}

// Hands the choice to the main window's menu item and closes. A ticked box unchecks the item, an
// empty one checks it.
void TFrmCapGuar::BitBtn1Click()
{
    if (FrmMain) {
        // The item shows the same choice in opposite words; its own handler must not run.
        const QSignalBlocker quiet(FrmMain->MostrarGuardarMsg);
        FrmMain->MostrarGuardarMsg->setChecked(!CheckNoMostrarMsgGuardada->isChecked());
    }
    accept();
}

// BitBtn1Click() ends in accept(), so the dialog finishes as accepted on this path too. It must
// not call reject() itself, or the two would call each other without end.
void TFrmCapGuar::reject()
{
    BitBtn1Click();
}

unsigned int TFrmCapGuar::enviarPorCorreo(const QString& subject, const QString& attachmentPath)
{
    return services_.desktop().sendMail(subject, attachmentPath);
}
