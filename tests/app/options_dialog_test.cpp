// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog: design values, presets, the name preview, and choosing the capture
// folder (in force at once, kept for the next run, refused when it is no directory).

#include "app/CaptureSettings.h"
#include "app/Settings.h"
#include "dialog_test_support.h"

#include "platform/PlatformError.h"
#include "platform/Profile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

using namespace dialogtest;

namespace {

// A folder dialog that answers without showing anything.
class AnsweringFolderDialog : public TFolderDialog {
public:
    explicit AnsweringFolderDialog(std::optional<QUrl> answer) : answer_(std::move(answer)) {}
    QString startedAt;

protected:
    std::optional<QUrl> choose(QWidget*, const QString& startFolder) override
    {
        startedAt = startFolder;
        return answer_;
    }

private:
    std::optional<QUrl> answer_;
};

class OptionsDialog : public DialogFixture {
protected:
    void useFolderAnswer(std::optional<QUrl> answer)
    {
        auto* fake = new AnsweringFolderDialog(std::move(answer));
        fake->setParent(opciones.get());
        opciones->FolderDialog = fake;
        fake_ = fake;
    }

    QString storedFolder() const
    {
        return platform::ProfileFile(opciones->iniPath())
            .readString(QStringLiteral("General"), QStringLiteral("carpetaCapturas"),
                        QStringLiteral("<none>"));
    }

    AnsweringFolderDialog* fake_ = nullptr;
};

TEST_F(OptionsDialog, StartsWithTheDesignValues)
{
    EXPECT_EQ(opciones->windowTitle(), "Opciones");
    EXPECT_EQ(opciones->size(), QSize(296, 364)); // the design's 312 and the row of the frame rate
    QStringList items;
    for (int i = 0; i < opciones->ComboPaleta->count(); ++i)
        items << opciones->ComboPaleta->itemText(i);
    EXPECT_EQ(items, (QStringList{"Optimizada", "256 colores", "4 grises", "Monocromo", "Alta calidad"}));
    EXPECT_EQ(opciones->ComboPaleta->currentIndex(), 0);
    EXPECT_FALSE(opciones->ComboPaleta->isEditable());
    EXPECT_EQ(opciones->CompresionJPG->minimum(), 1);
    EXPECT_EQ(opciones->CompresionJPG->maximum(), 100);
    EXPECT_EQ(opciones->CompresionJPG->value(), 80);
    EXPECT_EQ(opciones->EditNombres->text(), "%d-%m-%a %h.%m.%s %n");
    EXPECT_EQ(opciones->EditNombres->toolTip(),
              QStringLiteral("%d = Dia\n%m = Mes\n%a = Año\n%h = Hora\n%m = Minuto\n%s = Segundo\n"
                             "%titulo = Título de la ventana activa\n%n = Número de captura\n\n"
                             "(Boton derecho para ver formatos predefinidos)"));
    EXPECT_EQ(opciones->Label5->text(), "más compresión..");
    EXPECT_EQ(opciones->Label4->text(), "..más calidad");
    // The quality labels mark the two ends of the track bar.
    EXPECT_LT(opciones->Label5->geometry().right(), opciones->CompresionJPG->geometry().left() + 2);
    EXPECT_GT(opciones->Label4->geometry().left(), opciones->CompresionJPG->geometry().right() - 2);
    EXPECT_EQ(opciones->SpeedButton1->text(), "ver...");
    EXPECT_EQ(opciones->BitBtn1->text(), "Aceptar");
    EXPECT_EQ(opciones->carpetaCapturas->text(), carpetaCapturas);
    for (const char* name :
         {"ComboPaleta", "CompresionJPG", "EditNombres", "carpetaCapturas", "SpeedButton1", "SpeedButton2",
          "BitBtn1", "Label1", "Label2", "Label3", "Label6", "Label7", "Label8"})
        EXPECT_NE(opciones->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(OptionsDialog, TheTrackBarReachesBothEnds)
{
    opciones->CompresionJPG->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(opciones->CompresionJPG->value(), 1);
    opciones->CompresionJPG->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(opciones->CompresionJPG->value(), 100);
}

TEST_F(OptionsDialog, EachPresetReplacesTheWholePattern)
{
    const QList<QAction*> actions = opciones->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "- Formatos predefinidos -");
    EXPECT_FALSE(actions[0]->isEnabled());
    const std::pair<QAction*, QString> presets[] = {
        {opciones->m1, "%d-%m-%a %h.%m.%s (%titulo)"},
        {opciones->m2, "%d-%m-%a %h.%m.%s %n"},
        {opciones->dman1, "%d-%m-%a %n"},
        {opciones->m4, "%titulo - %n"},
        {opciones->m5, "%n"},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& [action, pattern] = presets[i];
        EXPECT_EQ(actions[i + 1], action);
        EXPECT_EQ(action->text(), pattern);
        opciones->EditNombres->setText("algo escrito %titulo");
        action->trigger();
        EXPECT_EQ(opciones->EditNombres->text(), pattern);
    }
}

TEST_F(OptionsDialog, RightClickOnThePatternOpensThePresets)
{
    opciones->show();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w == opciones->PopupMenu1 && w->isVisible())
                shown = true;
        opciones->PopupMenu1->close();
    });
    emit opciones->EditNombres->customContextMenuRequested(QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_TRUE(shown);
}

TEST_F(OptionsDialog, PreviewShowsTheCountSoFarWithoutCounting)
{
    opciones->m4->trigger();
    numeroCaptura = 0;
    BoxSeen seen;
    {
        auto watcher = answerBox(seen, QMessageBox::Ok);
        opciones->SpeedButton1->click();
        ASSERT_TRUE(watcher->seen());
    }
    EXPECT_EQ(seen.title, "Vista previa");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.text, "Título de la ventana - 0");
    EXPECT_EQ(numeroCaptura, 0);

    // A real capture (frame mode, JPG, no dialog afterwards) counts 1.
    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    main->Consonido1->setChecked(false);
    main->btn_capturar->click();
    ASSERT_EQ(numeroCaptura, 1);
    EXPECT_TRUE(QFileInfo(capGuar->LabelPath->text()).isFile());
    auto watcher = answerBox(seen, QMessageBox::Ok);
    opciones->SpeedButton1->click();
    ASSERT_TRUE(watcher->seen());
    EXPECT_EQ(seen.text, "Título de la ventana - 1");
    EXPECT_EQ(numeroCaptura, 1);
}

TEST_F(OptionsDialog, PreviewOfAnOddPatternShowsItAsText)
{
    opciones->EditNombres->setText("<b>%N</b> & %");
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::Ok);
    opciones->SpeedButton1->click();
    ASSERT_TRUE(watcher->seen());
    EXPECT_EQ(seen.text, " b %N  b  & %");
}

TEST_F(OptionsDialog, AChosenFolderIsInForceAtOnceAndKeptForTheNextRun)
{
    const QString chosen = home() + QStringLiteral("/mis capturas [1]");
    ASSERT_TRUE(QDir().mkpath(chosen));
    useFolderAnswer(QUrl::fromLocalFile(chosen + QStringLiteral("/")));
    const QString before = carpetaCapturas;
    opciones->SpeedButton2->click();
    EXPECT_EQ(fake_->startedAt, before);
    EXPECT_EQ(carpetaCapturas, chosen);
    EXPECT_EQ(opciones->carpetaCapturas->text(), chosen);
    EXPECT_EQ(storedFolder(), chosen);
    EXPECT_TRUE(QFileInfo(home() + QStringLiteral("/.config/fotomarco/Fotomarco.ini")).isFile());

    // The next run: the main window sets the default folder, the dialog brings the choice back.
    carpetaCapturas = before;
    AjustesCaptura fresh;
    TFrmOpciones nextRun(services, fresh);
    EXPECT_EQ(carpetaCapturas, chosen);
    EXPECT_EQ(nextRun.carpetaCapturas->text(), chosen);
    EXPECT_EQ(nextRun.ComboPaleta->currentIndex(), 0);
    EXPECT_EQ(nextRun.CompresionJPG->value(), kCalidadJPGPorDefecto);
}

TEST_F(OptionsDialog, AStoredFolderThatVanishedLeavesTheDefault)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(opciones->iniPath()).path()));
    platform::ProfileFile(opciones->iniPath())
        .writeString("General", "carpetaCapturas", home() + QStringLiteral("/gone"));
    const QString before = carpetaCapturas;
    AjustesCaptura fresh;
    TFrmOpciones nextRun(services, fresh);
    EXPECT_EQ(carpetaCapturas, before);
    EXPECT_EQ(nextRun.carpetaCapturas->text(), before);
}

TEST_F(OptionsDialog, InvalidChoicesShowCarpetaNoValidaAndChangeNothing)
{
    const std::pair<const char*, QUrl> cases[] = {
        {"an item without a file-system path", QUrl(QStringLiteral("trash:/"))},
        {"an empty answer", QUrl()},
        {"a folder that vanished", QUrl::fromLocalFile(QStringLiteral("/nonexistent/fotomarco"))},
        {"a plain file", QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))},
    };
    const QString before = carpetaCapturas;
    for (const auto& [what, url] : cases) {
        useFolderAnswer(url);
        BoxSeen seen;
        auto watcher = answerBox(seen, QMessageBox::Ok);
        opciones->SpeedButton2->click();
        ASSERT_TRUE(watcher->seen()) << what;
        EXPECT_EQ(seen.text, "Carpeta no válida") << what;
        EXPECT_EQ(seen.title, "Error") << what;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << what;
        EXPECT_EQ(carpetaCapturas, before) << what;
        EXPECT_EQ(opciones->carpetaCapturas->text(), before) << what;
        EXPECT_EQ(storedFolder(), "<none>") << what;
    }
}

TEST_F(OptionsDialog, CancellingTheFolderChoiceChangesNothing)
{
    useFolderAnswer(std::nullopt);
    const QString before = carpetaCapturas;
    opciones->SpeedButton2->click(); // a message box here would hang the test
    EXPECT_EQ(carpetaCapturas, before);
    EXPECT_EQ(storedFolder(), "<none>");
}

TEST_F(OptionsDialog, TypingAFolderAndAcceptingChangesNothing)
{
    const QString before = carpetaCapturas;
    opciones->show();
    opciones->carpetaCapturas->setText(home());
    opciones->BitBtn1->click();
    EXPECT_FALSE(opciones->isVisible());
    EXPECT_EQ(carpetaCapturas, before);
    // The next showing shows the folder in force again.
    opciones->show();
    EXPECT_EQ(opciones->carpetaCapturas->text(), before);
    opciones->hide();
}

TEST_F(OptionsDialog, AFolderThatCannotBeKeptIsInForceAndTheErrorPassesOn)
{
    // The configuration folder's place is taken by a file: nothing can be written there.
    QFile blocker(home() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testkit::EnvironmentGuard config("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    useFolderAnswer(QUrl::fromLocalFile(home()));
    EXPECT_THROW(opciones->SpeedButton2Click(), platform::PlatformError);
    EXPECT_EQ(carpetaCapturas, home());
}

// The real folder dialog: the choice made in it comes back as the folder.
TEST_F(OptionsDialog, TheFolderDialogReturnsTheChosenFolder)
{
    const QString chosen = home() + QStringLiteral("/elegida");
    ASSERT_TRUE(QDir().mkpath(chosen));
    NextModal<QFileDialog> watcher([&](QFileDialog* dialog) {
        dialog->setDirectory(home());
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the choice
    });
    TFolderDialog folderDialog;
    ASSERT_TRUE(folderDialog.Execute(opciones.get(), home()));
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(folderDialog.Folder, chosen);

    NextModal<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(folderDialog.Execute(opciones.get(), home()));
    EXPECT_TRUE(cancel.seen());
}

} // namespace

namespace {

// What the capture reads follows the dialog's controls at once, and the main window's
// mode buttons and format items likewise: no other window's widgets are read.
TEST_F(OptionsDialog, EveryChangeReachesTheCaptureSettingsAtOnce)
{
    const AjustesCaptura& ajustes = main->ajustes();
    EXPECT_EQ(ajustes.paletaGIF, 0);
    EXPECT_EQ(ajustes.calidadJPG, kCalidadJPGPorDefecto);
    EXPECT_EQ(ajustes.patronNombres, QString::fromLatin1(kPatronNombresPorDefecto));
    opciones->ComboPaleta->setCurrentIndex(3);
    opciones->CompresionJPG->setValue(42);
    opciones->m5->trigger();
    EXPECT_EQ(ajustes.paletaGIF, 3);
    EXPECT_EQ(ajustes.calidadJPG, 42);
    EXPECT_EQ(ajustes.patronNombres, QStringLiteral("%n"));

    EXPECT_EQ(ajustes.modo, ModoCaptura::Marco);
    EXPECT_EQ(ajustes.formato, FormatoSalida::JPG);
    main->btn_ventana->click();
    EXPECT_EQ(ajustes.modo, ModoCaptura::VentanaActiva);
    main->btn_pantalla_completa->click();
    EXPECT_EQ(ajustes.modo, ModoCaptura::PantallaCompleta);
    main->Copiaralportapapeles1->trigger();
    EXPECT_EQ(ajustes.formato, FormatoSalida::Portapapeles);
    main->PNG1->setChecked(true); // as the preferences file sets it
    EXPECT_EQ(ajustes.formato, FormatoSalida::PNG);
}

// The recording's frame rate: 5..30, 10 at first, kept in the per-user file when the
// dialog closes and read back by the next run's dialog; a stored value out of range or
// unreadable comes back within range.
TEST_F(OptionsDialog, TheRecordingFrameRateIsKeptPerUserWithinFiveToThirty)
{
    EXPECT_EQ(opciones->ImagenesPorSegundo->minimum(), 5);
    EXPECT_EQ(opciones->ImagenesPorSegundo->maximum(), 30);
    EXPECT_EQ(opciones->ImagenesPorSegundo->value(), 10);
    EXPECT_EQ(opciones->LabelImagenes->text(), QStringLiteral("Imágenes por segundo (GIF animado):"));

    opciones->ImagenesPorSegundo->setValue(24);
    opciones->done(QDialog::Accepted);
    const auto guardado = [this] {
        return platform::ProfileFile(opciones->iniPath())
            .readString(QStringLiteral("General"), QStringLiteral("ImagenesPorSegundoGIF"),
                        QStringLiteral("<none>"));
    };
    EXPECT_EQ(guardado(), QStringLiteral("24"));
    EXPECT_EQ(main->ajustes().imagenesPorSegundo, 24);
    AjustesCaptura otraVez;
    EXPECT_EQ(TFrmOpciones(services, otraVez).ImagenesPorSegundo->value(), 24);
    EXPECT_EQ(otraVez.imagenesPorSegundo, 24);

    const struct {
        const char* valor;
        int leido;
    } casos[] = {{"1", 5}, {"99", 30}, {"quince", 10}, {"", 10}};
    for (const auto& caso : casos) {
        platform::ProfileFile(opciones->iniPath())
            .writeString(QStringLiteral("General"), QStringLiteral("ImagenesPorSegundoGIF"),
                         QString::fromLatin1(caso.valor));
        AjustesCaptura leidos;
        EXPECT_EQ(TFrmOpciones(services, leidos).ImagenesPorSegundo->value(), caso.leido) << caso.valor;
        EXPECT_EQ(leidos.imagenesPorSegundo, caso.leido) << caso.valor;
    }
}

} // namespace
