// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {
class PlatformServices;
}

struct CaptureSettings;
struct CaptureSession;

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

// Modal folder choice. folder is the chosen folder's file-system path after a confirmed
// choice, empty when the chosen item has none.
class FolderChooser : public QObject {
    Q_OBJECT
public:
    explicit FolderChooser(QObject* parent = nullptr);

    // True when the user confirmed a folder, false on cancel.
    bool execute(QWidget* owner, const QString& startFolder);

    QString folder;

protected:
    // Shows the dialog; the chosen item, or nothing on cancel.
    virtual std::optional<QUrl> choose(QWidget* owner, const QString& startFolder);
};

// The options dialog: GIF palette, JPG quality, name pattern and capture folder. Its
// controls are the settings; a change counts at once.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The palette, quality, pattern and rate controls show and edit the settings; the
    // folder field shows the session's folder, and a chosen folder goes into it.
    OptionsDialog(platform::PlatformServices& services, CaptureSettings& settings, CaptureSession& session,
                  QWidget* parent = nullptr);

    // Where the chosen capture folder is kept between runs.
    QString iniPath() const;
    // "..." beside the folder: the folder dialog, then the folder in force and kept.
    void chooseFolder();
    // The folder dialog "..." opens (tests answer it themselves); the dialog takes it.
    void setFolderChooser(FolderChooser* chooser);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createHeader();
    void createPaletteAndQuality();
    void createPatternAndFolder();
    void createPresetMenu();
    void connectSettings();
    void nameControls();
    void loadStoredValues();
    void showPreview();
    void showFolder(const QString& folder);
    void storeFramesPerSecond();

    platform::PlatformServices& services_;
    CaptureSettings& settings_;
    CaptureSession& session_;
    bool placed_ = false;

    QFrame* panel_;
    QLabel* paletteLabel_;
    QComboBox* paletteCombo_; // 0 Optimizada, 1 256 colores, 2 4 grises, 3 Monocromo, 4 Alta calidad
    QLabel* qualityLabel_;
    QLabel* moreCompressionLabel_;
    QSlider* qualitySlider_; // JPG quality 1..100
    QLabel* moreQualityLabel_;
    QLabel* patternLabel_;
    QLineEdit* patternEdit_; // file-name pattern
    QToolButton* previewButton_;
    QLabel* framesPerSecondLabel_;
    QSpinBox* framesPerSecondSpin_; // animated GIF recording, 5..30 frames per second
    QLabel* folderLabel_;
    QLineEdit* folderEdit_; // shows the folder; the one in force is the session's
    QToolButton* browseButton_;
    QPushButton* okButton_;
    FolderChooser* folderChooser_;
    QMenu* presetMenu_; // the pattern field's right-click menu
};
