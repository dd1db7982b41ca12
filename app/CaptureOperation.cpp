// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CaptureOperation.h"

#include "app/FileNamePattern.h"
#include "gif/GIFImage.h"
#include "platform/PlatformError.h"
#include "platform/PlatformServices.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// Anything but a directory at the path counts as taken, a link included, so that a
// capture never writes through a link.
bool ocupado(const QString& ruta)
{
    struct stat st {};
    const QByteArray nombre = QFile::encodeName(ruta);
    return ::lstat(nombre.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void crearCarpetaSiFalta(const QString& carpeta)
{
    if (!QFileInfo(carpeta).isDir())
        QDir().mkdir(carpeta); // one level; a failure shows later as a save error
}

QString extensionDe(FormatoSalida formato)
{
    switch (formato) {
    case FormatoSalida::JPG:
        return QStringLiteral(".jpg");
    case FormatoSalida::GIF:
        return QStringLiteral(".gif");
    case FormatoSalida::BMP:
        return QStringLiteral(".bmp");
    case FormatoSalida::PNG:
        return QStringLiteral(".png");
    case FormatoSalida::Portapapeles:
        break;
    }
    return {};
}

} // namespace

gif::ColourReductionMode modoDePaleta(int indice)
{
    switch (indice) {
    case 0:
        return gif::ColourReductionMode::reduceQuantizeWindows;
    case 1:
        return gif::ColourReductionMode::reduceWindows256;
    case 2:
        return gif::ColourReductionMode::reduceWindowsGray;
    case 3:
        return gif::ColourReductionMode::reduceMonochrome;
    case 4:
        return gif::ColourReductionMode::reduceHighQuality;
    default:
        return gif::ColourReductionMode::reduceNetscape;
    }
}

namespace {

void guardar(CaptureHost& host, CaptureBuffers& buffers, FormatoSalida formato, const QString& ruta)
{
    switch (formato) {
    case FormatoSalida::JPG:
        saveJpg(buffers.bitmap, ruta, host.ajustes().calidadJPG, buffers.escritores);
        break;
    case FormatoSalida::GIF: {
        auto imagen = std::make_unique<gif::TGIFImage>();
        imagen->setReductionMode(modoDePaleta(host.ajustes().paletaGIF));
        imagen->assign(&buffers.bitmap);
        imagen->saveToFile(QFile::encodeName(ruta).toStdString());
        break;
    }
    case FormatoSalida::BMP:
        saveBmp(buffers.bitmap, ruta, buffers.escritores);
        break;
    case FormatoSalida::PNG:
        savePng(buffers.bitmap, ruta, buffers.escritores);
        break;
    case FormatoSalida::Portapapeles:
        break;
    }
}

// Brings the main window back and restores its title when an error ends the capture
// early.
class Restaurar {
public:
    Restaurar(CaptureHost& host, QString titulo) : host_(host), titulo_(std::move(titulo)) {}
    ~Restaurar()
    {
        if (!activo_)
            return;
        try {
            if (oculta_)
                host_.mostrar();
            host_.ponerTitulo(titulo_);
        } catch (...) {
        }
    }
    Restaurar(const Restaurar&) = delete;
    Restaurar& operator=(const Restaurar&) = delete;

    void oculta(bool valor) { oculta_ = valor; }
    void terminar() { activo_ = false; }

private:
    CaptureHost& host_;
    QString titulo_;
    bool oculta_ = false;
    bool activo_ = true;
};

// Bytes of a name on disk.
qsizetype bytesEnDisco(const QString& texto)
{
    return QFile::encodeName(texto).size();
}

// The longest start of the text that takes at most maxBytes on disk, never cutting a
// character in half.
QString cortarABytes(const QString& texto, qsizetype maxBytes)
{
    if (bytesEnDisco(texto) <= maxBytes)
        return texto;
    QString corte;
    qsizetype usados = 0;
    for (qsizetype i = 0; i < texto.size();) {
        const qsizetype largo =
            texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate() ? 2 : 1;
        const qsizetype bytes = bytesEnDisco(texto.mid(i, largo));
        if (usados + bytes > maxBytes)
            break;
        corte += texto.mid(i, largo);
        usados += bytes;
        i += largo;
    }
    return corte;
}

// A base of this many bytes stays when the numbers of the free-name search grow long.
constexpr qsizetype kBaseMinima = 32;

} // namespace

QString ajustarNombre(const QString& base, const QStringList& numeros, const QString& extension)
{
    const qsizetype libres = kMaxBytesNombre - bytesEnDisco(extension);
    QString sufijo = numeros.join(QString());
    if (bytesEnDisco(base + sufijo) <= libres)
        return base + sufijo;
    const qsizetype paraBase = libres - bytesEnDisco(sufijo);
    const qsizetype minima = std::min(bytesEnDisco(base), kBaseMinima);
    if (paraBase >= minima)
        return cortarABytes(base, paraBase) + sufijo;
    const QString corta = cortarABytes(base, minima);
    qsizetype primero = 0;
    while (primero + 1 < numeros.size() && bytesEnDisco(corta + sufijo) > libres)
        sufijo = QStringList(numeros.mid(++primero)).join(QString());
    return cortarABytes(corta, libres - bytesEnDisco(sufijo)) + sufijo;
}

QString nombreLibre(const QString& carpeta, const QString& nombre, const QString& extension)
{
    // Each attempt appends its number: x, x [2], x [2] [3], ... Whatever does not fit in
    // a file name is taken off the base first and then off the oldest numbers, so the
    // newest one, which makes the name new, always stays.
    QStringList numeros;
    QString candidato = ajustarNombre(nombre, numeros, extension);
    int intento = 1;
    while (ocupado(carpeta + candidato + extension)) {
        ++intento;
        numeros.append(QStringLiteral(" [") + QString::number(intento) + u']');
        candidato = ajustarNombre(nombre, numeros, extension);
    }
    return candidato;
}

void realizarCaptura(CaptureHost& host, const platform::PlatformServices& servicios, CaptureBuffers& buffers,
                     CaptureState estado)
{
    platform::WindowQueries& ventanas = servicios.windows();
    platform::ScreenGrabber& pantalla = servicios.screen();
    const ModoCaptura modo = host.ajustes().modo;
    if (modo == ModoCaptura::VentanaActiva && host.ventanaPrincipalActiva()) {
        host.mensaje(textos::guardiaVentanaActiva, QStringLiteral("Error"), Icono::Informacion);
        return;
    }

    host.habilitarUltimaCaptura();
    ++estado.numeroCaptura;
    const QString tituloAnterior = host.titulo();
    host.ponerTitulo(QStringLiteral("Capturando..."));
    Restaurar restaurar(host, tituloAnterior);

    const QString tituloActivo = cortarTitulo(ventanas.windowTitle(ventanas.activeWindow()));
    crearCarpetaSiFalta(estado.carpetaCapturas);

    graphics::Bitmap& bitmap = buffers.bitmap;
    QRect rect;
    bool avisar = false;
    if (modo == ModoCaptura::Marco) {
        host.ponerAlFrente();
        rect = host.areaEnPantalla();
    } else {
        host.ocultarYEsperar();
        restaurar.oculta(true);
        if (modo == ModoCaptura::VentanaActiva) {
            // No window in front (no window manager, nothing focused): the whole screen.
            const std::optional<QRect> ventana = ventanas.outerRect(ventanas.activeWindow());
            rect = ventana.value_or(pantalla.primaryScreenRect());
            avisar = !ventana && !ventanas.knowsEveryWindow() && !buffers.avisoVentanaDesconocida;
        } else
            rect = pantalla.primaryScreenRect();
    }
    // A frame narrowed below its margins has no area: an empty picture.
    QString rechazo;
    if (rect.width() <= 0 || rect.height() <= 0) {
        bitmap.clear();
    } else {
        try {
            pantalla.grab(rect, bitmap);
        } catch (const platform::CaptureRefused& e) {
            rechazo = QString::fromUtf8(e.what());
            bitmap.clear();
        }
    }
    if (modo != ModoCaptura::Marco) {
        host.mostrar();
        restaurar.oculta(false);
    }
    if (avisar && rechazo.isEmpty()) {
        buffers.avisoVentanaDesconocida = true;
        host.mensaje(textos::ventanaDesconocida, QStringLiteral("Ventana activa"), Icono::Informacion);
    }
    if (!rechazo.isEmpty()) {
        // The desktop gave no picture: say why; nothing is saved.
        host.mensaje(rechazo, QStringLiteral("Error"), Icono::Error);
        return;
    }

    const FormatoSalida formato = host.ajustes().formato;
    QString nombre;
    QString extension;
    bool fallo = false;
    if (formato == FormatoSalida::Portapapeles) {
        servicios.clipboard().setBitmap(bitmap);
    } else {
        nombre = expandirPatron(host.ajustes().patronNombres, tituloActivo, QDateTime::currentDateTime(),
                                estado.numeroCaptura);
        extension = extensionDe(formato);
        if (!estado.carpetaCapturas.endsWith(u'/'))
            estado.carpetaCapturas += u'/';
        nombre = nombreLibre(estado.carpetaCapturas, nombre, extension);
        try {
            guardar(host, buffers, formato, estado.carpetaCapturas + nombre + extension);
        } catch (...) {
            host.mensaje(textos::errorGuardar + estado.carpetaCapturas, QStringLiteral("Error"),
                         Icono::Error);
            fallo = true;
        }
    }
    bitmap.clear(); // the pixel memory stays for the next capture

    if (host.conSonido())
        host.sonar();
    restaurar.terminar();
    host.ponerTitulo(tituloAnterior);
    host.ponerAlFrente();
    host.grabacionTerminada();

    if (!fallo) {
        host.ponerUltimaCaptura(estado.carpetaCapturas + nombre + extension);
        if (!host.dialogoSuprimido() && formato != FormatoSalida::Portapapeles)
            host.mostrarDialogoGuardada();
    }
    if (formato == FormatoSalida::Portapapeles)
        host.mensaje(textos::copiada, QStringLiteral("Captura realizada"), Icono::Informacion);
}
