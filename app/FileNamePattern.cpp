// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileNamePattern.h"

namespace {

bool isDatePlaceholder(QChar c)
{
    return c == u'd' || c == u'm' || c == u'a' || c == u'h' || c == u's';
}

} // namespace

QString expandPattern(const QString& pattern, const QString& windowTitle, const QDateTime& now,
                      std::int32_t number)
{
    const QDate date = now.date();
    const QTime hour = now.time();

    // Date and time placeholders never overlap and their values are digits, which can
    // form no new placeholder, so one left-to-right pass gives what replacing each of
    // them in turn gives; it also tells month from minute by the placeholder before.
    QString name;
    name.reserve(pattern.size() + 16);
    QChar previous;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && isDatePlaceholder(pattern[i + 1])) {
            const QChar c = pattern[i + 1];
            int value = 0;
            if (c == u'd')
                value = date.day();
            else if (c == u'm')
                value = previous == u'h' ? hour.minute() : date.month();
            else if (c == u'a')
                value = date.year();
            else if (c == u'h')
                value = hour.hour();
            else
                value = hour.second();
            name += QString::number(value);
            previous = c;
            ++i;
        } else {
            name += pattern[i];
        }
    }

    name.replace(QStringLiteral("%titulo"), windowTitle);
    name.replace(QStringLiteral("%n"), QString::number(number));

    // Characters a file name may not hold. NUL ends a path on this system, so it goes too.
    for (const QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|', u'\0'})
        name.replace(c, u' ');
    return name;
}

QString shortenTitle(const QString& title, int maxCharacters)
{
    qsizetype i = 0;
    for (int characters = 0; i < title.size() && characters < maxCharacters; ++characters) {
        if (title[i].isHighSurrogate() && i + 1 < title.size() && title[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return title.left(i);
}

QString previewFileName(const QString& pattern, const QString& windowTitle, std::int32_t captures)
{
    return expandPattern(pattern, windowTitle, QDateTime::currentDateTime(), captures);
}
