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
class TFormTam : public QDialog {
    Q_OBJECT
public:
    explicit TFormTam(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    SpinEdit* SpinAncho;
    SpinEdit* SpinAlto;
    QPushButton* BitBtn1;

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ubicarControles();
};

extern TFormTam* FormTam;
