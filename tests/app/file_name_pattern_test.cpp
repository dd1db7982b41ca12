// SPDX-License-Identifier: GPL-3.0-or-later
// File names built from the user's pattern.

#include "app/FileNamePattern.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// 5 March 2026, 09:07:03.
const QDateTime kMomento(QDate(2026, 3, 5), QTime(9, 7, 3));

struct Caso {
    const char* name; // the case's name in the test's name
    const char* pattern;
    const char* title;
    int number;
    const char* esperado;
};

void PrintTo(const Caso& caso, std::ostream* os)
{
    *os << caso.name;
}

class NamePattern : public ::testing::TestWithParam<Caso> {};

TEST_P(NamePattern, ExpandsAsExpected)
{
    const Caso& c = GetParam();
    EXPECT_EQ(expandPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.title), kMomento, c.number),
              QString::fromUtf8(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePattern,
    ::testing::Values(
        // The default pattern: month in the date, minute in the time.
        Caso{"DefaultPatternMonthInDateMinuteInTime", "%d-%m-%a %h.%m.%s %n", "", 1, "5-3-2026 9.7.3 1"},
        Caso{"WithoutMonthOrMinute", "%d-%a %h.%s %n", "", 12, "5-2026 9.3 12"},
        // %m after %h is the minute, anywhere else the month.
        Caso{"MinuteRightAfterHourThenMonth", "%h%m %m", "", 0, "97 3"},
        Caso{"MonthWhenSecondComesBetween", "%m %h %s %m", "", 0, "3 9 3 3"},
        Caso{"MinuteAfterHourThenMonth", "%h %m %m", "", 0, "9 7 3"}, Caso{"LoneMIsMonth", "%m", "", 0, "3"},
        // Upper case letters and a lone % are not placeholders.
        Caso{"UpperCaseIsNoPlaceholder", "%D %N %M %", "", 4, "%D %N %M %"},
        Caso{"TrailingPercentStays", "100%", "", 4, "100%"},
        Caso{"PercentBeforeAPlaceholderStays", "%%d", "", 0, "%5"},
        // The title is put in unchanged, except %n and the characters a name cannot hold.
        Caso{"TitleLosesWhatANameCannotHold", "%titulo - %n", "C:\\Temp", 3, "C  Temp - 3"},
        Caso{"NumberInTitleIsExpandedOthersNot", "%titulo", "a %n b %d %m", 7, "a 7 b %d %m"},
        Caso{"ForbiddenCharactersBecomeSpaces", "%titulo", "/\\:*?\"<>|", 0, "         "},
        Caso{"PathInTitleStaysInTheFolder", "%titulo", "../../etc/passwd", 0, ".. .. etc passwd"},
        Caso{"ShellTextInTitleStaysText", "%titulo", "$(rm -rf ~)`x`;'q'\n", 0, "$(rm -rf ~)`x`;'q'\n"},
        Caso{"EmptyPattern", "", "", 0, ""},
        Caso{"PatternWithoutPlaceholders", "sin marcas", "", 9, "sin marcas"}),
    [](const ::testing::TestParamInfo<Caso>& caso) { return std::string(caso.param.name); });

TEST(NamePattern, ANulInTheTitleBecomesASpace)
{
    const QString title = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    EXPECT_EQ(expandPattern(QStringLiteral("%titulo"), title, kMomento, 0), QStringLiteral("a b"));
}

TEST(CutTitle, KeepsNinetyNineCharactersSplittingNone)
{
    const QString largo(150, u'x');
    EXPECT_EQ(shortenTitle(largo), QString(99, u'x'));
    EXPECT_EQ(shortenTitle(QStringLiteral("corto")), QStringLiteral("corto"));

    // Characters outside the basic plane count once and are never split.
    QString emojis;
    for (int i = 0; i < 120; ++i)
        emojis += QString::fromUtf8("\xF0\x9F\x93\xB7"); // camera emoji, a surrogate pair
    const QString cortado = shortenTitle(emojis);
    EXPECT_EQ(cortado.size(), 198);
    EXPECT_EQ(cortado.toUcs4().size(), 99);
    EXPECT_TRUE(cortado.back().isLowSurrogate());
    EXPECT_EQ(QString::fromUtf8(cortado.toUtf8()), cortado);

    const QString acentos = QString(98, u'a') + QString::fromUtf8("ñé");
    EXPECT_EQ(shortenTitle(acentos), QString(98, u'a') + QString::fromUtf8("ñ"));
}

} // namespace
