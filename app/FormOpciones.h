// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {
class PlatformServices;
}

struct AjustesCaptura;

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TShape;

// Modal folder choice. Folder is the chosen folder's file-system path after a confirmed
// choice, empty when the chosen item has none.
class TFolderDialog : public QObject {
    Q_OBJECT
public:
    explicit TFolderDialog(QObject* parent = nullptr);

    // True when the user confirmed a folder, false on cancel.
    bool Execute(QWidget* owner, const QString& startFolder);

    QString Folder;

protected:
    // Shows the dialog; the chosen item, or nothing on cancel.
    virtual std::optional<QUrl> choose(QWidget* owner, const QString& startFolder);
};

// The options dialog: GIF palette, JPG quality, name pattern and capture folder. Its
// controls are the settings; a change counts at once.
class TFrmOpciones : public QDialog {
    Q_OBJECT
public:
    // The dialog's palette, quality and pattern controls show and edit ajustes.
    TFrmOpciones(platform::PlatformServices& services, AjustesCaptura& ajustes, QWidget* parent = nullptr);

    TShape* Shape1;
    QLabel* Label8;
    QLabel* Label7;
    QLabel* Image1;
    QFrame* Panel1;
    QLabel* Label1;
    QComboBox* ComboPaleta; // 0 Optimizada, 1 256 colores, 2 4 grises, 3 Monocromo, 4 Alta calidad
    QLabel* Label3;
    QLabel* Label5;
    QSlider* CompresionJPG; // JPG quality 1..100
    QLabel* Label4;
    QLabel* Label2;
    QLineEdit* EditNombres; // file-name pattern
    QToolButton* SpeedButton1;
    QLabel* LabelImagenes;
    QSpinBox* ImagenesPorSegundo; // animated GIF recording, 5..30 frames per second
    QLabel* Label6;
    QLineEdit* carpetaCapturas; // shows the folder; the one in force is the global
    QToolButton* SpeedButton2;
    QPushButton* BitBtn1;
    TFolderDialog* FolderDialog;

    QMenu* PopupMenu1;
    QAction* Formatospredefinidos1;
    QAction* m1;
    QAction* m2;
    QAction* dman1;
    QAction* m4;
    QAction* m5;

    // Where the chosen capture folder is kept between runs.
    QString iniPath() const;

public slots:
    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void m1Click();
    void m2Click();
    void dman1Click();
    void m4Click();
    void m5Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void mostrarCarpeta(const QString& folder);
    void guardarImagenesPorSegundo();

    platform::PlatformServices& services_;
    AjustesCaptura& ajustes_;
    bool placed_ = false;
};

extern TFrmOpciones* FrmOpciones;
