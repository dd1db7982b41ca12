// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

// Small painted parts shared by the dialogs.

// A rectangle filled white with a silver outline: the band across a dialog's top.
class HeaderBand : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBand(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A sunken line along the widget's bottom edge.
class SunkenLine : public QWidget {
    Q_OBJECT
public:
    explicit SunkenLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label for a file path: plain text wrapped at spaces, or anywhere when a part of the
// path is longer than a line, so nothing runs off the right edge.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace dialogs {

// Lays out a text widget at its natural size, shrinking its font (not below 6 points) when
// the desktop's font would make it wider than maxWidth and run into its neighbour.
void fitToWidth(QWidget* widget, int maxWidth);

// A plain-text label at x, y sized to its text.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
// A dialog's heading: Arial 16 pixels bold in the given colour.
QLabel* makeTitle(QWidget* parent, const char* name, const QString& text, int x, int y, QColor colour);
// A dialog's header: the band across its top (width wide), the title over its shadow
// (shadowX pixels in from the left) and the icon at its right. Children found by name:
// headerBand, titleShadow, title, icon.
void makeHeader(QWidget* dialog, int width, const QString& title, int shadowX, const QPixmap& icon);
// Moves a dialog over the middle of its owner window (else of its screen), no coordinate
// below 0.
void centreOverOwner(QWidget* dialog);

} // namespace dialogs
