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
    std::optional<double> points; // none: the desktop's default font
    Language language = Language::Spanish;
};

void PrintTo(const Sizing& t, std::ostream* os)
{
    *os << t.name;
}

// The font for the whole test; the windows are made after it is set.
class DesktopFont {
public:
    explicit DesktopFont(std::optional<double> points) : previous_(QApplication::font())
    {
        if (points) {
            QFont f = previous_;
            f.setPointSizeF(*points);
            QApplication::setFont(f);
        }
    }
    ~DesktopFont() { QApplication::setFont(previous_); }

private:
    QFont previous_;
};

bool isControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QSlider*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

QString textOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return {};
}

// What the text of a label or button needs, in the widget's own font: the text, the icon
// beside it and a few pixels of the button's frame.
int neededWidth(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const int margins = 2 * l->margin() + 2 * l->frameWidth() + std::max(0, l->indent());
        return l->fontMetrics().horizontalAdvance(l->text()) + margins;
    }
    auto* b = qobject_cast<const QAbstractButton*>(w);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    return b->fontMetrics().horizontalAdvance(b->text()) + icon + 8;
}

void checkWindow(QWidget* window, const char* name)
{
    window->ensurePolished();
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // Qt's own inner parts (the line edit of a spin box) are not ours to place.
        if (!w->isVisibleTo(window) || !isControl(w) || w->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        const QString text = textOf(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        // The drawn caption elides on purpose, and path labels wrap.
        const bool wraps = w->objectName() == QStringLiteral("captionLabel") || (label && label->wordWrap());
        if (text.isEmpty() || wraps)
            continue;
        const QString who = QStringLiteral("%1/%2").arg(QString::fromLatin1(name), w->objectName());
        EXPECT_LE(neededWidth(w), w->width())
            << qPrintable(who) << " \"" << qPrintable(text) << "\" is clipped";
        EXPECT_LE(w->fontMetrics().height(), w->height()) << qPrintable(who) << " is too low for its text";
        // Inside its parent, nothing cut at an edge.
        const QWidget* parent = w->parentWidget();
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << qPrintable(who) << " runs out of " << qPrintable(parent->objectName());
        // No other control beside it overlaps it (the dialogs' shadowed headings are two
        // labels of the same text on purpose; pictures are not controls).
        for (QWidget* other : children) {
            if (other == w || other->parentWidget() != parent || !other->isVisibleTo(window) ||
                !isControl(other))
                continue;
            if (textOf(other) == text || (qobject_cast<const QLabel*>(other) && textOf(other).isEmpty()))
                continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << qPrintable(who) << " overlaps " << qPrintable(other->objectName());
        }
    }
}

class WindowTextFit : public MainWindowFixture, public ::testing::WithParamInterface<Sizing> {
protected:
    void SetUp() override
    {
        font_.emplace(GetParam().points);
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
        font_.reset();
    }
    std::optional<DesktopFont> font_;
    std::optional<Translations> translations_;
};

TEST_P(WindowTextFit, EveryLabelAndButtonOfEveryWindowFitsItsText)
{
    main->show();
    checkWindow(main.get(), "MainWindow");

    AboutDialog about(services, main.get());
    checkWindow(&about, "AboutDialog");
    OptionsDialog optionsDialog(services, main->settings(), main->session(), main.get());
    checkWindow(&optionsDialog, "OptionsDialog");
    AfterCaptureDialog afterCaptureDialog(services, main.get());
    testkit::child<QLabel>(afterCaptureDialog, "pathLabel")
        ->setText(QStringLiteral("/home/usuario/Imágenes/Capturas Fotomarco/13-12-2026 1.jpg"));
    checkWindow(&afterCaptureDialog, "AfterCaptureDialog");
    SizeDialog sizeDialog(main.get());
    checkWindow(&sizeDialog, "SizeDialog");
}

TEST_P(WindowTextFit, SizeDialogAndAboutBoxKeepTheirDesignSizeAsTheLeast)
{
    SizeDialog sizeDialog(main.get());
    EXPECT_GE(sizeDialog.width(), 170);
    EXPECT_GE(sizeDialog.height(), 137);
    EXPECT_GE(testkit::child<SpinEdit>(sizeDialog, "widthSpin")->x(), 56);
    AboutDialog about(services, main.get());
    EXPECT_GE(about.width(), 314);
    EXPECT_GE(about.height(), 215);
}

TEST_P(WindowTextFit, AboutBoxNoticeShowsWholeLinesWithoutAHorizontalBar)
{
    AboutDialog about(services, main.get());
    about.show(); // the scroll area lays out its viewport when shown
    const QPlainTextEdit* notice = testkit::child<QPlainTextEdit>(about, "notice");
    // The margin counts at the top only: a line starting in the bottom margin is drawn cut.
    const int inside =
        notice->height() - 2 * notice->frameWidth() - qRound(notice->document()->documentMargin());
    // The height of one line as the text edit lays it out.
    QTextLayout layout(QStringLiteral("Ag"), notice->font());
    layout.beginLayout();
    QTextLine single = layout.createLine();
    single.setLineWidth(1000);
    layout.endLayout();
    const int line = qCeil(single.height());
    EXPECT_GE(inside / line, 3) << "at least three lines show";
    EXPECT_EQ(inside % line, 0) << "no half line at the bottom";
    EXPECT_EQ(notice->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    int widest = 0;
    for (const QString& l : notice->toPlainText().split(u'\n'))
        widest = std::max(widest, notice->fontMetrics().horizontalAdvance(l));
    EXPECT_LE(widest, notice->viewport()->width() - 2 * qRound(notice->document()->documentMargin()));
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowTextFit,
                         ::testing::Values(Sizing{"DefaultFont", std::nullopt}, Sizing{"TwelvePoints", 12.0},
                                           Sizing{"DefaultFontEnglish", std::nullopt, Language::English},
                                           Sizing{"TwelvePointsEnglish", 12.0, Language::English}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
