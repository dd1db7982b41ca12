// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AfterCaptureDialog.h"

#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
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
#include <utility>

using namespace dialogs;

namespace {

// Makes one of the picture-only buttons, owned by its parent. The hint serves as both tool tip and
// accessible name, because the button itself shows no text.
QToolButton* makeButton(QWidget* parent, const char* name, const QPixmap& picture, const QString& hint, int x,
                        int y)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(picture));
    // Uses the picture's own size, so that one like the 17x15 folder is not scaled to the style's
    // default.
    button->setIconSize(picture.size());
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with the tab key (space presses it); a mouse click leaves the focus alone.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(hint);
    button->setToolTip(hint);
    button->setGeometry(x, y, 23, 22);
    return button;
}

} // namespace

// Builds everything once at fixed places; later showings change only the path and the check box.
// CustomizeWindowHint turns off the default title bar buttons, leaving the title alone. The
// services are held by reference and must outlive the dialog.
AfterCaptureDialog::AfterCaptureDialog(platform::PlatformServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), services_(services)
{
    setObjectName(QStringLiteral("AfterCaptureDialog"));
    setWindowTitle(QStringLiteral("Fotomarco"));
    setFixedSize(308, 270);
    QFont font = QApplication::font();
    // Set before the children are made, which inherit it. The places below are fixed numbers, so a
    // larger font could run texts into each other.
    font.setPointSize(8);
    setFont(font);

    makeHeader(this, 308, tr("Captura guardada en:"), 18, dialogpictures::information32());

    // The label's text is also the dialog's only copy of the path: setPath writes it, and path()
    // and the file actions read it back. Shortening the text here would break those actions.
    pathLabel_ = new PathLabel(QStringLiteral("pathLabel"), this);
    pathLabel_->setObjectName(QStringLiteral("pathLabel"));
    pathLabel_->setGeometry(24, 64, 273, 41);

    openFileButton_ =
        makeButton(this, "openFileButton", dialogpictures::screen16(), tr("Abrir archivo"), 24, 104);
    openFileLabel_ =
        makeLabel(this, "openFileLabel", tr("Abrir el archivo con el programa asociado"), 56, 108);
    openFolderButton_ = makeButton(this, "openFolderButton", dialogpictures::folder17x15(),
                                   tr("Abrir carpeta y localizar archivo"), 24, 130);
    openFolderLabel_ = makeLabel(this, "openFolderLabel", tr("Abrir la carpeta de capturas"), 56, 134);
    mailButton_ =
        makeButton(this, "mailButton", dialogpictures::envelope16(), tr("Enviar por email"), 24, 156);
    mailLabel_ = makeLabel(this, "mailLabel", tr("Enviar por email como dato adjunto"), 56, 161);
    mailLabel_->setToolTip(tr("(utilizando la cuenta predeterminada del programa de correo)"));
    deleteButton_ = makeButton(this, "deleteButton", dialogpictures::redCross16(), tr("Eliminar"), 24, 182);
    deleteLabel_ = makeLabel(this, "deleteLabel", tr("Eliminar archivo del disco"), 56, 188);

    for (QLabel* label : {openFileLabel_, openFolderLabel_, mailLabel_, deleteLabel_}) {
        label->setCursor(Qt::PointingHandCursor);
        // QLabel has no click signal, so eventFilter watches these four labels and passes their
        // clicks to the buttons.
        label->installEventFilter(this);
    }

    separator_ = new SunkenLine(this);
    separator_->setObjectName(QStringLiteral("separator"));
    separator_->setGeometry(16, 215, 273, 4);

    dontShowAgainCheck_ = new QCheckBox(tr("No volver a mostrar este mensaje"), this);
    dontShowAgainCheck_->setObjectName(QStringLiteral("dontShowAgainCheck"));
    dontShowAgainCheck_->move(14, 238);
    fitToWidth(dontShowAgainCheck_, 198); // ends before "Cerrar"

    closeButton_ = new QPushButton(QIcon(dialogpictures::okGlyph()), tr("Cerrar"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setGeometry(216, 232, 75, 25);
    closeButton_->setDefault(true);
    closeButton_->setAutoDefault(true);

    connect(openFileButton_, &QToolButton::clicked, this, &AfterCaptureDialog::openFile);
    connect(openFolderButton_, &QToolButton::clicked, this, &AfterCaptureDialog::openFolder);
    connect(mailButton_, &QToolButton::clicked, this, &AfterCaptureDialog::mailFile);
    connect(deleteButton_, &QToolButton::clicked, this, &AfterCaptureDialog::deleteFile);
    connect(closeButton_, &QPushButton::clicked, this, &AfterCaptureDialog::closeDialog);
    // Ties each button to its text for screen readers: the label describes the button, and the
    // button is the label's buddy. A new action needs a pair here, an entry in the filter loop
    // above and a branch in eventFilter.
    for (auto [button, label] :
         {std::pair{openFileButton_, openFileLabel_}, std::pair{openFolderButton_, openFolderLabel_},
          std::pair{mailButton_, mailLabel_}, std::pair{deleteButton_, deleteLabel_}}) {
        button->setAccessibleDescription(label->text());
        label->setBuddy(button);
    }
    dontShowAgainCheck_->setToolTip(dontShowAgainCheck_->text());
    closeButton_->setToolTip(closeButton_->text());
    // The tab key goes down the dialog as it is laid out.
    setTabOrder(openFileButton_, openFolderButton_);
    setTabOrder(openFolderButton_, mailButton_);
    setTabOrder(mailButton_, deleteButton_);
    setTabOrder(deleteButton_, dontShowAgainCheck_);
    setTabOrder(dontShowAgainCheck_, closeButton_);
    // Puts the keyboard on "Cerrar", so that space or enter at the first showing closes the dialog
    // rather than running a file action.
    closeButton_->setFocus();
}

// Turns a left-button release inside a label into a click on its button, so label and button end
// in the same slot. A release outside the label, after dragging off it, does nothing special and
// goes to the base class like other events.
bool AfterCaptureDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            // Each label clicks the button beside it.
            if (label == openFileLabel_)
                openFileButton_->click();
            else if (label == openFolderLabel_)
                openFolderButton_->click();
            else if (label == mailLabel_)
                mailButton_->click();
            else if (label == deleteLabel_)
                deleteButton_->click();
            // The release has been dealt with, so the label does not see it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AfterCaptureDialog::showEvent(QShowEvent* event)
{
    // The first showing is centred over the main window; later ones open where it was left.
    if (!placed_) {
        placed_ = true;
        centreOverOwner(this);
    }
    QDialog::showEvent(event);
}

// Leaves the dialog open, unlike the other three actions, so the user can still mail or delete the
// file after looking at it.
void AfterCaptureDialog::openFile()
{
    services_.desktop().openPath(pathLabel_->text());
}

void AfterCaptureDialog::openFolder()
{
    // The main window's button creates the folder when missing and opens the folder in force.
    emit openFolderRequested();
    // Hides the dialog without sending closedWithChoice; only closeDialog sends the check box's
    // state.
    accept();
}

void AfterCaptureDialog::mailFile()
{
    const QString path = pathLabel_->text();
    // The subject carries the file name alone: for "/tmp/a.png" it ends in "a.png". The attachment
    // needs the full path.
    sendByMail(tr("Enviando por correo electrónico ") + QFileInfo(path).fileName(), path);
    accept();
}

// Answering No returns with the file and the dialog as they were. QFile::remove does not go
// through the trash, which is why the question comes first.
void AfterCaptureDialog::deleteFile()
{
    const auto answer =
        services_.messages().show(this, tr("¿Eliminar permanentemente el archivo?"), tr("Confirmar eliminar"),
                                  platform::MessageIcon::Question, platform::MessageButtons::YesNo);
    if (answer == platform::MessageAnswer::No)
        return;
    QFile::remove(pathLabel_->text());
    // Sent after the removal call and while path() still holds the name, so a listener can tell
    // which file was meant.
    emit fileDeleted();
    accept();
}

// The one place that reports the check box. "Cerrar" and reject() both come here.
void AfterCaptureDialog::closeDialog()
{
    emit closedWithChoice(dontShowAgainCheck_->isChecked());
    accept();
}

// QDialog calls this for Escape and for a close request. The base version is not called, so the
// dialog's result is Accepted even then.
void AfterCaptureDialog::reject()
{
    closeDialog();
}

// Does not look at pathLabel_: it attaches the path it is given, so a caller may send a file other
// than the one shown.
unsigned int AfterCaptureDialog::sendByMail(const QString& subject, const QString& attachmentPath)
{
    return services_.desktop().sendMail(subject, attachmentPath);
}

QString AfterCaptureDialog::path() const
{
    return pathLabel_->text();
}

// Call it before showing the dialog for a new capture; otherwise the actions work on the previous
// file.
void AfterCaptureDialog::setPath(const QString& path)
{
    pathLabel_->setText(path);
}

bool AfterCaptureDialog::dontShowAgain() const
{
    return dontShowAgainCheck_->isChecked();
}

// Changes only the box; closedWithChoice waits until the dialog is closed.
void AfterCaptureDialog::setDontShowAgain(bool dontShow)
{
    dontShowAgainCheck_->setChecked(dontShow);
}
