// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace platform {
class PlatformServices;
}

class QFrame;
class QPlainTextEdit;
class QPushButton;

// The program's picture at every size the icon theme uses; the main window's icon.
// The 64x64 picture alone is also the resource ":/icons/fotomarco.png".
QIcon programIcon();

// The hidden effect's colour of pixel (x, y): x*x*y in wrapping 32-bit arithmetic read as a
// colour reference (red in the lowest byte, then green, then blue; the top byte unused).
inline std::uint32_t hiddenEffectColour(std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t c = x * x * y;
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b; // as a QRgb
}

// The whole picture of the hidden effect, width x height, Format_RGB32.
QImage hiddenEffectImage(int width, int height);

// A picture that reports double clicks.
class DoubleClickImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// A label that reports clicks (the mail link).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The about box.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(platform::PlatformServices& services, QWidget* parent = nullptr);

    // How long the hidden effect's picture stays on the screen.
    int effectDurationMs = 1500;

    // The mail link: a new message to the maker.
    void writeMail();
    // A double click on the picture: the hidden effect over the whole screen.
    void showHiddenEffect();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layOutControls();

    platform::PlatformServices& services_;
    QPushButton* closeButton_;
    QFrame* panel_;
    QLabel* developedByLabel_;
    QLabel* makerLabel_;
    ClickableLabel* mailLink_;
    QFrame* iconFrame_;
    DoubleClickImage* icon_;
    QPlainTextEdit* notice_;
};
