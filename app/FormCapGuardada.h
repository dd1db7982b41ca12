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
class TBevel;
class TShape;

// The dialog shown after a capture was saved to a file: where it went, and open, open the
// folder, send by e-mail or delete. Created once at start-up, hidden between showings.
class TFrmCapGuar : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCapGuar(platform::PlatformServices& services, QWidget* parent = nullptr);

    TShape* Shape1;
    QLabel* Label6;
    QLabel* Label1;
    QLabel* Image1;
    QLabel* LabelPath; // full path of the file the actions work on
    QToolButton* btnAbrir;
    QLabel* Label2;
    QToolButton* btnAbrirCarpeta;
    QLabel* Label3;
    QToolButton* btnEnviar;
    QLabel* Label4;
    QToolButton* btnEliminar;
    QLabel* Label5;
    TBevel* Bevel1;
    QCheckBox* CheckNoMostrarMsgGuardada;
    QPushButton* BitBtn1;

    // Opens the mail program's new-message window with the subject and the file attached.
    // 0 when the mail program was started, 1 when none is available (nothing is shown then).
    unsigned int enviarPorCorreo(const QString& subject, const QString& attachmentPath);

public slots:
    void btnAbrirClick();
    void btnAbrirCarpetaClick();
    void btnEnviarClick();
    void btnEliminarClick();
    void Label2Click();
    void Label3Click();
    void Label4Click();
    void Label5Click();
    void BitBtn1Click();

    // Without a close box, Escape and the window manager's close do what "Cerrar" does.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    platform::PlatformServices& services_;
    bool placed_ = false;
};

extern TFrmCapGuar* FrmCapGuar;
