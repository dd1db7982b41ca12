// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (standard dialogs, the context menus of text fields) in Spanish.

#include "app/Application.h"

#include <QApplication>
#include <QTranslator>

#include <gtest/gtest.h>

TEST(QtTranslations, StandardDialogsAndTextMenusSpeakSpanish)
{
    ASSERT_TRUE(installQtTranslations(*qApp)) << "qtbase_es.qm (qt6-translations-l10n) is missing";
    struct Text {
        const char* context;
        const char* english;
    };
    for (const Text t : {Text{"QFileDialog", "Find Directory"}, Text{"QFileDialog", "Look in:"},
                         Text{"QFileDialog", "&Choose"}, Text{"QWidgetTextControl", "&Copy"},
                         Text{"QLineEdit", "Select All"}}) {
        const QString translated = QCoreApplication::translate(t.context, t.english);
        EXPECT_FALSE(translated.isEmpty());
        EXPECT_NE(translated, QString::fromLatin1(t.english)) << t.context << " " << t.english;
    }
    // Leave the other tests with Qt's English texts.
    for (QTranslator* tr : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(tr);
        delete tr;
    }
}
