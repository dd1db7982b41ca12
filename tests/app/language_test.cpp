// SPDX-License-Identifier: GPL-3.0-or-later
// The language: FOTOMARCO_LANG, else the locale of messages; the texts of each language.

#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/Language.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <set>

namespace {

// One row for languageFor: four values in the order its parameters take them, then the language it
// must return and whether it must write a warning.
struct Case {
    const char* override;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
    // True in the two rows whose override is neither "es" nor "en" exactly as written, so a plain
    // locale such as fr_FR falls to Spanish without a warning.
    bool warns;
};

} // namespace

TEST(Language, OverrideElseTheFirstLocaleSetElseSpanish)
{
    // The rows pin how a value is matched. "en", "en_GB" and "en_US.UTF-8" give English but
    // "eng_XX" does not, so a leading "en" is not enough. "EN" as the override is refused, so its
    // match is case-sensitive. With LC_ALL at "C" the later en_GB values are not consulted,
    // because a set value decides even when it names neither language.
    const Case cases[] = {
        {"", "", "", "en_US.UTF-8", Language::English, false},
        {"", "", "", "en_GB", Language::English, false},
        {"", "", "", "en", Language::English, false},
        {"", "", "", "es_AR.UTF-8", Language::Spanish, false},
        {"", "", "", "C", Language::Spanish, false},
        {"", "", "", "C.UTF-8", Language::Spanish, false},
        {"", "", "", "POSIX", Language::Spanish, false},
        {"", "", "", "fr_FR.UTF-8", Language::Spanish, false},
        {"", "", "", "eng_XX", Language::Spanish, false},
        {"", "", "", "", Language::Spanish, false},
        {"", "es_ES.UTF-8", "", "en_US.UTF-8", Language::Spanish, false},  // LC_ALL first
        {"", "", "en_GB.UTF-8", "es_ES.UTF-8", Language::English, false},  // then LC_MESSAGES
        {"", "C", "en_GB.UTF-8", "en_GB.UTF-8", Language::Spanish, false}, // LC_ALL=C wins
        {"es", "", "", "en_US.UTF-8", Language::Spanish, false},
        {"en", "C", "", "C", Language::English, false},
        {"de", "", "", "en_US.UTF-8", Language::English, true}, // unknown: the locale decides
        {"EN", "", "", "C", Language::Spanish, true},
    };
    for (const Case& c : cases) {
        // The trace joins the four inputs with bars, so a failing row can be told from its
        // neighbours: the row with override "en" reads "en|C||C".
        SCOPED_TRACE(std::string(c.override) + "|" + c.lcAll + "|" + c.lcMessages + "|" + c.lang);
        // A new string for each row, so a warning written for one cannot be mistaken for a warning
        // of the next.
        QString warning;
        EXPECT_EQ(languageFor(QString::fromUtf8(c.override), QString::fromUtf8(c.lcAll),
                              QString::fromUtf8(c.lcMessages), QString::fromUtf8(c.lang), &warning),
                  c.expected);
        EXPECT_EQ(!warning.isEmpty(), c.warns) << warning.toStdString();
        // The warning has to quote the refused value, "de" or "EN" here, so that the user can see
        // what was not understood.
        if (c.warns) {
            EXPECT_TRUE(warning.contains(QString::fromUtf8(c.override)));
        }
    }
}

TEST(Language, ReadFromTheEnvironment)
{
    testkit::EnvironmentGuard env;
    // LC_ALL and LC_MESSAGES outrank LANG, so values inherited from the machine running the test
    // would decide the result if these two were not emptied first.
    env.set("LC_ALL", "");
    env.set("LC_MESSAGES", "");
    env.set("LANG", "en_US.UTF-8");
    env.set("FOTOMARCO_LANG", "");
    EXPECT_EQ(languageFromEnvironment(), Language::English);
    env.set("FOTOMARCO_LANG", "es");
    EXPECT_EQ(languageFromEnvironment(), Language::Spanish);
    // LANG changes to "C", which alone gives Spanish, so English in the next check can come from
    // FOTOMARCO_LANG and nothing else.
    env.set("LANG", "C");
    env.set("FOTOMARCO_LANG", "en");
    EXPECT_EQ(languageFromEnvironment(), Language::English);
}

TEST(Language, TextsBeforeAnyInstallAndTheirSpanishSource)
{
    // Neither object is installed in an application: text() has to answer from the object itself,
    // and two languages can be alive side by side.
    const Translations english(Language::English);
    const Translations spanish(Language::Spanish);
    EXPECT_TRUE(
        english.text("CommandLine", helpText().c_str()).startsWith(QStringLiteral("Usage: fotomarco")));
    // The Spanish text is itself the lookup key, so the Spanish object must hand the whole help
    // back unchanged.
    EXPECT_EQ(spanish.text("CommandLine", helpText().c_str()), QString::fromStdString(helpText()));
    // A text without a translation stays as it is, in both.
    EXPECT_EQ(english.text("MainWindow", "80 x 60"), QStringLiteral("80 x 60"));
}

// The windows built while one language is installed, as the program does at start-up.
class WindowTexts : public MainWindowFixture, public ::testing::WithParamInterface<Language> {
protected:
    // The translators go in before the fixture builds the main window, because the captions read
    // by the tests are those set while it is built. If the install fails, the assertion leaves
    // SetUp and GoogleTest skips the test body but still runs TearDown.
    void SetUp() override
    {
        translations_ = std::make_unique<Translations>(GetParam());
        ASSERT_TRUE(translations_->install(*qApp));
        MainWindowFixture::SetUp();
        // Without this the quick help could open by itself and add a message to the one the test
        // below counts.
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
        createDialogs();
        main->applyFrameShape();
    }
    // The reverse of SetUp: the fixture is taken down while the language is still installed, and
    // the translators leave last.
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        translations_.reset(); // takes its translators out of the application
    }
    std::unique_ptr<Translations> translations_;
};

TEST_P(WindowTexts, ButtonsMenuCaptionDialogsAndMessagesSpeakTheLanguage)
{
    const bool english = GetParam() == Language::English;
    // Spanish comes first and English second in each call; swapping the arguments would make both
    // parameter runs fail.
    auto pick = [english](const char* es, const char* en) { return QString::fromUtf8(english ? en : es); };
    struct Text {
        QString shown;
        QString expected;
    };
    // The window title is cut to its first three space-separated words, "Fotomarco - by" in
    // English, so the name and the size that follow do not take part in the comparison.
    const Text texts[] = {
        {testkit::child<QToolButton>(*main, "captureButton")->text(), pick("Capturar!", "Capture!")},
        {testkit::child<QToolButton>(*main, "openFolderButton")->toolTip(),
         pick("Abrir carpeta capturas", "Open capture folder")},
        {testkit::child<QAction>(*main, "clipboardAction")->text(),
         pick("Copiar al portapapeles", "Copy to clipboard")},
        {testkit::child<QAction>(*main, "recordAction")->text(),
         pick("Grabar GIF animado", "Record animated GIF")},
        {main->windowTitle().section(u' ', 0, 2), pick("Fotomarco - por", "Fotomarco - by")},
        {options->windowTitle(), pick("Opciones", "Options")},
        {testkit::child<QPushButton>(*options, "okButton")->text(), pick("Aceptar", "OK")},
        {testkit::child<QPushButton>(*afterCapture, "closeButton")->text(), pick("Cerrar", "Close")},
        {testkit::child<QLabel>(*afterCapture, "deleteLabel")->text(),
         pick("Eliminar archivo del disco", "Delete the file from disk")},
    };
    for (const Text& t : texts)
        EXPECT_EQ(t.shown, t.expected);
    // The size after the title, in words of the language.
    const QRegularExpression size(english ? QStringLiteral(" \\(\\d+px by \\d+px\\)$")
                                          : QStringLiteral(" \\(\\d+px por \\d+px\\)$"));
    EXPECT_TRUE(main->windowTitle().contains(size)) << main->windowTitle().toStdString();

    // The action is triggered by hand, since SetUp stopped the timer that would open the help.
    testkit::child<QAction>(*main, "quickHelpAction")->trigger();
    if (english) {
        // Fatal on purpose: the next lines index the first message, which must exist.
        ASSERT_EQ(messagesShown.size(), 1u);
        EXPECT_EQ(messagesShown[0].title, QStringLiteral("Quick help"));
        EXPECT_TRUE(messagesShown[0].text.startsWith(QStringLiteral("-Place the see-through frame")));
        // Line ends as the Spanish text has them.
        EXPECT_TRUE(messagesShown[0].text.contains(QStringLiteral("\"Capture!\".\r\n\r\n")));
    } else {
        EXPECT_TRUE(messagesShown.empty()); // the fixture answers "Ayuda rápida" unrecorded
    }
}

namespace {

// (source, translation) of every entry of the English translation.
std::vector<std::pair<QString, QString>> translationPairs()
{
    // Reads the translation source in the project tree, whose path comes from a macro joined to
    // the literal at compile time.
    QFile file(QStringLiteral(FOTOMARCO_SOURCE_DIR "/i18n/fotomarco_en.ts"));
    // ASSERT cannot be used in a function that returns a value. A file that does not open leaves
    // the list empty, and the caller's size check then stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<std::pair<QString, QString>> pairs;
    // Kept between turns of the loop: a source element comes before its translation in an entry,
    // so the pair is complete when the translation is reached.
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            pairs.emplace_back(source, xml.readElementText());
    }
    // A parse error also makes atEnd() true, so without this check a damaged file would pass for a
    // short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pairs;
}

// Every text a window shows or tells a screen reader: captions, labels, buttons, hints,
// accessible names, menu items, list entries.
std::set<QString> shownTexts(const QWidget& window)
{
    std::set<QString> texts{window.windowTitle()};
    auto add = [&texts](const QString& t) {
        if (!t.isEmpty())
            texts.insert(t);
    };
    // The search is recursive, so widgets nested in panels are included; the window itself is not
    // among its children, which is why its title is taken separately.
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        add(w->toolTip());
        add(w->accessibleName());
        add(w->accessibleDescription());
        if (const auto* l = qobject_cast<const QLabel*>(w))
            add(l->text());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            add(b->text());
        // All entries of the list are taken, not just the current one, since the user sees them on
        // opening it.
        if (const auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c->itemText(i));
    }
    // A QAction is not a widget, so the loop above does not meet the menu items.
    for (const QAction* a : window.findChildren<QAction*>())
        add(a->text());
    return texts;
}

} // namespace

// No text of the other language: in English no Spanish source shows untranslated, in
// Spanish no English translation shows.
TEST_P(WindowTexts, NoTextOfTheOtherLanguageInAnyWindow)
{
    const bool english = GetParam() == Language::English;
    std::set<QString> foreign;
    for (const auto& [source, translation] : translationPairs()) {
        // Texts equal in both languages are left out, as they rightly show in either.
        if (source != translation)
            foreign.insert(english ? source : translation);
    }
    // A nearly empty set would let the loop below succeed without having tested anything.
    ASSERT_GT(foreign.size(), 100u);
    const QWidget* programWindows[] = {main.get(), main->afterCaptureDialog(), main->optionsDialog(),
                                       main->sizeDialog(), main->aboutDialog()};
    for (const QWidget* w : programWindows) {
        ASSERT_NE(w, nullptr);
        // Texts are compared whole: a longer caption that merely contains a foreign phrase does
        // not match.
        for (const QString& t : shownTexts(*w))
            EXPECT_EQ(foreign.count(t), 0u) << w->objectName().toStdString() << ": " << t.toStdString();
    }
}

// GoogleTest finds it beside Language (the global namespace) to show the parameter by name.
void PrintTo(Language language, std::ostream* os)
{
    *os << (language == Language::English ? "English" : "Spanish");
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowTexts, ::testing::Values(Language::Spanish, Language::English),
                         [](const ::testing::TestParamInfo<Language>& param) {
                             // PrintToString goes through PrintTo above, so the test names end in
                             // "Spanish" or "English"; GoogleTest accepts just letters, digits and
                             // underscores there.
                             return ::testing::PrintToString(param.param);
                         });
