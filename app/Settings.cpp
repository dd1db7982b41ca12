// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <array>

namespace {

// In the order of the output items of the popup menu.
const std::array<QString, 5> kFormatos = {QStringLiteral("JPG"), QStringLiteral("GIF"), QStringLiteral("BMP"),
                                          QStringLiteral("PNG"), QStringLiteral("CLI")};

} // namespace

QString seccionPreferencias()
{
    return QString::fromLatin1(kSeccionPreferencias);
}

QString clave(const Preferencia& p)
{
    return QString::fromLatin1(p.clave);
}

QString textoPorDefecto(const Preferencia& p)
{
    return p.porDefecto ? QString::fromLatin1(p.porDefecto) : QString();
}

bool logicoPorDefecto(const Preferencia& p)
{
    return p.porDefecto && p.porDefecto[0] == '1';
}

QString rutaPreferencias(const QString& carpeta)
{
    const QString archivo = QString::fromLatin1(kArchivoPreferencias);
    return carpeta.endsWith(u'/') ? carpeta + archivo : carpeta + u'/' + archivo;
}

QPoint traerDeVuelta(QPoint esquina, QSize pantalla)
{
    if (pantalla.height() < esquina.y())
        esquina.setY(pantalla.height() / 2);
    if (pantalla.width() < esquina.x())
        esquina.setX(pantalla.width() / 2);
    return esquina;
}

QString valorFormato(int indice)
{
    return indice >= 0 && indice < static_cast<int>(kFormatos.size()) ? kFormatos[indice] : QString();
}

int indiceFormato(const QString& valor)
{
    for (std::size_t i = 0; i < kFormatos.size(); ++i)
        if (valor == kFormatos[i])
            return static_cast<int>(i);
    return -1;
}
