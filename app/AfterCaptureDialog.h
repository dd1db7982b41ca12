// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

namespace platform {
class PlatformServices;
}

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class SunkenLine;

// The dialog shown after a capture was saved to a file: where it went, and open, open the
// folder, send by e-mail or delete. Created once at start-up, hidden between showings.
class AfterCaptureDialog : public QDialog {
    Q_OBJECT
public:
    explicit AfterCaptureDialog(platform::PlatformServices& services, QWidget* parent = nullptr);

    // The file the actions work on.
    QString path() const;
    void setPath(const QString& path);
    // "No volver a mostrar este mensaje".
    bool dontShowAgain() const;
    void setDontShowAgain(bool dontShow);

    // Opens the mail program's new-message window with the subject and the file attached.
    // 0 when the mail program was started, 1 when none is available (nothing is shown then).
    unsigned int sendByMail(const QString& subject, const QString& attachmentPath);

    // Without a close box, Escape and the window manager's close do what "Cerrar" does.
    void reject() override;

signals:
    // "Abrir la carpeta de capturas": the main window opens the folder in force.
    void openFolderRequested();
    void fileDeleted();
    // "Cerrar" with the check box's state.
    void closedWithChoice(bool dontShowAgain);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openFile();
    void openFolder();
    void mailFile();
    void deleteFile();
    void closeDialog();

    platform::PlatformServices& services_;
    bool placed_ = false;

    QLabel* pathLabel_; // full path of the file the actions work on
    QToolButton* openFileButton_;
    QLabel* openFileLabel_;
    QToolButton* openFolderButton_;
    QLabel* openFolderLabel_;
    QToolButton* mailButton_;
    QLabel* mailLabel_;
    QToolButton* deleteButton_;
    QLabel* deleteLabel_;
    SunkenLine* separator_;
    QCheckBox* dontShowAgainCheck_;
    QPushButton* closeButton_;
};
