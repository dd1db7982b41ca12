// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <array>

namespace {

// In the order of the output items of the popup menu.
const std::array<QString, 5> kFormatNames = {QStringLiteral("JPG"), QStringLiteral("GIF"),
                                             QStringLiteral("BMP"), QStringLiteral("PNG"),
                                             QStringLiteral("CLI")};

} // namespace

QString preferencesSection()
{
    return QString::fromLatin1(kPreferencesSection);
}

QString keyName(const Preference& p)
{
    return QString::fromLatin1(p.keyName);
}

// The nullptr check comes first because top, left, width, height and web have no default in the
// table; for those the result is a null QString.
QString defaultText(const Preference& p)
{
    return p.defaultValue ? QString::fromLatin1(p.defaultValue) : QString();
}

// Looks at the first character alone: "1" is true, "0" and nullptr are false.
bool defaultBool(const Preference& p)
{
    return p.defaultValue && p.defaultValue[0] == '1';
}

QString preferencesPath(const QString& folder)
{
    const QString fileName = QString::fromLatin1(kPreferencesFileName);
    return folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
}

// Each axis is tested on its own: on a 1920 x 1080 screen the corner (2000, 500) becomes (960,
// 500), while x = 1920 exactly stays.
QPoint bringBackOnScreen(QPoint corner, QSize screen)
{
    if (screen.height() < corner.y())
        corner.setY(screen.height() / 2);
    if (screen.width() < corner.x())
        corner.setX(screen.width() / 2);
    return corner;
}

QString formatValue(int index)
{
    return index >= 0 && index < static_cast<int>(kFormatNames.size()) ? kFormatNames[index] : QString();
}

// Undoes formatValue by a linear search: "PNG" gives 3, "png" gives -1, and formatValue turns that
// -1 into an empty string.
int formatIndex(const QString& value)
{
    for (std::size_t i = 0; i < kFormatNames.size(); ++i)
        if (value == kFormatNames[i])
            return static_cast<int>(i);
    return -1;
}
