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
QIcon iconoPrograma();

// The hidden effect's colour of pixel (x, y): x*x*y in wrapping 32-bit arithmetic read as a
// colour reference (red in the lowest byte, then green, then blue; the top byte unused).
inline std::uint32_t colorEfectoOculto(std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t c = x * x * y;
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b; // as a QRgb
}

// The whole picture of the hidden effect, width x height, Format_RGB32.
QImage imagenEfectoOculto(int width, int height);

// A picture that reports double clicks.
class ImagenClic : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// A label that reports clicks (the mail link).
class EtiquetaClic : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The about box.
class TFormAcerca : public QDialog {
    Q_OBJECT
public:
    explicit TFormAcerca(platform::PlatformServices& services, QWidget* parent = nullptr);

    QPushButton* BitBtn1;
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    EtiquetaClic* Label3;
    QFrame* Panel2;
    ImagenClic* Image1;
    QPlainTextEdit* Memo1;

    // How long the hidden effect's picture stays on the screen.
    int duracionEfectoMs = 1500;

public slots:
    void Label3Click();
    void Image1DblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ubicarControles();

    platform::PlatformServices& services_;
};

extern TFormAcerca* FormAcerca;
