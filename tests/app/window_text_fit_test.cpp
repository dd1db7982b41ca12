// SPDX-License-Identifier: GPL-3.0-or-later
// Every window lays out for the desktop's font and scale: each label and button is wide
// enough for its text, lies inside its parent, and runs into no neighbouring control. Run
// at the default font and at 12 points here, and at scale 1.5 by a second CTest entry
// (QT_SCALE_FACTOR=1.5).

#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/AboutDialog.h"
#include "app/AfterCaptureDialog.h"
#include "app/DialogWidgets.h"
#include "app/Language.h"
#include "app/OptionsDialog.h"
#include "app/SizeDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

#include <optional>

namespace {

struct Sizing {
    const char* name;
    std::optional<double> puntos; // none: the desktop's default font
    Language language = Language::Spanish;
};

void PrintTo(const Sizing& t, std::ostream* os)
{
    *os << t.name;
}

// The font for the whole test; the windows are made after it is set.
class FuenteDeEscritorio {
public:
    explicit FuenteDeEscritorio(std::optional<double> puntos) : anterior_(QApplication::font())
    {
        if (puntos) {
            QFont f = anterior_;
            f.setPointSizeF(*puntos);
            QApplication::setFont(f);
        }
    }
    ~FuenteDeEscritorio() { QApplication::setFont(anterior_); }

private:
    QFont anterior_;
};

bool esControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QSlider*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

QString textoDe(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return {};
}

// What the text of a label or button needs, in the widget's own font: the text, the icon
// beside it and a few pixels of the button's frame.
int anchoNecesario(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const int margenes = 2 * l->margin() + 2 * l->frameWidth() + std::max(0, l->indent());
        return l->fontMetrics().horizontalAdvance(l->text()) + margenes;
    }
    auto* b = qobject_cast<const QAbstractButton*>(w);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    return b->fontMetrics().horizontalAdvance(b->text()) + icon + 8;
}

void revisarVentana(QWidget* window, const char* name)
{
    window->ensurePolished();
    const auto hijos = window->findChildren<QWidget*>();
    for (QWidget* w : hijos) {
        // Qt's own inner parts (the line edit of a spin box) are not ours to place.
        if (!w->isVisibleTo(window) || !esControl(w) || w->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        const QString texto = textoDe(w);
        const auto* etiqueta = qobject_cast<const QLabel*>(w);
        // The drawn caption elides on purpose, and path labels wrap.
        const bool seAjusta =
            w->objectName() == QStringLiteral("captionLabel") || (etiqueta && etiqueta->wordWrap());
        if (texto.isEmpty() || seAjusta)
            continue;
        const QString quien = QStringLiteral("%1/%2").arg(QString::fromLatin1(name), w->objectName());
        EXPECT_LE(anchoNecesario(w), w->width())
            << qPrintable(quien) << " \"" << qPrintable(texto) << "\" is clipped";
        EXPECT_LE(w->fontMetrics().height(), w->height()) << qPrintable(quien) << " is too low for its text";
        // Inside its parent, nothing cut at an edge.
        const QWidget* parent = w->parentWidget();
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << qPrintable(quien) << " runs out of " << qPrintable(parent->objectName());
        // No other control beside it overlaps it (the dialogs' shadowed headings are two
        // labels of the same text on purpose; pictures are not controls).
        for (QWidget* otro : hijos) {
            if (otro == w || otro->parentWidget() != parent || !otro->isVisibleTo(window) || !esControl(otro))
                continue;
            if (textoDe(otro) == texto || (qobject_cast<const QLabel*>(otro) && textoDe(otro).isEmpty()))
                continue;
            EXPECT_FALSE(w->geometry().intersects(otro->geometry()))
                << qPrintable(quien) << " overlaps " << qPrintable(otro->objectName());
        }
    }
}

class WindowTextFit : public MainWindowFixture, public ::testing::WithParamInterface<Sizing> {
protected:
    void SetUp() override
    {
        fuente_.emplace(GetParam().puntos);
        if (GetParam().language != Language::Spanish) {
            translations_.emplace(GetParam().language);
            ASSERT_TRUE(translations_->install(*qApp));
        }
        MainWindowFixture::SetUp();
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        translations_.reset();
        fuente_.reset();
    }
    std::optional<FuenteDeEscritorio> fuente_;
    std::optional<Translations> translations_;
};

TEST_P(WindowTextFit, EveryLabelAndButtonOfEveryWindowFitsItsText)
{
    main->show();
    revisarVentana(main.get(), "MainWindow");

    AboutDialog about(services, main.get());
    revisarVentana(&about, "AboutDialog");
    OptionsDialog dialogoOpciones(services, main->settings(), main->session(), main.get());
    revisarVentana(&dialogoOpciones, "OptionsDialog");
    AfterCaptureDialog dialogoGuardada(services, main.get());
    testkit::child<QLabel>(dialogoGuardada, "pathLabel")
        ->setText(QStringLiteral("/home/usuario/Imágenes/Capturas Fotomarco/13-12-2026 1.jpg"));
    revisarVentana(&dialogoGuardada, "AfterCaptureDialog");
    SizeDialog tam(main.get());
    revisarVentana(&tam, "SizeDialog");
}

TEST_P(WindowTextFit, SizeDialogAndAboutBoxKeepTheirDesignSizeAsTheLeast)
{
    SizeDialog tam(main.get());
    EXPECT_GE(tam.width(), 170);
    EXPECT_GE(tam.height(), 137);
    EXPECT_GE(testkit::child<SpinEdit>(tam, "widthSpin")->x(), 56);
    AboutDialog about(services, main.get());
    EXPECT_GE(about.width(), 314);
    EXPECT_GE(about.height(), 215);
}

TEST_P(WindowTextFit, AboutBoxNoticeShowsWholeLinesWithoutAHorizontalBar)
{
    AboutDialog about(services, main.get());
    about.show(); // the scroll area lays out its viewport when shown
    const QPlainTextEdit* memo = testkit::child<QPlainTextEdit>(about, "notice");
    // The margin counts at the top only: a line starting in the bottom margin is drawn cut.
    const int interior = memo->height() - 2 * memo->frameWidth() - qRound(memo->document()->documentMargin());
    // The height of one line as the text edit lays it out.
    QTextLayout layout(QStringLiteral("Ag"), memo->font());
    layout.beginLayout();
    QTextLine single = layout.createLine();
    single.setLineWidth(1000);
    layout.endLayout();
    const int line = qCeil(single.height());
    EXPECT_GE(interior / line, 3) << "at least three lines show";
    EXPECT_EQ(interior % line, 0) << "no half line at the bottom";
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    int widest = 0;
    for (const QString& l : memo->toPlainText().split(u'\n'))
        widest = std::max(widest, memo->fontMetrics().horizontalAdvance(l));
    EXPECT_LE(widest, memo->viewport()->width() - 2 * qRound(memo->document()->documentMargin()));
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowTextFit,
                         ::testing::Values(Sizing{"DefaultFont", std::nullopt}, Sizing{"TwelvePoints", 12.0},
                                           Sizing{"DefaultFontEnglish", std::nullopt, Language::English},
                                           Sizing{"TwelvePointsEnglish", 12.0, Language::English}),
                         [](const auto& caso) { return std::string(caso.param.name); });

} // namespace
