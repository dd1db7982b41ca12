// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The language the program speaks. Its texts are written in Spanish; English comes from
// the translation compiled into the program. Qt's own dialogs follow the same language.

#include <QString>

#include <memory>

class QCoreApplication;
class QTranslator;

enum class Language { Spanish, English };

// FOTOMARCO_LANG ("es" or "en") when set, else the locale of messages: the first of
// LC_ALL, LC_MESSAGES and LANG that is set. "en" and "en_*" give English; every other
// locale, C and POSIX included, gives Spanish. An unknown FOTOMARCO_LANG is ignored and
// `warning` (when given) says so.
Language languageFor(const QString& override, const QString& lcAll, const QString& lcMessages,
                     const QString& lang, QString* warning = nullptr);
Language languageFromEnvironment(QString* warning = nullptr);

// The program's translation and Qt's for one language. Texts are available through
// text() at once, before an application object exists (--help, the missing display);
// install() hands them to the application, for tr() and Qt's dialogs (Qt's Spanish texts are
// loaded then, and only for an application with windows).
class Translations {
public:
    explicit Translations(Language language);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    Language language() const { return language_; }
    // The text in this language; the Spanish source when it has no translation.
    QString text(const char* context, const char* source) const;
    // False when a translation the language needs could not be loaded.
    bool install(QCoreApplication& app);

private:
    Language language_;
    std::unique_ptr<QTranslator> program_;
    std::unique_ptr<QTranslator> qt_;
};

// The context in which texts of platform/ (errors of the desktop services) are
// translated: they travel as the Spanish text of an exception and are looked up when shown.
inline constexpr char kPlatformTextContext[] = "platform";
QString platformText(const char* spanish);
QString platformText(const QString& spanish);
