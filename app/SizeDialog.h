// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSpinBox>
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// A number field with up and down arrows and no range limit. Its value is its text read as
// a whole number; text that is not one (empty, letters, out of 32-bit range) counts as 0.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    int value() const;
    void setValue(int v);
    // Puts text in the field as if typed.
    void setText(const QString& text);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
};

// The size dialog: the user types the exact size of the see-through area.
class SizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SizeDialog(QWidget* parent = nullptr);

signals:
    // "Aceptar" with a width and height above zero.
    void sizeChosen(int width, int height);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applySize();
    void layOutControls();

    QFrame* panel_;
    QLabel* promptLabel_;
    QLabel* widthLabel_;
    QLabel* heightLabel_;
    SpinEdit* widthSpin_;
    SpinEdit* heightSpin_;
    QPushButton* okButton_;
};
