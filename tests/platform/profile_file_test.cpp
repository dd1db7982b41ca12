// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PlatformError.h"
#include "platform/Profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

using platform::ProfileFile;
using platform::ProfileWriteError;

namespace {

// Pins down how ProfileFile reads and changes an ini file, and what is left on disk when a write
// fails. Each test has its own temporary folder; put lays down raw bytes and contents reads them
// back without ProfileFile, so the layout is checked byte by byte and not through the reader under
// test. Many tests keep one ProfileFile across several writes, and each read must then show the
// file's present state. The text-to-integer rule is tested alone first and then through values
// stored in a file.
class ProfileFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("Fotomarco.ini")) const { return dir_.filePath(name); }

    // Opening for writing empties the file first, so a second put replaces the earlier content.
    // The bytes are on disk when the method returns, because the QFile closes as it goes out of
    // scope.
    void put(const QByteArray& bytes, const QString& name = QStringLiteral("Fotomarco.ini")) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray contents(const QString& name = QStringLiteral("Fotomarco.ini")) const
    {
        QFile file(path(name));
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList folderEntries() const
    {
        // Hidden and system entries are listed too, so that a leftover temporary file whose name
        // starts with a dot would be noticed.
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir_;
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyReadsAsTheDefault)
{
    ProfileFile missing(path(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.readString("General", "UltimoFormato", "JPG"), "JPG");
    EXPECT_EQ(missing.readInteger("General", "top", 123), 123);
    EXPECT_TRUE(missing.readBool("General", "FirstRun", true));

    put("[Other]\ntop=5\n[General]\nleft=7\n");
    ProfileFile file(path());
    // The key top exists only under [Other], and a lookup must not stray into another section.
    EXPECT_EQ(file.readInteger("General", "top", -1), -1);
    EXPECT_EQ(file.readInteger("Missing", "left", -2), -2);
    EXPECT_EQ(file.readInteger("General", "left", 0), 7);
    // A folder where the file should be reads as defaults too.
    EXPECT_EQ(ProfileFile(dir_.path()).readString("General", "x", "d"), "d");
}

TEST_F(ProfileFileTest, SectionsAndKeysMatchWithoutCaseAndValuesAreTrimmed)
{
    // Blanks are dropped around the line, inside the brackets and on both sides of the equals
    // sign: "  TOP  =   -15   " is the key TOP with the value -15.
    put("  [ general ]  \n  TOP  =   -15   \nUltimoFormato=\tGIF \t\nEmpty=\n");
    ProfileFile file(path());
    EXPECT_EQ(file.readInteger("General", "top", 0), -15);
    EXPECT_EQ(file.readString("GENERAL", "ultimoformato", ""), "GIF");
    // A key that is there with no value answers empty, not the default.
    EXPECT_EQ(file.readString("General", "empty", "default"), "");
    // The empty text is found but is not a number, so the integer read falls back to its default
    // where the string read does not.
    EXPECT_EQ(file.readInteger("General", "empty", 9), 9);
}

TEST_F(ProfileFileTest, OddContentReadsByTheRules)
{
    put("orphan=1\n"
        "; comment=2\n"
        "# hash=3\n"
        "[General]\r\n"
        "width=100\r\n"
        "width=200\r\n"
        "no equals sign here\r\n"
        "=nameless\r\n"
        "path=C:\\a=b\r\n"
        "bad=\xff\xfe ok\r\n"
        "[Other]\n"
        "height=1\n"
        "[general]\n"
        "height=300\n"
        "last=no line end");
    ProfileFile file(path());
    EXPECT_EQ(file.readString("General", "orphan", "d"), "d"); // before any section
    EXPECT_EQ(file.readString("General", "; comment", "d"), "d");
    EXPECT_EQ(file.readInteger("General", "width", 0), 100); // first of duplicates
    // Only the first equals sign divides key from value, so the later one stays in the value.
    EXPECT_EQ(file.readString("General", "path", ""), "C:\\a=b");
    // Each byte that is not valid UTF-8 becomes one replacement character, and the rest of the
    // value survives.
    EXPECT_EQ(file.readString("General", "bad", ""), QString::fromUtf8("\uFFFD\uFFFD ok"));
    EXPECT_EQ(file.readInteger("General", "height", 0), 300); // a repeated section counts too
    EXPECT_EQ(file.readString("General", "last", ""), "no line end");
    // The line "=nameless" has no key, and asking for the empty key must not find it.
    EXPECT_EQ(file.readString("General", "", "d"), "d");
}

TEST_F(ProfileFileTest, ByteOrderMarkDoesNotHideTheFirstSection)
{
    // If the three mark bytes stayed on the line, it would not begin with a bracket, and x would
    // belong to no section.
    put("\xEF\xBB\xBF[General]\nx=1\n");
    EXPECT_EQ(ProfileFile(path()).readInteger("General", "x", 0), 1);
}

TEST_F(ProfileFileTest, LongValuesAreCutAt2047CharactersWithoutHalvingOne)
{
    const QByteArray longAscii(5000, 'a');
    put("[General]\nlong=" + longAscii + "\n");
    ProfileFile file(path());
    EXPECT_EQ(file.readString("General", "long", "").size(), 2047);

    // A character outside the basic plane straddling the limit is left out whole.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // two UTF-16 units
    // The 2046 letters leave room for one more unit, but the clef needs two, so the value ends at
    // 2046 and not at 2047. The same ProfileFile has already read the earlier content, so this
    // also shows that a read does not answer from an old copy.
    put("[General]\nlong=" + QByteArray(2046, 'b') + clef.toUtf8() + "tail\n");
    const QString value = file.readString("General", "long", "");
    EXPECT_EQ(value, QString(2046, QLatin1Char('b')));
}

TEST_F(ProfileFileTest, FirstWriteCreatesTheFile)
{
    ProfileFile file(path());
    file.writeInteger("General", "top", -20);
    file.writeString("General", "UltimoFormato", "GIF");
    file.writeBool("General", "FirstRun", false);
    // A new file gets plain line feeds, its keys stand in the order they were written, and false
    // is stored as 0.
    EXPECT_EQ(contents(), "[General]\ntop=-20\nUltimoFormato=GIF\nFirstRun=0\n");
    EXPECT_EQ(file.readInteger("General", "top", 0), -20);
    EXPECT_FALSE(file.readBool("General", "FirstRun", true));
}

TEST_F(ProfileFileTest, WriteKeepsEveryLineItDoesNotOwn)
{
    // The lines end in CRLF, and lines added later must follow that. The invalid bytes, the junk
    // line and the key before any section are there to show that a write passes them through
    // unchanged.
    const QByteArray before = "; made by hand\r\n"
                              "orphan = 1\r\n"
                              "[General]\r\n"
                              "Top = 5\r\n"
                              "junk line\r\n"
                              "bad=\xff\xfe\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "top=99\r\n";
    put(before);
    ProfileFile file(path());
    file.writeInteger("general", "TOP", 40);                    // rewrites the line where it stands
    file.writeString("General", "WEB", "https://example.org/"); // joins the section's end
    file.writeString("Nueva", "clave", "valor ñ");              // a new section at the end
    // The rewritten line takes the caller's spelling of the key and loses its blanks: "Top = 5"
    // becomes "TOP=40", while [General] keeps its own case. WEB goes before the blank line that
    // closes its section, and the new section is set off by a blank line of its own.
    EXPECT_EQ(contents(), "; made by hand\r\n"
                          "orphan = 1\r\n"
                          "[General]\r\n"
                          "TOP=40\r\n"
                          "junk line\r\n"
                          "bad=\xff\xfe\r\n"
                          "WEB=https://example.org/\r\n"
                          "\r\n"
                          "[Other]\r\n"
                          "top=99\r\n"
                          "\r\n"
                          "[Nueva]\r\n"
                          "clave=valor \xc3\xb1\r\n");
    EXPECT_EQ(file.readString("Nueva", "CLAVE", ""), QString::fromUtf8("valor ñ"));
    EXPECT_EQ(file.readInteger("Other", "top", 0), 99);
}

TEST_F(ProfileFileTest, WriteToAFileWithoutFinalLineEndAndToADuplicatedKey)
{
    put("[General]\nwidth=1\nwidth=2");
    ProfileFile file(path());
    file.writeInteger("General", "width", 3); // the first one, which reads answer
    // The last line has no line end, so one must be added before the new key; otherwise the two
    // would run together as "width=2height=4".
    file.writeInteger("General", "height", 4);
    EXPECT_EQ(contents(), "[General]\nwidth=3\nwidth=2\nheight=4\n");
}

TEST_F(ProfileFileTest, ValuesCannotBreakTheFileIntoMoreLines)
{
    ProfileFile file(path());
    file.writeString("General", "carpetaCapturas", "/tmp/a\nb\r\n[Evil]\rx=1");
    // Each line break becomes one space, and the pair \r\n counts as a single break. Left in, the
    // breaks would have made a real [Evil] section.
    EXPECT_EQ(file.readString("General", "carpetaCapturas", ""), "/tmp/a b [Evil] x=1");
    EXPECT_EQ(file.readString("Evil", "x", "none"), "none");
    // Names are refused, not repaired, because a changed name could not be found again under the
    // one asked for. The key "a=b" with the value v, for example, would read back as the key a
    // with the value "b=v".
    for (const auto& [section, key] : {std::pair{"General", "a=b"},
                                       {"General", ""},
                                       {"", "key"},
                                       {"Gen]eral", "key"},
                                       {"General", "a\nb"},
                                       {"General", "[x"}})
        EXPECT_THROW(file.writeString(section, key, "v"), ProfileWriteError) << section << " " << key;
}

TEST_F(ProfileFileTest, FailedRenameLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const QByteArray old = "[General]\ntop=1\nleft=2\n";
    put(old);
    ProfileFile file(path());
    QString written;
    // The step replaces the final rename and is handed the finished temporary file and its target.
    // Returning false reports failure, which the write must turn into ProfileWriteError after
    // removing the temporary file.
    file.setReplaceStep([&](const QString& temporary, const QString& target) {
        EXPECT_EQ(target, path());
        // The temporary file must be in the target's own folder, since a rename replaces a file in
        // one step only within the same file system.
        EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(path()).absolutePath());
        QFile complete(temporary);
        EXPECT_TRUE(complete.open(QIODevice::ReadOnly));
        written = QString::fromUtf8(complete.readAll());
        return false; // as if the machine stopped before the rename
    });
    EXPECT_THROW(file.writeInteger("General", "top", 500), ProfileWriteError);
    EXPECT_EQ(written, "[General]\ntop=500\nleft=2\n"); // the new file was complete beside it
    EXPECT_EQ(contents(), old);
    EXPECT_EQ(folderEntries(), QStringList{"Fotomarco.ini"});

    // An empty function brings the normal rename back, and the same object can write again after
    // the failure.
    file.setReplaceStep({});
    file.writeInteger("General", "top", 500);
    EXPECT_EQ(contents(), "[General]\ntop=500\nleft=2\n");
    EXPECT_EQ(folderEntries(), QStringList{"Fotomarco.ini"});
}

TEST_F(ProfileFileTest, WriteIntoAMissingOrReadOnlyFolderRaises)
{
    ProfileFile missing(dir_.filePath("gone/Fotomarco.ini"));
    EXPECT_THROW(missing.writeInteger("General", "top", 1), ProfileWriteError);
    // A write creates the file when needed, but not the folder that should hold it.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("gone")));

    // Permission bits do not stop root, so the write below would succeed. The check for the
    // missing folder has already run by then.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QByteArray old = "[General]\ntop=1\n";
    put(old);
    // The file itself stays writable; only the folder refuses new entries. That is enough to stop
    // the write, because it needs to create a temporary file beside the old one.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
    ProfileFile file(path());
    EXPECT_THROW(file.writeInteger("General", "top", 2), ProfileWriteError);
    // The rights come back before the comparison, so that the temporary folder can be deleted even
    // if that check fails.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(contents(), old);
}

TEST_F(ProfileFileTest, ReplacingKeepsPermissionsAndFollowsLinks)
{
    put("[General]\ntop=1\n", "real.ini");
    QFile::setPermissions(path("real.ini"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ReadGroup);
    ASSERT_TRUE(QFile::link(path("real.ini"), path("link.ini")));
    // The write goes through the link, and the file it points to must be the one replaced. A
    // rename onto link.ini would turn the link into a plain file and leave real.ini with the old
    // value.
    ProfileFile(path("link.ini")).writeInteger("General", "top", 2);
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(contents("real.ini"), "[General]\ntop=2\n");
    // The mask drops Qt's separate owner bits and compares only those for user, group and others.
    EXPECT_EQ(QFile::permissions(path("real.ini")) & 0x0777,
              (QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup) & 0x0777);
}

// One text as it might stand after the equals sign, with the number it must give; refused texts
// expect the caller's default.
struct IntegerCase {
    const char* text;
    int expected;
};

TEST(ProfileIntegerRule, ReadsDecimalAndBothHexadecimalForms)
{
    // No valid row yields this number, so getting it back proves that the text was refused.
    constexpr int def = -777;
    // Hexadecimal texts fill 32 bits and are then read as signed: 0xFFFFFFFF is -1, and
    // 0x100000000 needs a 33rd bit and is refused. Decimal texts must lie within the int range. A
    // minus may stand before the dollar form, so "-$10" is -16, but a sign after 0x is refused.
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", def},
        {"-2147483649", def},
        {"99999999999999999999", def},
        {"0x190", 400},
        {"0X1f", 31},
        {"0x0", 0},
        {"0xFFFFFFFF", -1},
        {"0x100000000", def},
        {"0x", def}, // only two characters: not hexadecimal, and not a number
        {"0x-1", def},
        {"0x$10", def},
        {"0xg", def},
        {"$10", 16},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$", def},
        {"-", def},
        {"", def},
        {"abc", def},
        {"12abc", def},
        {"1.5", def},
        {"1e3", def},
        {"1 2", def},
        {" 42 ", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::profileStringToInt(QString::fromLatin1(c.text), def), c.expected)
            << '"' << c.text << '"';
}

TEST_F(ProfileFileTest, IntegersAndBooleansFromTheFile)
{
    // Booleans go through the integer rule: 0x0 is false, 2 is true like other nonzero numbers,
    // and abc gives whichever default was passed. The width 0x190 is 256 + 144 = 400.
    put("[General]\nwidth=0x190\nFirstRun=0x0\nCheck=abc\nOn=2\n");
    ProfileFile file(path());
    EXPECT_EQ(file.readInteger("General", "width", 0), 400);
    EXPECT_FALSE(file.readBool("General", "FirstRun", true));
    EXPECT_TRUE(file.readBool("General", "Check", true)); // not a number: the default
    EXPECT_FALSE(file.readBool("General", "Check", false));
    EXPECT_TRUE(file.readBool("General", "On", false));
}

} // namespace
