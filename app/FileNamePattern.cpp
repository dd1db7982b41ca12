// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileNamePattern.h"

namespace {

bool esMarcadorFecha(QChar c)
{
    return c == u'd' || c == u'm' || c == u'a' || c == u'h' || c == u's';
}

} // namespace

QString expandPattern(const QString& patron, const QString& tituloVentana, const QDateTime& ahora,
                      std::int32_t numero)
{
    const QDate fecha = ahora.date();
    const QTime hora = ahora.time();

    // Date and time placeholders never overlap and their values are digits, which can
    // form no new placeholder, so one left-to-right pass gives what replacing each of
    // them in turn gives; it also tells month from minute by the placeholder before.
    QString nombre;
    nombre.reserve(patron.size() + 16);
    QChar anterior;
    for (qsizetype i = 0; i < patron.size(); ++i) {
        if (patron[i] == u'%' && i + 1 < patron.size() && esMarcadorFecha(patron[i + 1])) {
            const QChar c = patron[i + 1];
            int valor = 0;
            if (c == u'd')
                valor = fecha.day();
            else if (c == u'm')
                valor = anterior == u'h' ? hora.minute() : fecha.month();
            else if (c == u'a')
                valor = fecha.year();
            else if (c == u'h')
                valor = hora.hour();
            else
                valor = hora.second();
            nombre += QString::number(valor);
            anterior = c;
            ++i;
        } else {
            nombre += patron[i];
        }
    }

    nombre.replace(QStringLiteral("%titulo"), tituloVentana);
    nombre.replace(QStringLiteral("%n"), QString::number(numero));

    // Characters a file name may not hold. NUL ends a path on this system, so it goes too.
    for (const QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|', u'\0'})
        nombre.replace(c, u' ');
    return nombre;
}

QString shortenTitle(const QString& titulo, int maxCaracteres)
{
    qsizetype i = 0;
    for (int caracteres = 0; i < titulo.size() && caracteres < maxCaracteres; ++caracteres) {
        if (titulo[i].isHighSurrogate() && i + 1 < titulo.size() && titulo[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return titulo.left(i);
}

QString previewFileName(const QString& pattern, const QString& windowTitle, std::int32_t captures)
{
    return expandPattern(pattern, windowTitle, QDateTime::currentDateTime(), captures);
}
