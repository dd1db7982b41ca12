// SPDX-License-Identifier: GPL-3.0-or-later
// File names built from the user's pattern.

#include "app/FileNamePattern.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// 5 March 2026, 09:07:03.
const QDateTime kMoment(QDate(2026, 3, 5), QTime(9, 7, 3));

struct PatternCase {
    const char* name; // the case's name in the test's name
    const char* pattern;
    const char* title;
    int number;
    const char* expected;
};

void PrintTo(const PatternCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class NamePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePattern, ExpandsAsExpected)
{
    const PatternCase& c = GetParam();
    EXPECT_EQ(expandPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.title), kMoment, c.number),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePattern,
    ::testing::Values(
        // The default pattern: month in the date, minute in the time.
        PatternCase{"DefaultPatternMonthInDateMinuteInTime", "%d-%m-%a %h.%m.%s %n", "", 1,
                    "5-3-2026 9.7.3 1"},
        PatternCase{"WithoutMonthOrMinute", "%d-%a %h.%s %n", "", 12, "5-2026 9.3 12"},
        // %m after %h is the minute, anywhere else the month.
        PatternCase{"MinuteRightAfterHourThenMonth", "%h%m %m", "", 0, "97 3"},
        PatternCase{"MonthWhenSecondComesBetween", "%m %h %s %m", "", 0, "3 9 3 3"},
        PatternCase{"MinuteAfterHourThenMonth", "%h %m %m", "", 0, "9 7 3"},
        PatternCase{"LoneMIsMonth", "%m", "", 0, "3"},
        // Upper case letters and a lone % are not placeholders.
        PatternCase{"UpperCaseIsNoPlaceholder", "%D %N %M %", "", 4, "%D %N %M %"},
        PatternCase{"TrailingPercentStays", "100%", "", 4, "100%"},
        PatternCase{"PercentBeforeAPlaceholderStays", "%%d", "", 0, "%5"},
        // The title is put in unchanged, except %n and the characters a name cannot hold.
        PatternCase{"TitleLosesWhatANameCannotHold", "%titulo - %n", "C:\\Temp", 3, "C  Temp - 3"},
        PatternCase{"NumberInTitleIsExpandedOthersNot", "%titulo", "a %n b %d %m", 7, "a 7 b %d %m"},
        PatternCase{"ForbiddenCharactersBecomeSpaces", "%titulo", "/\\:*?\"<>|", 0, "         "},
        PatternCase{"PathInTitleStaysInTheFolder", "%titulo", "../../etc/passwd", 0, ".. .. etc passwd"},
        PatternCase{"ShellTextInTitleStaysText", "%titulo", "$(rm -rf ~)`x`;'q'\n", 0,
                    "$(rm -rf ~)`x`;'q'\n"},
        PatternCase{"EmptyPattern", "", "", 0, ""},
        PatternCase{"PatternWithoutPlaceholders", "sin marcas", "", 9, "sin marcas"}),
    [](const ::testing::TestParamInfo<PatternCase>& testCase) { return std::string(testCase.param.name); });

TEST(NamePattern, ANulInTheTitleBecomesASpace)
{
    const QString title = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    EXPECT_EQ(expandPattern(QStringLiteral("%titulo"), title, kMoment, 0), QStringLiteral("a b"));
}

TEST(CutTitle, KeepsNinetyNineCharactersSplittingNone)
{
    const QString longTitle(150, u'x');
    EXPECT_EQ(shortenTitle(longTitle), QString(99, u'x'));
    EXPECT_EQ(shortenTitle(QStringLiteral("corto")), QStringLiteral("corto"));

    // Characters outside the basic plane count once and are never split.
    QString emojis;
    for (int i = 0; i < 120; ++i)
        emojis += QString::fromUtf8("\xF0\x9F\x93\xB7"); // camera emoji, a surrogate pair
    const QString shortened = shortenTitle(emojis);
    EXPECT_EQ(shortened.size(), 198);
    EXPECT_EQ(shortened.toUcs4().size(), 99);
    EXPECT_TRUE(shortened.back().isLowSurrogate());
    EXPECT_EQ(QString::fromUtf8(shortened.toUtf8()), shortened);

    const QString accented = QString(98, u'a') + QString::fromUtf8("ñé");
    EXPECT_EQ(shortenTitle(accented), QString(98, u'a') + QString::fromUtf8("ñ"));
}

} // namespace
