// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SizeDialog.h"

#include "app/DialogPictures.h"
#include "app/DialogWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <limits>

// The field starts at a visible 0 instead of empty.
SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setValue(0);
}

// Surrounding blanks are dropped and base 10 is fixed, so " 42 " reads as 42 and "010" as 10.
// "12px" and "3000000000" fail the conversion and read as 0.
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

// Steps from what value() reads, so one step up from "abc" gives 1. The sum is made in 64 bits:
// 2147483647 plus 1 becomes 2147483648 there and is then cut back to 2147483647.
void SpinEdit::stepBy(int steps)
{
    // Clamp instead of wrapping at the ends of the 32-bit range.
    const long long v = static_cast<long long>(value()) + steps;
    const long long lo = std::numeric_limits<int>::min();
    const long long hi = std::numeric_limits<int>::max();
    setValue(static_cast<int>(v < lo ? lo : (v > hi ? hi : v)));
    lineEdit()->selectAll();
}

// Both arrows stay live even at the ends of the range, where stepBy clamps.
QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State SpinEdit::validate(QString&, int&) const
{
    // Any text may be typed; what is not a whole number reads as 0.
    return QValidator::Acceptable;
}

SizeDialog::SizeDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("SizeDialog");
    setWindowTitle(tr("Tamaño"));
    setFixedSize(170, 137);

    panel_ = new QFrame(this);
    panel_->setObjectName("panel");
    panel_->setFrameShape(QFrame::Panel);
    panel_->setFrameShadow(QFrame::Raised);
    panel_->setGeometry(7, 6, 156, 124);

    // The text passes through tr() at run time, where the translation tools cannot see a literal;
    // that is why the callers wrap theirs in QT_TRANSLATE_NOOP with this class's context.
    auto label = [this](const char* name, const char* text, int x, int y) {
        auto* l = new QLabel(tr(text), panel_);
        l->setObjectName(name);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    promptLabel_ =
        label("promptLabel", QT_TRANSLATE_NOOP("SizeDialog", "Ingresa el tamaño en pixels:"), 8, 8);
    widthLabel_ = label("widthLabel", QT_TRANSLATE_NOOP("SizeDialog", "Ancho:"), 16, 32);
    heightLabel_ = label("heightLabel", QT_TRANSLATE_NOOP("SizeDialog", "Alto:"), 29, 56);

    widthSpin_ = new SpinEdit(panel_);
    widthSpin_->setObjectName("widthSpin");
    widthSpin_->setGeometry(56, 28, 73, 22);
    heightSpin_ = new SpinEdit(panel_);
    heightSpin_->setObjectName("heightSpin");
    heightSpin_->setGeometry(56, 56, 73, 22);

    okButton_ = new QPushButton(QIcon(dialogpictures::okGlyph()), tr("Aceptar"), panel_);
    okButton_->setObjectName("okButton");
    okButton_->setGeometry(56, 88, 75, 25);
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    widthLabel_->setBuddy(widthSpin_);
    heightLabel_->setBuddy(heightSpin_);
    widthSpin_->setAccessibleName(widthLabel_->text());
    heightSpin_->setAccessibleName(heightLabel_->text());
    widthSpin_->setToolTip(promptLabel_->text());
    heightSpin_->setToolTip(promptLabel_->text());
    okButton_->setToolTip(okButton_->text());
    setTabOrder(widthSpin_, heightSpin_);
    setTabOrder(heightSpin_, okButton_);
    // The size goes out before the dialog closes, and it closes also when applySize found nothing
    // to send.
    connect(okButton_, &QPushButton::clicked, this, [this] {
        applySize();
        accept();
    });
    // Comes last because it measures the finished labels, fields and button.
    layOutControls();
}

// The design places are the least: with a larger font the labels push their fields to the
// right and the rows apart, and the panel and the window grow around them.
void SizeDialog::layOutControls()
{
    for (QLabel* l : {promptLabel_, widthLabel_, heightLabel_})
        l->adjustSize();
    // The wider label decides the column for both fields: with "Ancho:" 50 pixels wide it moves
    // from 56 to 16 + 50 + 5 = 71.
    const int fieldsX = std::max({56, 16 + widthLabel_->width() + 5, 29 + heightLabel_->width() + 5});
    const QSize field(73, std::max(22, widthSpin_->sizeHint().height()));
    const int widthY = std::max(28, promptLabel_->y() + promptLabel_->height() + 4);
    widthSpin_->setGeometry(QRect(QPoint(fieldsX, widthY), field));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With design sizes 28 +
    // 22 + 6 gives exactly 56, so the maximum changes nothing until a font grows.
    const int heightY = std::max(56, widthSpin_->geometry().bottom() + 1 + 6);
    heightSpin_->setGeometry(QRect(QPoint(fieldsX, heightY), field));
    // Each label ends where the design ends it, just before its field, level with it.
    const auto besideField = [fieldsX](QLabel* l, int designX, int designY, const QWidget* fieldOf) {
        // Centres the label on its field: a 13 pixel label beside a 22 pixel field at y = 28 lands
        // at 28 + 4 = 32.
        const int y = std::max(designY, fieldOf->y() + (fieldOf->height() - l->height()) / 2);
        l->move(std::max(designX, fieldsX - 5 - l->width()), y);
    };
    besideField(widthLabel_, 16, 32, widthSpin_);
    besideField(heightLabel_, 29, 56, heightSpin_);
    const QSize buttonSize(std::max(75, okButton_->sizeHint().width()),
                           std::max(25, okButton_->sizeHint().height()));
    okButton_->setGeometry(
        QRect(QPoint(fieldsX, std::max(88, heightSpin_->geometry().bottom() + 1 + 10)), buttonSize));

    // The height field is left out because it shares its column and width with the width field.
    int right = 0;
    for (QWidget* w : {static_cast<QWidget*>(promptLabel_), static_cast<QWidget*>(widthSpin_),
                       static_cast<QWidget*>(okButton_)})
        right = std::max(right, w->geometry().right() + 1);
    panel_->setGeometry(7, 6, std::max(156, right + 8),
                        std::max(124, okButton_->geometry().bottom() + 1 + 11));
    // The panel starts at (7, 6) and keeps 7 pixels to the right and below, so a 156 x 124 panel
    // gives the 170 x 137 window of the design.
    setFixedSize(std::max(170, panel_->geometry().right() + 1 + 7),
                 std::max(137, panel_->geometry().bottom() + 1 + 7));
}

void SizeDialog::showEvent(QShowEvent* event)
{
    // Centred on the main window at every showing.
    dialogs::centreOverOwner(this);
    QDialog::showEvent(event);
}

// Both numbers must be above zero or no signal is sent; since unreadable text counts as 0, a
// typing error in either field leaves the size as it was.
void SizeDialog::applySize()
{
    const int width = widthSpin_->value();
    const int height = heightSpin_->value();
    if (width > 0 && height > 0)
        emit sizeChosen(width, height);
}
