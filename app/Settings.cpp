#include "app/Settings.h"

#include <array>

namespace {

// In the order of the output items of the popup menu.
const std::array<QString, 5> kFormatos = {QStringLiteral("JPG"), QStringLiteral("GIF"), QStringLiteral("BMP"),
                                          QStringLiteral("PNG"), QStringLiteral("CLI")};

} // namespace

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
