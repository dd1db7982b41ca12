// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Resources of a static library need an explicit initialisation call, outside any namespace.
static void loadTranslationResources()
{
    Q_INIT_RESOURCE(translations);
}

namespace {

// The character after "en" is tested too, so "en_US.UTF-8" counts as English while a longer
// language code such as "enm" does not.
bool isEnglishLocale(const QString& locale)
{
    return locale == QLatin1String("en") || locale.startsWith(QLatin1String("en_")) ||
           locale.startsWith(QLatin1String("en.")) || locale.startsWith(QLatin1String("en@"));
}

} // namespace

Language languageFor(const QString& override, const QString& lcAll, const QString& lcMessages,
                     const QString& lang, QString* warning)
{
    if (override == QLatin1String("es"))
        return Language::Spanish;
    if (override == QLatin1String("en"))
        return Language::English;
    if (!override.isEmpty() && warning)
        *warning =
            QCoreApplication::translate(
                "Language", "fotomarco: FOTOMARCO_LANG=%1 no es es ni en; se usa el idioma del sistema.")
                .arg(override);
    // The first variable that is not empty decides, even when it is not English: LC_ALL=C with
    // LANG=en_US gives Spanish.
    for (const QString* locale : {&lcAll, &lcMessages, &lang}) {
        if (!locale->isEmpty())
            return isEnglishLocale(*locale) ? Language::English : Language::Spanish;
    }
    return Language::Spanish;
}

// An unset variable reads as an empty string, so unset and empty are treated alike.
Language languageFromEnvironment(QString* warning)
{
    return languageFor(qEnvironmentVariable("FOTOMARCO_LANG"), qEnvironmentVariable("LC_ALL"),
                       qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG"), warning);
}

Translations::Translations(Language language) : language_(language)
{
    if (language == Language::English) {
        // Qt's own texts are English already.
        loadTranslationResources();
        program_ = std::make_unique<QTranslator>();
        if (!program_->load(QStringLiteral(":/i18n/fotomarco_en.qm")))
            program_.reset();
    }
}

// Defined here, where QTranslator is a complete type; the header just declares it, and unique_ptr
// needs the full type to delete it.
Translations::~Translations() = default;

// Asks the translator directly instead of QCoreApplication, so it works before install(). A failed
// load left program_ null, and then the source text comes back.
QString Translations::text(const char* context, const char* source) const
{
    if (program_) {
        const QString translated = program_->translate(context, source);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(source);
}

bool Translations::install(QCoreApplication& app)
{
    // Qt's Spanish texts are for its dialogs: a program without windows (--capturar) does
    // without them and starts sooner.
    if (language_ == Language::Spanish && !qt_ && app.inherits("QGuiApplication")) {
        qt_ = std::make_unique<QTranslator>();
        if (!qt_->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qt_.reset();
    }
    // installTranslator stands to the left of the &&, so a failure with one translator does not
    // keep the other from being installed.
    bool complete = true;
    for (const auto* t : {&program_, &qt_}) {
        if (*t)
            complete = QCoreApplication::installTranslator(t->get()) && complete;
    }
    // English depends on the program's own translation alone. For Spanish, Qt's texts count, and
    // just in an application with windows.
    if (language_ == Language::English)
        return complete && program_;
    return complete && (qt_ || !app.inherits("QGuiApplication"));
}

// Goes through the application's installed translators, so before Translations::install() it gives
// back the Spanish source.
QString platformText(const char* spanish)
{
    return QCoreApplication::translate(kPlatformTextContext, spanish);
}

QString platformText(const QString& spanish)
{
    return platformText(spanish.toUtf8().constData());
}
