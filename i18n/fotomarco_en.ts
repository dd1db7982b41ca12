<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Gracias por usar Fotomarco.
Este programa es gratuito.
Ubica el marco transparente sobre
la zona que quieras capturar y
presiona &quot;Capturar!&quot; o CTRL+F12.
Las capturas se guardan en la
carpeta &quot;Capturas Fotomarco&quot;.
Puedes elegir JPG, GIF, BMP o PNG,
o copiar la imagen al portapapeles.
Con clic derecho sobre la ventana
se abre el menú de opciones.
Se entrega tal cual, sin garantías.
Sugerencias y errores: escríbenos
a la dirección de arriba.
¡Que lo disfrutes!</source>
        <translation>Thank you for using Fotomarco.
This program is free.
Place the see-through frame over
the area you want to capture and
press &quot;Capture!&quot; or CTRL+F12.
Captures are saved in the
&quot;Capturas Fotomarco&quot; folder.
You can choose JPG, GIF, BMP or PNG,
or copy the picture to the clipboard.
Right-click the window
to open the options menu.
Provided as is, without warranty.
Suggestions and bugs: write to us
at the address above.
Enjoy!</translation>
    </message>
    <message>
        <source>Acerca de Fotomarco </source>
        <translation>About Fotomarco </translation>
    </message>
    <message>
        <source>Cerrar ventana</source>
        <translation>Close window</translation>
    </message>
    <message>
        <source>Desarrollado en Argentina por:</source>
        <translation>Developed in Argentina by:</translation>
    </message>
    <message>
        <source>Enviar un mail...</source>
        <translation>Send an e-mail...</translation>
    </message>
    <message>
        <source>¡¡¡ Felicitaciones !!! Descubriste un código oculto :-P !!!</source>
        <translation>Congratulations!!! You found a hidden code :-P !!!</translation>
    </message>
</context>
<context>
    <name>AfterCaptureDialog</name>
    <message>
        <source>Captura guardada en:</source>
        <translation>Capture saved in:</translation>
    </message>
    <message>
        <source>Abrir archivo</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Abrir el archivo con el programa asociado</source>
        <translation>Open the file with its program</translation>
    </message>
    <message>
        <source>Abrir carpeta y localizar archivo</source>
        <translation>Open folder and show file</translation>
    </message>
    <message>
        <source>Abrir la carpeta de capturas</source>
        <translation>Open the capture folder</translation>
    </message>
    <message>
        <source>Enviar por email</source>
        <translation>Send by e-mail</translation>
    </message>
    <message>
        <source>Enviar por email como dato adjunto</source>
        <translation>Send by e-mail as an attachment</translation>
    </message>
    <message>
        <source>(utilizando la cuenta predeterminada del programa de correo)</source>
        <translation>(with the mail program&apos;s default account)</translation>
    </message>
    <message>
        <source>Eliminar</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Eliminar archivo del disco</source>
        <translation>Delete the file from disk</translation>
    </message>
    <message>
        <source>No volver a mostrar este mensaje</source>
        <translation>Don&apos;t show this message again</translation>
    </message>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Enviando por correo electrónico </source>
        <translation>Sending by e-mail </translation>
    </message>
    <message>
        <source>¿Eliminar permanentemente el archivo?</source>
        <translation>Delete the file permanently?</translation>
    </message>
    <message>
        <source>Confirmar eliminar</source>
        <translation>Confirm delete</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Error desconocido</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>CaptureOperation</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Capturando...</source>
        <translation>Capturing...</translation>
    </message>
    <message>
        <source>Ventana activa</source>
        <translation>Active window</translation>
    </message>
    <message>
        <source>Captura realizada</source>
        <translation>Capture taken</translation>
    </message>
    <message>
        <source>Para usar el modo de captura de ventana activa debes pulsar las teclas CTRL + F12 estando en la ventana que deseas capturar.</source>
        <translation>To capture the active window, press CTRL + F12 while you are in the window you want to capture.</translation>
    </message>
    <message>
        <source>La imagen no se pudo guardar en la carpeta de capturas. Verifica que la carpeta exista y que tenga permisos de escritura.</source>
        <translation>The picture could not be saved in the capture folder. Check that the folder exists and that it can be written to.</translation>
    </message>
    <message>
        <source>La imagen fue copiada al portapapeles.</source>
        <translation>The picture was copied to the clipboard.</translation>
    </message>
    <message>
        <source>El escritorio no informa dónde está la ventana activa, así que se capturó la pantalla completa. Las ventanas X11 sí se capturan solas.</source>
        <translation>The desktop does not tell where the active window is, so the whole screen was captured. X11 windows are captured on their own.</translation>
    </message>
    <message>
        <source>Para grabar la ventana activa debes pulsar las teclas CTRL + SHIFT + F12 estando en la ventana que deseas grabar.</source>
        <translation>To record the active window, press CTRL + SHIFT + F12 while you are in the window you want to record.</translation>
    </message>
    <message>
        <source>La grabación se detuvo al llegar al límite de 5 minutos.</source>
        <translation>The recording stopped at its limit of 5 minutes.</translation>
    </message>
    <message>
        <source>La grabación se detuvo al llegar al límite de 200 MB.</source>
        <translation>The recording stopped at its limit of 200 MB.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Uso: fotomarco [OPCIÓN]
Captura una zona de la pantalla a través de un marco transparente.
Sin opciones abre la ventana de captura.

Opciones:
  -h, --help      muestra esta ayuda y termina
      --version   muestra la versión y termina
      --capturar  pide a la ventana de Fotomarco abierta que capture como
                  con CTRL+F12 (para asignarlo a un atajo del escritorio)
      --grabar    empieza o detiene la grabación de GIF animado en la ventana
                  abierta, como CTRL+SHIFT+F12

Si Fotomarco ya está abierto, iniciarlo otra vez trae su ventana al frente.

Teclas: CTRL+F12 captura desde cualquier programa y CTRL+SHIFT+F12 empieza o
detiene una grabación de GIF animado; en la ventana, las flechas
cambian el tamaño del marco y CTRL+flechas lo mueven; F1 abre la ayuda rápida.
Más información: man fotomarco
</source>
        <translation>Usage: fotomarco [OPTION]
Captures an area of the screen through a see-through frame.
Without options it opens the capture window.

Options:
  -h, --help      show this help and exit
      --version   show the version and exit
      --capturar  ask the open Fotomarco window to capture, as
                  CTRL+F12 does (to bind to a desktop shortcut)
      --grabar    start or stop an animated GIF recording in the open
                  window, as CTRL+SHIFT+F12 does

If Fotomarco is already open, starting it again brings its window to the front.

Keys: CTRL+F12 captures from any program and CTRL+SHIFT+F12 starts or
stops an animated GIF recording; in the window, the arrow keys
resize the frame and CTRL+arrow keys move it; F1 opens the quick help.
More information: man fotomarco
</translation>
    </message>
</context>
<context>
    <name>GifRecorder</name>
    <message>
        <source>La pantalla cambió de tamaño durante la grabación; el GIF guarda lo grabado hasta ese momento.</source>
        <translation>The screen changed size during the recording; the GIF keeps what was recorded until then.</translation>
    </message>
</context>
<context>
    <name>Language</name>
    <message>
        <source>fotomarco: FOTOMARCO_LANG=%1 no es es ni en; se usa el idioma del sistema.</source>
        <translation>fotomarco: FOTOMARCO_LANG=%1 is neither es nor en; using the system&apos;s language.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>capturar</source>
        <translation>capture</translation>
    </message>
    <message>
        <source>grabar GIF animado</source>
        <translation>record an animated GIF</translation>
    </message>
    <message>
        <source>Este escritorio no deja que los programas registren %1 %2.

%3 en la configuración de teclado del escritorio:%4

- GNOME: Configuración &gt; Teclado &gt; Atajos personalizados
- KDE Plasma: Preferencias del sistema &gt; Atajos
- sway: agregue a ~/.config/sway/config %5%6

Mientras tanto %7.</source>
        <translation>This desktop does not let programs register %1 %2.

%3 in the desktop&apos;s keyboard settings:%4

- GNOME: Settings &gt; Keyboard &gt; Custom Shortcuts
- KDE Plasma: System Settings &gt; Shortcuts
- sway: add to ~/.config/sway/config %5%6

Meanwhile %7.</translation>
    </message>
    <message>
        <source>la hot-key</source>
        <translation>the hot key</translation>
    </message>
    <message>
        <source>las hot-keys</source>
        <translation>the hot keys</translation>
    </message>
    <message>
        <source>Asígnela a este comando</source>
        <translation>Bind it to this command</translation>
    </message>
    <message>
        <source>Asígnelas a estos comandos</source>
        <translation>Bind them to these commands</translation>
    </message>
    <message>
        <source>la línea</source>
        <translation>the line</translation>
    </message>
    <message>
        <source>las líneas</source>
        <translation>the lines</translation>
    </message>
    <message>
        <source>se captura con el botón &quot;Capturar!&quot;</source>
        <translation>capture with the &quot;Capture!&quot; button</translation>
    </message>
    <message>
        <source>se graba con &quot;Grabar GIF animado&quot; del menú</source>
        <translation>record with &quot;Record animated GIF&quot; in the menu</translation>
    </message>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Capturar!</source>
        <translation>Capture!</translation>
    </message>
    <message>
        <source>Abrir carpeta capturas</source>
        <translation>Open capture folder</translation>
    </message>
    <message>
        <source>Mantener siempre arriba</source>
        <translation>Keep always on top</translation>
    </message>
    <message>
        <source>Más opciones...</source>
        <translation>More options...</translation>
    </message>
    <message>
        <source>Grabar GIF animado (CTRL+SHIFT+F12)</source>
        <translation>Record animated GIF (CTRL+SHIFT+F12)</translation>
    </message>
    <message>
        <source>Capturar la pantalla completa</source>
        <translation>Capture the whole screen</translation>
    </message>
    <message>
        <source>Capturar la ventana activa</source>
        <translation>Capture the active window</translation>
    </message>
    <message>
        <source>Capturar con el marco transparente</source>
        <translation>Capture through the see-through frame</translation>
    </message>
    <message>
        <source>- Formato de archivo a capturar -</source>
        <translation>- File format of captures -</translation>
    </message>
    <message>
        <source>JPG (para fotos)</source>
        <translation>JPG (for photos)</translation>
    </message>
    <message>
        <source>GIF (para imágenes)</source>
        <translation>GIF (for pictures)</translation>
    </message>
    <message>
        <source>Copiar al portapapeles</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>Opciones</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Grabar GIF animado</source>
        <translation>Record animated GIF</translation>
    </message>
    <message>
        <source>Ultima captura...</source>
        <translation>Last capture...</translation>
    </message>
    <message>
        <source>Seguir posición con otra ventana</source>
        <translation>Follow another window</translation>
    </message>
    <message>
        <source>Siempre arriba</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>Mostrar opciones despues de capturar</source>
        <translation>Show options after capturing</translation>
    </message>
    <message>
        <source>Con sonido</source>
        <translation>With sound</translation>
    </message>
    <message>
        <source>- Usar CTRL+F12 para capturar -</source>
        <translation>- Press CTRL+F12 to capture -</translation>
    </message>
    <message>
        <source>- Tamaños predefinidos -</source>
        <translation>- Preset sizes -</translation>
    </message>
    <message>
        <source>96 x 96 (tamaño avatar de MSN)</source>
        <translation>96 x 96 (MSN avatar size)</translation>
    </message>
    <message>
        <source>Ingresar tamaño manualmente...</source>
        <translation>Enter size...</translation>
    </message>
    <message>
        <source>Ayuda rápida</source>
        <translation>Quick help</translation>
    </message>
    <message>
        <source>Acerca de...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Me gusta este programa! Quiero donar</source>
        <translation>I like this program! I want to donate</translation>
    </message>
    <message>
        <source>Más programas...</source>
        <translation>More programs...</translation>
    </message>
    <message>
        <source>No se pudieron registrar las hot-keys CTRL+F12 y CTRL+SHIFT+F12 porque están siendo usadas por otra aplicación.</source>
        <translation>The hot keys CTRL+F12 and CTRL+SHIFT+F12 could not be registered because another application is using them.</translation>
    </message>
    <message>
        <source>No se pudo registrar la hot-key CTRL+F12 porque está siendo usada por otra aplicación.</source>
        <translation>The hot key CTRL+F12 could not be registered because another application is using it.</translation>
    </message>
    <message>
        <source>No se pudo registrar la hot-key CTRL+SHIFT+F12 (grabar GIF animado) porque está siendo usada por otra aplicación.</source>
        <translation>The hot key CTRL+SHIFT+F12 (record animated GIF) could not be registered because another application is using it.</translation>
    </message>
    <message>
        <source>Hot-key no activada</source>
        <translation>Hot key not active</translation>
    </message>
    <message>
        <source>Ocurrió un error no esperado! :-( ¿Cerrar el programa?</source>
        <translation>An unexpected error occurred! :-( Close the program?</translation>
    </message>
    <message>
        <source>Error no esperado</source>
        <translation>Unexpected error</translation>
    </message>
    <message>
        <source>-Posicionar el recuadro transparente sobre la zona de la pantalla que desees capturar y cliquear &quot;Capturar!&quot;.

-Cambiar el tamaño del recuadro de captura desde los bordes de la ventana.

-Para capturar la pantalla completa o solo la ventana activa hacer click en el botón correspondiente en Fotomarco y capturar con las teclas CTRL + F12.

- Puedes mover la ventana y cambiarla de tamaño con las teclas de dirección del teclado para más precisión. (Usar: Flechas + CTRL para mover o solo Flechas para cambiar el tamaño)

- Puedes usar la opción Copiar al portapapeles para pegar la imagen capturada en otro programa. (ej: en Word, Paint, Etc...)</source>
        <translation>-Place the see-through frame over the area of the screen you want to capture and click &quot;Capture!&quot;.

-Resize the capture frame by dragging the window&apos;s borders.

-To capture the whole screen or just the active window, click the matching button in Fotomarco and capture with CTRL + F12.

- You can move and resize the window with the arrow keys for more precision. (CTRL + arrows move it, arrows alone resize it)

- Use Copy to clipboard to paste the captured picture into another program. (e.g. Word, Paint, etc.)</translation>
    </message>
    <message>
        <source>El archivo no existe o fue borrado</source>
        <translation>The file does not exist or was deleted</translation>
    </message>
    <message>
        <source>Después de aceptar este mensaje cliquea sobre la ventana con la que quieras mantener una posición relativa y espera 3 segundos.</source>
        <translation>After closing this message, click the window whose position Fotomarco should follow and wait 3 seconds.</translation>
    </message>
    <message>
        <source>Seleccionar ventana</source>
        <translation>Select window</translation>
    </message>
    <message>
        <source>El escritorio no informa dónde está la ventana elegida, así que Fotomarco no puede seguirla. Solo se pueden seguir ventanas X11.</source>
        <translation>The desktop does not tell where the chosen window is, so Fotomarco cannot follow it. Only X11 windows can be followed.</translation>
    </message>
    <message>
        <source>No se detectó la selección de otra ventana</source>
        <translation>No other window was selected</translation>
    </message>
    <message>
        <source>Seguimiento de ventana activado con éxito! Ahora Fotomarco mantendrá la posición con la ventana seleccionada. Puedes desactivarlo volviendo a seleccionar la misma opción.</source>
        <translation>Window following is on! Fotomarco now keeps its position relative to the selected window. Choose the same item again to turn it off.</translation>
    </message>
    <message>
        <source>La ventana seleccionada ya no está visible</source>
        <translation>The selected window is no longer visible</translation>
    </message>
    <message>
        <source>Seguir posición con otra ventana fue desactivado</source>
        <translation>Follow another window was turned off</translation>
    </message>
    <message>
        <source>Fotomarco - por %1</source>
        <translation>Fotomarco - by %1</translation>
    </message>
    <message>
        <source> (%1px por %2px)</source>
        <translation> (%1px by %2px)</translation>
    </message>
    <message>
        <source>No se pudo guardar el archivo con tus preferencias :-(</source>
        <translation>Your preferences file could not be saved :-(</translation>
    </message>
    <message>
        <source>Error guardando configuración</source>
        <translation>Error saving settings</translation>
    </message>
    <message>
        <source>Grabando GIF animado</source>
        <translation>Recording animated GIF</translation>
    </message>
    <message>
        <source>Detener grabación</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>Detener grabación (CTRL+SHIFT+F12)</source>
        <translation>Stop recording (CTRL+SHIFT+F12)</translation>
    </message>
    <message>
        <source> y </source>
        <translation> and </translation>
    </message>
    <message>
        <source>HotKey = CTRL+F12</source>
        <translation>Hot key: CTRL+F12</translation>
    </message>
    <message>
        <source>Permiso para capturar la pantalla</source>
        <translation>Permission to capture the screen</translation>
    </message>
    <message>
        <source>En este escritorio Fotomarco necesita su permiso para capturar la pantalla.

Al pulsar Aceptar, el escritorio le preguntará una sola vez si permite que las aplicaciones tomen capturas de pantalla. Elija &quot;Permitir&quot; para capturar con el botón &quot;Capturar!&quot; y con CTRL+F12.</source>
        <translation>On this desktop Fotomarco needs your permission to capture the screen.

When you press OK, the desktop will ask you once whether applications may take screenshots. Choose &quot;Allow&quot; to capture with the &quot;Capture!&quot; button and with CTRL+F12.</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Opciones</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Paleta de colores (para GIFs):</source>
        <translation>Colour palette (for GIFs):</translation>
    </message>
    <message>
        <source>Optimizada</source>
        <translation>Optimized</translation>
    </message>
    <message>
        <source>256 colores</source>
        <translation>256 colours</translation>
    </message>
    <message>
        <source>4 grises</source>
        <translation>4 greys</translation>
    </message>
    <message>
        <source>Monocromo</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>Alta calidad</source>
        <translation>High quality</translation>
    </message>
    <message>
        <source>Calidad (para JPGs):</source>
        <translation>Quality (for JPGs):</translation>
    </message>
    <message>
        <source>más compresión..</source>
        <translation>smaller files..</translation>
    </message>
    <message>
        <source>..más calidad</source>
        <translation>..better quality</translation>
    </message>
    <message>
        <source>Nombre de los archivos capturados:</source>
        <translation>Name of captured files:</translation>
    </message>
    <message>
        <source>ver...</source>
        <translation>see...</translation>
    </message>
    <message>
        <source>Ver como quedaria el nombre del archivo</source>
        <translation>See what the file name would be</translation>
    </message>
    <message>
        <source>Carpera para guardar las capturas:</source>
        <translation>Folder to save captures in:</translation>
    </message>
    <message>
        <source>Examinar...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Imágenes por segundo (GIF animado):</source>
        <translation>Frames per second (animated GIF):</translation>
    </message>
    <message>
        <source>Aceptar</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>- Formatos predefinidos -</source>
        <translation>- Preset patterns -</translation>
    </message>
    <message>
        <source>%d = Dia
%m = Mes
%a = Año
%h = Hora
%m = Minuto
%s = Segundo
%titulo = Título de la ventana activa
%n = Número de captura

(Boton derecho para ver formatos predefinidos)</source>
        <translation>%d = Day
%m = Month
%a = Year
%h = Hour
%m = Minute
%s = Second
%titulo = Title of the active window
%n = Capture number

(Right-click for preset patterns)</translation>
    </message>
    <message>
        <source>Título de la ventana</source>
        <translation>Window title</translation>
    </message>
    <message>
        <source>Vista previa</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Carpeta no válida</source>
        <translation>Invalid folder</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>RecordingController</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Grabación detenida</source>
        <translation>Recording stopped</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>no hay ninguna ventana de Fotomarco abierta en esta sesión; ábrala primero.</source>
        <translation>no Fotomarco window is open in this session; open it first.</translation>
    </message>
    <message>
        <source>no hay bus de sesión D-Bus para llegar a la ventana de Fotomarco.</source>
        <translation>there is no D-Bus session bus to reach the Fotomarco window.</translation>
    </message>
    <message>
        <source>la ventana de Fotomarco no respondió (%1).</source>
        <translation>the Fotomarco window did not answer (%1).</translation>
    </message>
    <message>
        <source>ya hay una ventana de Fotomarco abierta, pero no respondió (%1).</source>
        <translation>a Fotomarco window is already open, but it did not answer (%1).</translation>
    </message>
</context>
<context>
    <name>SizeDialog</name>
    <message>
        <source>Tamaño</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Ingresa el tamaño en pixels:</source>
        <translation>Enter the size in pixels:</translation>
    </message>
    <message>
        <source>Ancho:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Alto:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>Aceptar</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>fotomarco: no hay ninguna pantalla gráfica a la que conectarse.
Fotomarco es un programa de escritorio: ejecútelo dentro de una sesión gráfica (X11).
</source>
        <translation>fotomarco: there is no graphical display to connect to.
Fotomarco is a desktop program: run it inside a graphical session (X11).
</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>No se pudo crear la carpeta de configuración de Fotomarco</source>
        <translation>Fotomarco&apos;s settings folder could not be created</translation>
    </message>
    <message>
        <source>Aceptar</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sí</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>fotomarco: %1=%2 no es x11, wayland ni null; se usa el de la sesión.</source>
        <translation>fotomarco: %1=%2 is not x11, wayland or null; using the session&apos;s.</translation>
    </message>
    <message>
        <source>No hay pantalla para capturar</source>
        <translation>There is no screen to capture</translation>
    </message>
    <message>
        <source>La pantalla no se pudo capturar: KWin no respondió a la captura de pantalla.</source>
        <translation>The screen could not be captured: KWin did not answer the screenshot request.</translation>
    </message>
    <message>
        <source>La pantalla no se pudo capturar: %1</source>
        <translation>The screen could not be captured: %1</translation>
    </message>
    <message>
        <source>La pantalla no se pudo capturar: el escritorio no ofrece el servicio de capturas de pantalla (xdg-desktop-portal). Verifica que xdg-desktop-portal y el portal de tu escritorio estén instalados y en ejecución.</source>
        <translation>The screen could not be captured: the desktop offers no screenshot service (xdg-desktop-portal). Check that xdg-desktop-portal and your desktop&apos;s portal are installed and running.</translation>
    </message>
    <message>
        <source>La pantalla no se pudo capturar: el escritorio no respondió a tiempo a la captura de pantalla.</source>
        <translation>The screen could not be captured: the desktop did not answer the screenshot request in time.</translation>
    </message>
    <message>
        <source>La pantalla no se pudo capturar: no se pudo leer la imagen que entregó el escritorio.</source>
        <translation>The screen could not be captured: the picture the desktop delivered could not be read.</translation>
    </message>
    <message>
        <source>Método desconocido: %1</source>
        <translation>Unknown method: %1</translation>
    </message>
    <message>
        <source>La pantalla no se pudo capturar: el escritorio rechazó la captura de pantalla. Verifica que Fotomarco tenga permiso para capturar la pantalla (Configuración &gt; Privacidad).</source>
        <translation>The screen could not be captured: the desktop refused the screenshot. Check that Fotomarco may take screenshots (Settings &gt; Privacy).</translation>
    </message>
    <message>
        <source>El escritorio terminó la transmisión de la pantalla; el GIF guarda lo grabado hasta ese momento.</source>
        <translation>The desktop ended the screen stream; the GIF keeps what was recorded until then.</translation>
    </message>
    <message>
        <source>El escritorio dejó de enviar la imagen de la pantalla; el GIF guarda lo grabado hasta ese momento.</source>
        <translation>The desktop stopped sending the screen; the GIF keeps what was recorded until then.</translation>
    </message>
    <message>
        <source>El escritorio dio una imagen vacía de la pantalla.</source>
        <translation>The desktop gave an empty picture of the screen.</translation>
    </message>
</context>
</TS>
