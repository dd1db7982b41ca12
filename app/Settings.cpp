// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <array>

namespace {

// In the order of the output items of the popup menu.
const std::array<QString, 5> kFormatos = {QStringLiteral("JPG"), QStringLiteral("GIF"), QStringLiteral("BMP"),
                                          QStringLiteral("PNG"), QStringLiteral("CLI")};

} // namespace

QString preferencesSection()
{
    return QString::fromLatin1(kPreferencesSection);
}

QString keyName(const Preference& p)
{
    return QString::fromLatin1(p.keyName);
}

QString defaultText(const Preference& p)
{
    return p.defaultValue ? QString::fromLatin1(p.defaultValue) : QString();
}

bool defaultBool(const Preference& p)
{
    return p.defaultValue && p.defaultValue[0] == '1';
}

QString preferencesPath(const QString& carpeta)
{
    const QString archivo = QString::fromLatin1(kPreferencesFileName);
    return carpeta.endsWith(u'/') ? carpeta + archivo : carpeta + u'/' + archivo;
}

QPoint bringBackOnScreen(QPoint esquina, QSize pantalla)
{
    if (pantalla.height() < esquina.y())
        esquina.setY(pantalla.height() / 2);
    if (pantalla.width() < esquina.x())
        esquina.setX(pantalla.width() / 2);
    return esquina;
}

QString formatValue(int indice)
{
    return indice >= 0 && indice < static_cast<int>(kFormatos.size()) ? kFormatos[indice] : QString();
}

int formatIndex(const QString& valor)
{
    for (std::size_t i = 0; i < kFormatos.size(); ++i)
        if (valor == kFormatos[i])
            return static_cast<int>(i);
    return -1;
}
