// SPDX-License-Identifier: GPL-3.0-or-later
// The after-capture dialog: its actions on the file in LabelPath, the labels that click
// their buttons, and the check box against the main window's menu item.

#include "dialog_test_support.h"

#include "platform/Desktop.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

using namespace dialogtest;

namespace {

void clickLabel(QLabel* label)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
}

void writeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("captura");
}

class AfterCaptureDialog : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        file_ = home() + QStringLiteral("/captura 1.jpg");
        writeFile(file_);
        capGuar->LabelPath->setText(file_);
        main->Ultimacaptura1->setEnabled(true);
        capGuar->show();
    }

    QString file_;
};

TEST_F(AfterCaptureDialog, ControlsAreFoundByTheirNamesWithTheirDesignTexts)
{
    TFrmCapGuar fresh(services);
    EXPECT_EQ(fresh.windowTitle(), "Fotomarco");
    EXPECT_EQ(fresh.size(), QSize(308, 270));
    EXPECT_EQ(fresh.LabelPath->text(), "LabelPath");
    EXPECT_FALSE(fresh.CheckNoMostrarMsgGuardada->isChecked());
    EXPECT_FALSE(fresh.windowFlags() & Qt::WindowCloseButtonHint);
    const std::pair<const char*, const char*> texts[] = {
        {"Label1", "Captura guardada en:"},
        {"Label6", "Captura guardada en:"},
        {"Label2", "Abrir el archivo con el programa asociado"},
        {"Label3", "Abrir la carpeta de capturas"},
        {"Label4", "Enviar por email como dato adjunto"},
        {"Label5", "Eliminar archivo del disco"},
    };
    for (const auto& [name, text] : texts) {
        auto* label = fresh.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(fresh.findChild<QCheckBox*>("CheckNoMostrarMsgGuardada")->text(),
              "No volver a mostrar este mensaje");
    auto* cerrar = fresh.findChild<QPushButton*>("BitBtn1");
    EXPECT_EQ(cerrar->text(), "Cerrar");
    EXPECT_TRUE(cerrar->isDefault());
    for (const char* name : {"btnAbrir", "btnAbrirCarpeta", "btnEnviar", "btnEliminar"})
        EXPECT_NE(fresh.findChild<QToolButton*>(name), nullptr) << name;
    // The desktop's font may be wider than the design's: the check box still ends before "Cerrar".
    EXPECT_LT(fresh.CheckNoMostrarMsgGuardada->geometry().right(), cerrar->geometry().left());
    // A path is shown as it is, never as markup.
    fresh.LabelPath->setText("/tmp/<b>x</b>.jpg");
    EXPECT_EQ(fresh.LabelPath->textFormat(), Qt::PlainText);
}

TEST_F(AfterCaptureDialog, OpeningTheFileLeavesTheDialogOpen)
{
    clickLabel(capGuar->Label2);
    EXPECT_EQ(desktop->opened, QStringList{file_});
    EXPECT_TRUE(capGuar->isVisible());
    capGuar->btnAbrir->click();
    EXPECT_EQ(desktop->opened.size(), 2);
}

TEST_F(AfterCaptureDialog, OpeningTheFolderOpensTheFolderInForceAndCloses)
{
    carpetaCapturas = home() + QStringLiteral("/otra carpeta");
    clickLabel(capGuar->Label3);
    // The main window's button made the missing folder and opened it, not the file's folder.
    EXPECT_EQ(desktop->opened, QStringList{carpetaCapturas});
    EXPECT_TRUE(QFileInfo(carpetaCapturas).isDir());
    EXPECT_FALSE(capGuar->isVisible());
    EXPECT_EQ(capGuar->result(), QDialog::Accepted);
}

TEST_F(AfterCaptureDialog, MailCarriesTheFileNameAsSubjectAndTheFullPathAsAttachment)
{
    const QString names[] = {QStringLiteral("a [2].jpg"), QStringLiteral("it's \"mine\" (1).gif"),
                             QStringLiteral("café; $(rm -rf x) `id`.bmp")};
    for (const QString& name : names) {
        const QString path = home() + QLatin1Char('/') + name;
        capGuar->LabelPath->setText(path);
        capGuar->show();
        clickLabel(capGuar->Label4);
        ASSERT_FALSE(desktop->mails.isEmpty());
        EXPECT_EQ(desktop->mails.last().first, QStringLiteral("Enviando por correo electrónico ") + name);
        EXPECT_EQ(desktop->mails.last().second, path);
        EXPECT_FALSE(capGuar->isVisible());
    }
    EXPECT_EQ(desktop->mails.size(), 3);
}

// The session's mail service with a stand-in xdg-email that records its arguments.
TEST_F(AfterCaptureDialog, MailReachesXdgEmailAsSeparateArguments)
{
    QTemporaryDir bin;
    const QString log = bin.path() + QStringLiteral("/args");
    {
        QFile script(bin.path() + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FM_MAIL_LOG.tmp\"\n"
                     "mv \"$FM_MAIL_LOG.tmp\" \"$FM_MAIL_LOG\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    testkit::EnvironmentGuard path("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
    testkit::EnvironmentGuard logEnv("FM_MAIL_LOG", log.toUtf8());
    services.setDesktop(std::make_unique<platform::XdgDesktop>());
    const QString name = QStringLiteral("it's \"a\" [2] $(x).jpg");
    const QString file = home() + QLatin1Char('/') + name;
    capGuar->LabelPath->setText(file);
    capGuar->btnEnviar->click();

    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(log) && clock.elapsed() < 5000)
        QThread::msleep(20);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "xdg-email was not started";
    QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0));
    args.removeLast(); // after the last separator
    const QString subject = QStringLiteral("Enviando por correo electrónico ") + name;
    EXPECT_EQ(args.value(0), QStringLiteral("--utf8")) << args.join('|').toStdString();
    EXPECT_EQ(args.count(QStringLiteral("--attach")), 1) << args.join('|').toStdString();
    ASSERT_TRUE(args.contains(QStringLiteral("--subject")));
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--subject")) + 1), subject);
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--attach")) + 1), file);
}

TEST_F(AfterCaptureDialog, MailWithoutAMailProgramIsSilentAndStillCloses)
{
    services.setDesktop(std::make_unique<platform::NullDesktop>());
    EXPECT_EQ(capGuar->enviarPorCorreo("s", file_), 1u);
    capGuar->btnEnviar->click(); // a message box here would hang the test
    EXPECT_FALSE(capGuar->isVisible());
}

TEST_F(AfterCaptureDialog, DeleteAnsweredNoChangesNothing)
{
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::No);
    clickLabel(capGuar->Label5);
    ASSERT_TRUE(watcher->seen());
    EXPECT_EQ(seen.title, "Confirmar eliminar");
    EXPECT_EQ(seen.text, "¿Eliminar permanentemente el archivo?");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_TRUE(QFile::exists(file_));
    EXPECT_TRUE(capGuar->isVisible());
    EXPECT_TRUE(main->Ultimacaptura1->isEnabled());
}

TEST_F(AfterCaptureDialog, DeleteAnsweredYesRemovesTheFileGreysTheItemAndCloses)
{
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::Yes);
    capGuar->btnEliminar->click();
    ASSERT_TRUE(watcher->seen());
    EXPECT_FALSE(QFile::exists(file_));
    EXPECT_FALSE(main->Ultimacaptura1->isEnabled());
    EXPECT_FALSE(capGuar->isVisible());
    EXPECT_EQ(capGuar->LabelPath->text(), file_);
}

TEST_F(AfterCaptureDialog, DeletingAFileAlreadyGoneIsSilent)
{
    QFile::remove(file_);
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::Yes);
    capGuar->btnEliminar->click();
    EXPECT_TRUE(watcher->seen());
    EXPECT_FALSE(capGuar->isVisible());
    EXPECT_FALSE(main->Ultimacaptura1->isEnabled());
}

TEST_F(AfterCaptureDialog, CerrarCopiesTheOppositeOfTheCheckBoxToTheMenuItemWithoutItsHandler)
{
    int handlerRuns = 0;
    QObject::connect(main->MostrarGuardarMsg, &QAction::triggered, [&] { ++handlerRuns; });
    ASSERT_TRUE(main->MostrarGuardarMsg->isChecked());

    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    capGuar->BitBtn1->click();
    EXPECT_FALSE(main->MostrarGuardarMsg->isChecked());
    EXPECT_TRUE(capGuar->CheckNoMostrarMsgGuardada->isChecked());
    EXPECT_FALSE(capGuar->isVisible());
    EXPECT_EQ(capGuar->result(), QDialog::Accepted);

    // Checking the item again brings the dialog back: the item's handler clears the box.
    main->MostrarGuardarMsg->trigger();
    EXPECT_TRUE(main->MostrarGuardarMsg->isChecked());
    EXPECT_FALSE(capGuar->CheckNoMostrarMsgGuardada->isChecked());
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(AfterCaptureDialog, LeavingByAnActionDoesNotTouchTheMenuItem)
{
    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    capGuar->btnAbrirCarpeta->click();
    EXPECT_TRUE(main->MostrarGuardarMsg->isChecked());
    EXPECT_TRUE(capGuar->CheckNoMostrarMsgGuardada->isChecked());
}

TEST_F(AfterCaptureDialog, EscapeClosesLikeCerrar)
{
    capGuar->CheckNoMostrarMsgGuardada->setChecked(true);
    capGuar->reject();
    EXPECT_FALSE(capGuar->isVisible());
    EXPECT_FALSE(main->MostrarGuardarMsg->isChecked());
}

TEST_F(AfterCaptureDialog, UltimaCapturaShowsTheDialogWhileTheFileExists)
{
    capGuar->hide();
    bool shownWithPath = false;
    NextModal<TFrmCapGuar> watcher([&](TFrmCapGuar* dialog) {
        shownWithPath = dialog->LabelPath->text() == file_;
        dialog->BitBtn1->click();
    });
    main->Ultimacaptura1->trigger();
    EXPECT_TRUE(watcher.seen());
    EXPECT_TRUE(shownWithPath);
    EXPECT_TRUE(main->Ultimacaptura1->isEnabled());
}

TEST_F(AfterCaptureDialog, FirstShowingIsCentredOverTheMainWindowAndLaterOnesStayPut)
{
    capGuar->hide();
    TFrmCapGuar dialog(services, main.get());
    main->move(-400, -300); // centre lies off the screen: clamped to 0
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    dialog.hide();

    TFrmCapGuar second(services, main.get());
    main->move(500, 400);
    second.show();
    const QPoint centre = main->frameGeometry().center();
    EXPECT_NEAR(second.frameGeometry().center().x(), centre.x(), 2);
    EXPECT_NEAR(second.frameGeometry().center().y(), centre.y(), 2);
    second.hide();
    second.move(37, 41);
    second.show();
    EXPECT_EQ(second.pos(), QPoint(37, 41));
}

} // namespace
