// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FormTama.h"

#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"
#include "app/Unit1.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <limits>

TFormTam* FormTam = nullptr;

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setValue(0);
}

int SpinEdit::value() const
{
    bool ok = false;
    const int v = text().trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

void SpinEdit::setValue(int v)
{
    lineEdit()->setText(QString::number(v));
}

void SpinEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps)
{
    // Clamp instead of wrapping at the ends of the 32-bit range.
    const long long v = static_cast<long long>(value()) + steps;
    const long long lo = std::numeric_limits<int>::min();
    const long long hi = std::numeric_limits<int>::max();
    setValue(static_cast<int>(v < lo ? lo : (v > hi ? hi : v)));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State SpinEdit::validate(QString&, int&) const
{
    // Any text may be typed; what is not a whole number reads as 0.
    return QValidator::Acceptable;
}

TFormTam::TFormTam(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FormTam");
    setWindowTitle(QString::fromUtf8("Tamaño"));
    setFixedSize(170, 137);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(7, 6, 156, 124);

    auto label = [this](const char* name, const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), Panel1);
        l->setObjectName(name);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label1 = label("Label1", "Ingresa el tamaño en pixels:", 8, 8);
    Label2 = label("Label2", "Ancho:", 16, 32);
    Label3 = label("Label3", "Alto:", 29, 56);

    SpinAncho = new SpinEdit(Panel1);
    SpinAncho->setObjectName("SpinAncho");
    SpinAncho->setGeometry(56, 28, 73, 22);
    SpinAlto = new SpinEdit(Panel1);
    SpinAlto->setObjectName("SpinAlto");
    SpinAlto->setGeometry(56, 56, 73, 22);

    BitBtn1 = new QPushButton(QIcon(dialogpictures::okGlyph()), "Aceptar", Panel1);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(56, 88, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        BitBtn1Click();
        accept();
    });
    ubicarControles();
}

// The design places are the least: with a larger font the labels push their fields to the
// right and the rows apart, and the panel and the window grow around them.
void TFormTam::ubicarControles()
{
    for (QLabel* l : {Label1, Label2, Label3})
        l->adjustSize();
    const int xCampos = std::max({56, 16 + Label2->width() + 5, 29 + Label3->width() + 5});
    const QSize campo(73, std::max(22, SpinAncho->sizeHint().height()));
    const int yAncho = std::max(28, Label1->y() + Label1->height() + 4);
    SpinAncho->setGeometry(QRect(QPoint(xCampos, yAncho), campo));
    const int yAlto = std::max(56, SpinAncho->geometry().bottom() + 1 + 6);
    SpinAlto->setGeometry(QRect(QPoint(xCampos, yAlto), campo));
    // Each label ends where the design ends it, just before its field, level with it.
    const auto alLado = [xCampos](QLabel* l, int xDisenio, int yDisenio, const QWidget* campoDe) {
        const int y = std::max(yDisenio, campoDe->y() + (campoDe->height() - l->height()) / 2);
        l->move(std::max(xDisenio, xCampos - 5 - l->width()), y);
    };
    alLado(Label2, 16, 32, SpinAncho);
    alLado(Label3, 29, 56, SpinAlto);
    const QSize boton(std::max(75, BitBtn1->sizeHint().width()), std::max(25, BitBtn1->sizeHint().height()));
    BitBtn1->setGeometry(QRect(QPoint(xCampos, std::max(88, SpinAlto->geometry().bottom() + 1 + 10)), boton));

    int derecha = 0;
    for (QWidget* w :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(SpinAncho), static_cast<QWidget*>(BitBtn1)})
        derecha = std::max(derecha, w->geometry().right() + 1);
    Panel1->setGeometry(7, 6, std::max(156, derecha + 8),
                        std::max(124, BitBtn1->geometry().bottom() + 1 + 11));
    setFixedSize(std::max(170, Panel1->geometry().right() + 1 + 7),
                 std::max(137, Panel1->geometry().bottom() + 1 + 7));
}

void TFormTam::showEvent(QShowEvent* event)
{
    // Centred on the main window at every showing.
    dialogos::centreOverOwner(this);
    QDialog::showEvent(event);
}

void TFormTam::BitBtn1Click()
{
    const int ancho = SpinAncho->value();
    const int alto = SpinAlto->value();
    if (ancho <= 0 || alto <= 0 || !FrmMain)
        return;
    // 64-bit sums: a huge typed value must not wrap into a small or negative size.
    const auto medida = [](long long v) { return static_cast<int>(std::min<long long>(v, QWIDGETSIZE_MAX)); };
    // The size only; the position handed along is the window's own, so that the window
    // manager is never told a stale one.
    FrmMain->setGeometry(FrmMain->x(), FrmMain->y(),
                         medida(static_cast<long long>(ancho) + margenes.right + margenes.left),
                         medida(static_cast<long long>(alto) + margenes.top + margenes.bottom));
}
