// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Profile.h"

#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// One line of the file as it stands on disk, so lines we do not rewrite go back
// byte for byte.
struct Line {
    QByteArray text; // without the line end
    QByteArray end;  // "\n", "\r\n" or empty for a last line without one
};

// Other covers blank lines, comments and lines without a usable key; they are never matched, only
// copied.
enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    QString name;  // section name or key, trimmed
    QString value; // trimmed value of a key line
};

constexpr char utf8Bom[] = "\xEF\xBB\xBF";

// Joining text and end of all the lines gives back the exact input, which writeString relies on.
// "a=1\r\nb" gives {"a=1", "\r\n"} and {"b", ""}; a final newline adds no empty line after it, and
// empty input gives no lines.
std::vector<Line> splitLines(const QByteArray& bytes)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            lines.push_back({bytes.mid(start), {}});
            break;
        }
        qsizetype textEnd = newline;
        // The test against start keeps an empty line at the very beginning from looking at index
        // -1. A CR without an LF after it stays in the text.
        if (textEnd > start && bytes[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back({bytes.mid(start, textEnd - start), bytes.mid(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return lines;
}

// Works on a decoded copy, so the bytes of the line are untouched. Only the first line of the file
// may carry a byte order mark, hence the flag.
Parsed parse(const Line& line, bool first)
{
    QByteArray bytes = line.text;
    if (first && bytes.startsWith(utf8Bom))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes).trimmed();
    Parsed parsed;
    if (text.startsWith(QLatin1Char('['))) {
        // A header without "]" runs to the end of the line: "[General" still names General. Text
        // after the first "]" is ignored.
        qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = text.size();
        parsed.kind = LineKind::Section;
        parsed.name = text.mid(1, close - 1).trimmed();
        return parsed;
    }
    // Tested before the search for "=", so that "; a=1" stays a comment and does not become a key.
    if (text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return parsed;
    // The first "=" splits the line, so a value may hold more of them: "u=a=b" gives key "u" and
    // value "a=b".
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return parsed;
    parsed.name = text.left(equals).trimmed();
    if (parsed.name.isEmpty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.value = text.mid(equals + 1).trimmed();
    return parsed;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A file that is missing gives no bytes, so reads end in the default and a write starts from an
// empty list of lines.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The value of the first key of that name in a section of that name.
std::optional<QString> findValue(const std::vector<Line>& lines, const QString& section, const QString& key)
{
    // False until a matching header is met, so keys above the first section cannot match. A later
    // section of the same name turns it on again, and its keys are searched as well.
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed parsed = parse(lines[i], i == 0);
        if (parsed.kind == LineKind::Section)
            inSection = sameName(parsed.name, section);
        else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, key))
            return parsed.value;
    }
    return std::nullopt;
}

// Length counts UTF-16 units. With a limit of 2047, a pair whose first half is unit 2047 is
// dropped whole and 2046 units are returned.
QString cutToLength(const QString& value, int length)
{
    if (value.size() <= length)
        return value;
    qsizetype cut = length;
    if (cut > 0 && value[cut - 1].isHighSurrogate())
        --cut; // never leave half a character
    return value.left(cut);
}

// POSIX rename replaces an existing target in one step, where QFile::rename would refuse to
// overwrite it. Both paths must be on the same file system.
bool replaceByRename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Flushes the folder entry, so that the rename itself survives a power cut. It is best effort: the
// new file is already in place, and a failure is not reported.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool isSingleLine(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

std::optional<std::uint32_t> parseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the value before a step is at most 0xFFFFFFFF and the
        // 64-bit product cannot overflow, however long the text. "100000000" is refused at its
        // ninth digit.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

int profileStringToInt(const QString& rawText, int defaultValue)
{
    const QString text = rawText.trimmed();
    // No sign is accepted before "0x": "-0x10" goes on to the decimal loop, fails at the "x" and
    // gives the default. So does a bare "0x".
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        const auto hex = parseHex(QStringView(text).mid(2));
        return hex ? static_cast<std::int32_t>(*hex) : defaultValue;
    }
    QStringView rest(text);
    bool negative = false;
    if (!rest.isEmpty() && (rest[0] == QLatin1Char('-') || rest[0] == QLatin1Char('+'))) {
        negative = rest[0] == QLatin1Char('-');
        rest = rest.mid(1);
    }
    if (!rest.isEmpty() && rest[0] == QLatin1Char('$')) {
        const auto hex = parseHex(rest.mid(1));
        if (!hex)
            return defaultValue;
        // Hexadecimal wraps to 32 bits, as a register would hold it.
        const std::uint32_t magnitude = *hex;
        // Unsigned subtraction wraps without overflow: "-$10" gives -16.
        return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    }
    if (rest.isEmpty())
        return defaultValue;
    std::int64_t value = 0;
    for (const QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return defaultValue;
        value = value * 10 + (c.unicode() - '0');
        // The limit is one above the largest int so that "-2147483648" gets through; the same
        // digits without the minus are refused after the sign is applied.
        if (value > 2147483648LL)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return defaultValue;
    return static_cast<int>(value);
}

ProfileFile::ProfileFile(QString path) : path_(std::move(path))
{
}

// Reads the whole file on each call. A key with nothing after "=" counts as found and returns an
// empty string, and the default is returned without being cut.
QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto value = findValue(splitLines(readAll(path_)), section.trimmed(), key.trimmed());
    return value ? cutToLength(*value, maxValueLength) : defaultValue;
}

int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto value = findValue(splitLines(readAll(path_)), section.trimmed(), key.trimmed());
    return value ? profileStringToInt(*value, defaultValue) : defaultValue;
}

void ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

// Checks the names, edits the lines in memory, writes them to a temporary file and renames it over
// the target. The target is not touched before the rename, so a failure in an earlier step leaves
// it whole.
void ProfileFile::writeString(const QString& rawSection, const QString& rawKey, const QString& rawValue)
{
    const QString section = rawSection.trimmed();
    const QString key = rawKey.trimmed();
    // A "]" would end the header early when read back: "a]b" would be found as "a".
    if (section.isEmpty() || !isSingleLine(section) || section.contains(QLatin1Char(']')))
        throw ProfileWriteError("Invalid section name: " + section.toStdString());
    // These keys would not read back as written: "=" would split the name sooner, and the leading
    // characters would make the line a header or a comment.
    if (key.isEmpty() || !isSingleLine(key) || key.contains(QLatin1Char('=')) ||
        key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char(';')) ||
        key.startsWith(QLatin1Char('#')))
        throw ProfileWriteError("Invalid key name: " + key.toStdString());
    QString value = rawValue;
    // CR LF goes first, so that the pair becomes one space and not two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    // A link is followed, so the rename replaces the file it names and not the link.
    QString target = path_;
    const QFileInfo info(path_);
    if (info.isSymLink())
        target = info.symLinkTarget();

    std::vector<Line> lines = splitLines(readAll(target));
    QByteArray lineEnd = "\n";
    for (const Line& line : lines) {
        if (!line.end.isEmpty()) {
            lineEnd = line.end;
            break;
        }
    }
    const QByteArray newLine = key.toUtf8() + '=' + value.toUtf8();

    // Rewrite the key where it stands; else add it after the last line of the first
    // section of that name; else add the section at the end.
    bool inSection = false;
    bool done = false;
    // Index where a new key line would go. It is at least 1, because it always follows a header,
    // so the line before it exists.
    std::optional<std::size_t> insertAt;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        const Parsed parsed = parse(lines[i], i == 0);
        if (parsed.kind == LineKind::Section) {
            inSection = sameName(parsed.name, section);
            // Only the first section of that name sets the insertion point; later ones are still
            // searched for the key. In "[A]", "x=1", "", "[B]" the point moves from 1 to 2 and
            // stays before the blank line.
            inFirstSection = inSection && !insertAt;
            if (inFirstSection)
                insertAt = i + 1;
        } else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
            // The line keeps its own line end. The loop then stops, so later duplicates of the key
            // are left alone.
            lines[i].text = newLine;
            done = true;
        } else if (inFirstSection && !QString::fromUtf8(lines[i].text).trimmed().isEmpty()) {
            insertAt = i + 1;
        }
    }
    if (!done) {
        if (insertAt) {
            // Without a line end here, "x=1" and a new "y=2" would run together as "x=1y=2".
            if (lines[*insertAt - 1].end.isEmpty())
                lines[*insertAt - 1].end = lineEnd;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), Line{newLine, lineEnd});
        } else {
            if (!lines.empty()) {
                if (lines.back().end.isEmpty())
                    lines.back().end = lineEnd;
                // Sets the new section off with a blank line, unless the file already ends with
                // one.
                if (!QString::fromUtf8(lines.back().text).trimmed().isEmpty())
                    lines.push_back({{}, lineEnd});
            }
            lines.push_back({'[' + section.toUtf8() + ']', lineEnd});
            lines.push_back({newLine, lineEnd});
        }
    }

    QByteArray bytes;
    for (const Line& line : lines)
        bytes += line.text + line.end;

    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    // Placed in the target's folder because a rename cannot cross file systems.
    QTemporaryFile temporary(folder + QStringLiteral("/.") + targetInfo.fileName() +
                             QStringLiteral(".XXXXXX"));
    const auto fail = [&](const char* what) {
        throw ProfileWriteError(std::string(what) + ": " + QFile::encodeName(target).toStdString());
    };
    if (!temporary.open())
        fail("Cannot create a file beside");
    // Qt's buffer must be flushed before fsync can send the data to disk, and both come before the
    // rename, so that the target's name never points to contents not yet stored.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        fail("Cannot write a file beside");
    // Temporary files are created for their owner alone, so the old file's permissions are copied,
    // or 0644 is used for a new file, before the rename makes it visible.
    const QFile::Permissions permissions = targetInfo.exists()
                                               ? targetInfo.permissions()
                                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                     QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    temporary.setPermissions(permissions);
    const QString temporaryPath = temporary.fileName();
    temporary.close();
    const bool replaced =
        replaceStep_ ? replaceStep_(temporaryPath, target) : replaceByRename(temporaryPath, target);
    if (!replaced)
        fail("Cannot replace");
    // Left on until now, so that every failure above removes the temporary file when the exception
    // unwinds.
    temporary.setAutoRemove(false);
    syncFolder(folder);
}

} // namespace platform
