// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace platform {

// An INI file read and written one key per call, with no caching:
// - sections ("[General]") and keys match case-insensitively; surrounding spaces of
//   section names, keys and values do not count;
// - lines before the first section, comments (";", "#") and lines without "=" are
//   never matched and survive every write unchanged, as do all other keys, sections
//   and their order; a duplicated key answers with its first occurrence;
// - a missing file, section or key reads as the default;
// - text is UTF-8 (bytes that are not UTF-8 read as replacement characters and are
//   written back unchanged in lines that are not rewritten); CR LF and LF line ends
//   are both read, and new lines take the file's own line end;
// - a write goes to a temporary file in the same folder which is then renamed over the
//   old one, so the file on disk is always either the old one or the new one.
class ProfileFile {
public:
    // Longest value a read returns, in characters.
    static constexpr int maxValueLength = 2047;

    explicit ProfileFile(QString path);

    const QString& path() const noexcept { return path_; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // The integer rules: text longer than two characters starting "0x" or "0X" is
    // hexadecimal from its third character; otherwise a decimal number with an
    // optional sign, where a leading "$" (after the sign) means hexadecimal.
    // Hexadecimal takes up to 32 bits (so "$FFFFFFFF" is -1). Anything else, or a
    // decimal number outside 32 bits, gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const
    {
        return readInteger(section, key, defaultValue ? 1 : 0) != 0;
    }

    // Raise ProfileWriteError when the file cannot be written (folder missing, no
    // permission, disk full); the old file is then left as it was. Line breaks in a
    // value are written as spaces; a section or key that cannot be written as one line
    // (empty, a line break, "=" in a key, "]" in a section) raises ProfileWriteError.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value)
    {
        writeInteger(section, key, value ? 1 : 0);
    }

    // Tests: replaces the step that renames the written temporary file over the old
    // one. It returns false to report a failure (the temporary file is then removed).
    using ReplaceStep = std::function<bool(const QString& temporaryPath, const QString& targetPath)>;
    void setReplaceStep(ReplaceStep step) { replaceStep_ = std::move(step); }

private:
    QString path_;
    ReplaceStep replaceStep_;
};

// The integer rule of ProfileFile::readInteger on a value already read.
int profileStringToInt(const QString& text, int defaultValue);

} // namespace platform
