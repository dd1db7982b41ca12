#pragma once

#include <QWidget>

// Small painted parts shared by the dialogs.

// A rectangle filled white with a silver outline: the band across a dialog's top.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A sunken line along the widget's bottom edge.
class TBevel : public QWidget {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
