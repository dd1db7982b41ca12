// SPDX-License-Identifier: GPL-3.0-or-later
// The after-capture dialog: its actions on the file in pathLabel_, the labels that click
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

// Press and release are delivered by sendEvent(), so the label's action has run by the time this
// returns; if it opens a modal box, this returns only after the box is answered. In the release
// the left button is the one that changed, but no button is held any more, hence NoButton.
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

// An ASSERT leaves only the function it stands in, and that function must return void. After a
// failure here the caller goes on, with the failure recorded.
void writeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("captura");
}

// Starts each test with the dialog open on an existing file, as after a capture. The file lies
// directly in the test's home folder.
class AfterCaptureDialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The blank in the name makes each test that uses this file cover a path with a space.
        file_ = home() + QStringLiteral("/captura 1.jpg");
        writeFile(file_);
        // The label's text is what the dialog's actions take as their file, so setting it is
        // enough to choose one.
        testkit::child<QLabel>(*afterCapture, "pathLabel")->setText(file_);
        // Enabled here so that the delete tests can see it turn grey.
        testkit::child<QAction>(*main, "lastCaptureAction")->setEnabled(true);
        // show() does not block as exec() would, so the test body can go on clicking.
        afterCapture->show();
    }

    QString file_;
};

TEST_F(AfterCaptureDialogTest, ControlsAreFoundByTheirNamesWithTheirDesignTexts)
{
    // A dialog of its own, because SetUp has already replaced the path label's text in the shared
    // one.
    AfterCaptureDialog fresh(services);
    EXPECT_EQ(fresh.windowTitle(), "Fotomarco");
    EXPECT_EQ(fresh.size(), QSize(308, 270));
    EXPECT_EQ(testkit::child<QLabel>(fresh, "pathLabel")->text(), "pathLabel");
    EXPECT_FALSE(testkit::child<QCheckBox>(fresh, "dontShowAgainCheck")->isChecked());
    EXPECT_FALSE(fresh.windowFlags() & Qt::WindowCloseButtonHint);
    const std::pair<const char*, const char*> texts[] = {
        {"title", "Captura guardada en:"},
        {"titleShadow", "Captura guardada en:"},
        {"openFileLabel", "Abrir el archivo con el programa asociado"},
        {"openFolderLabel", "Abrir la carpeta de capturas"},
        {"mailLabel", "Enviar por email como dato adjunto"},
        {"deleteLabel", "Eliminar archivo del disco"},
    };
    for (const auto& [name, text] : texts) {
        // Looked up as a pointer so that a missing label is reported by its name before anything
        // reads it.
        auto* label = fresh.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(fresh.findChild<QCheckBox*>("dontShowAgainCheck")->text(), "No volver a mostrar este mensaje");
    auto* closeButton = fresh.findChild<QPushButton*>("closeButton");
    EXPECT_EQ(closeButton->text(), "Cerrar");
    EXPECT_TRUE(closeButton->isDefault());
    for (const char* name : {"openFileButton", "openFolderButton", "mailButton", "deleteButton"})
        EXPECT_NE(fresh.findChild<QToolButton*>(name), nullptr) << name;
    // The desktop's font may be wider than the design's: the check box still ends before "Cerrar".
    EXPECT_LT(testkit::child<QCheckBox>(fresh, "dontShowAgainCheck")->geometry().right(),
              closeButton->geometry().left());
    // A path is shown as it is, never as markup.
    testkit::child<QLabel>(fresh, "pathLabel")->setText("/tmp/<b>x</b>.jpg");
    EXPECT_EQ(testkit::child<QLabel>(fresh, "pathLabel")->textFormat(), Qt::PlainText);
}

TEST_F(AfterCaptureDialogTest, OpeningTheFileLeavesTheDialogOpen)
{
    clickLabel(testkit::child<QLabel>(*afterCapture, "openFileLabel"));
    // The whole list is compared, so a second opening by the same click would fail too.
    EXPECT_EQ(desktop->opened, QStringList{file_});
    EXPECT_TRUE(afterCapture->isVisible());
    testkit::child<QToolButton>(*afterCapture, "openFileButton")->click();
    EXPECT_EQ(desktop->opened.size(), 2);
}

TEST_F(AfterCaptureDialogTest, OpeningTheFolderOpensTheFolderInForceAndCloses)
{
    // Different from the folder that holds file_, and not yet on disk, so the test can tell which
    // folder is opened and whether it gets created.
    main->session().folder = home() + QStringLiteral("/otra carpeta");
    clickLabel(testkit::child<QLabel>(*afterCapture, "openFolderLabel"));
    // The main window's button made the missing folder and opened it, not the file's folder.
    EXPECT_EQ(desktop->opened, QStringList{main->session().folder});
    EXPECT_TRUE(QFileInfo(main->session().folder).isDir());
    EXPECT_FALSE(afterCapture->isVisible());
    // Tells a real closing with accept() from a dialog that was merely hidden.
    EXPECT_EQ(afterCapture->result(), QDialog::Accepted);
}

TEST_F(AfterCaptureDialogTest, MailCarriesTheFileNameAsSubjectAndTheFullPathAsAttachment)
{
    // Brackets, both kinds of quotes, an accent and shell syntax: each must come through unchanged
    // in the subject and in the path.
    const QString names[] = {QStringLiteral("a [2].jpg"), QStringLiteral("it's \"mine\" (1).gif"),
                             QStringLiteral("café; $(rm -rf x) `id`.bmp")};
    for (const QString& name : names) {
        const QString path = home() + QLatin1Char('/') + name;
        testkit::child<QLabel>(*afterCapture, "pathLabel")->setText(path);
        // Sending closes the dialog, so from the second name on it has to be shown again for the
        // visibility check below to mean anything.
        afterCapture->show();
        clickLabel(testkit::child<QLabel>(*afterCapture, "mailLabel"));
        ASSERT_FALSE(desktop->mails.isEmpty());
        EXPECT_EQ(desktop->mails.last().first, QStringLiteral("Enviando por correo electrónico ") + name);
        EXPECT_EQ(desktop->mails.last().second, path);
        EXPECT_FALSE(afterCapture->isVisible());
    }
    // Three names and three mails: one click on the label sends exactly one.
    EXPECT_EQ(desktop->mails.size(), 3);
}

// The session's mail service with a stand-in xdg-email that records its arguments.
TEST_F(AfterCaptureDialogTest, MailReachesXdgEmailAsSeparateArguments)
{
    QTemporaryDir bin;
    const QString log = bin.path() + QStringLiteral("/args");
    {
        // The inner block closes the script before it is run. Until then its text may still be in
        // the buffer, and Linux refuses to execute a file that is open for writing.
        QFile script(bin.path() + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument is written with a NUL after it, the one character an argument cannot
        // contain, so blanks and quotes stay unambiguous. The list goes to a temporary name and is
        // then renamed within the same folder, so the log appears complete or not at all.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FM_MAIL_LOG.tmp\"\n"
                     "mv \"$FM_MAIL_LOG.tmp\" \"$FM_MAIL_LOG\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    testkit::EnvironmentGuard path("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
    testkit::EnvironmentGuard logEnv("FM_MAIL_LOG", log.toUtf8());
    // From here on mail goes to a real process and not to the recording desktop, so the result is
    // read from the log file.
    services.setDesktop(std::make_unique<platform::XdgDesktop>());
    const QString name = QStringLiteral("it's \"a\" [2] $(x).jpg");
    const QString file = home() + QLatin1Char('/') + name;
    testkit::child<QLabel>(*afterCapture, "pathLabel")->setText(file);
    testkit::child<QToolButton>(*afterCapture, "mailButton")->click();

    QElapsedTimer clock;
    clock.start();
    // The program runs on its own, so its log is polled every 20 ms for at most 5 seconds. When
    // the time is up the loop just ends, and opening the log below reports the failure.
    while (!QFile::exists(log) && clock.elapsed() < 5000)
        QThread::msleep(20);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "xdg-email was not started";
    // A NUL after each argument leaves an empty part at the end: "a", NUL, "b", NUL splits into
    // "a", "b" and "".
    QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0));
    args.removeLast(); // after the last separator
    const QString subject = QStringLiteral("Enviando por correo electrónico ") + name;
    // value() gives an empty string past the end of the list, so a short list fails the comparison
    // and does not crash.
    EXPECT_EQ(args.value(0), QStringLiteral("--utf8")) << args.join('|').toStdString();
    EXPECT_EQ(args.count(QStringLiteral("--attach")), 1) << args.join('|').toStdString();
    // Needed before the lookup: for a missing option indexOf() gives -1, and adding 1 would read
    // the first argument as if it were the subject.
    ASSERT_TRUE(args.contains(QStringLiteral("--subject")));
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--subject")) + 1), subject);
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--attach")) + 1), file);
}

TEST_F(AfterCaptureDialogTest, MailWithoutAMailProgramIsSilentAndStillCloses)
{
    services.setDesktop(std::make_unique<platform::NullDesktop>());
    // The failure is reported by the return value alone, and the button's handler shows nothing
    // for it.
    EXPECT_EQ(afterCapture->sendByMail("s", file_), 1u);
    testkit::child<QToolButton>(*afterCapture, "mailButton")
        ->click(); // a message box here would hang the test
    EXPECT_FALSE(afterCapture->isVisible());
}

TEST_F(AfterCaptureDialogTest, DeleteAnsweredNoChangesNothing)
{
    BoxSeen seen;
    // Set up before the click, because the box is modal and the click does not return until
    // something has answered it.
    auto watcher = answerBox(seen, QMessageBox::No);
    clickLabel(testkit::child<QLabel>(*afterCapture, "deleteLabel"));
    // Without a box the fields of seen would hold nothing worth comparing.
    ASSERT_TRUE(watcher->seen());
    EXPECT_EQ(seen.title, "Confirmar eliminar");
    EXPECT_EQ(seen.text, "¿Eliminar permanentemente el archivo?");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_TRUE(QFile::exists(file_));
    EXPECT_TRUE(afterCapture->isVisible());
    EXPECT_TRUE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
}

TEST_F(AfterCaptureDialogTest, DeleteAnsweredYesRemovesTheFileGreysTheItemAndCloses)
{
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::Yes);
    testkit::child<QToolButton>(*afterCapture, "deleteButton")->click();
    ASSERT_TRUE(watcher->seen());
    EXPECT_FALSE(QFile::exists(file_));
    EXPECT_FALSE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
    EXPECT_FALSE(afterCapture->isVisible());
    // The path stays in the label after the file is gone; the greyed menu item is what shows that
    // there is no capture left to open.
    EXPECT_EQ(testkit::child<QLabel>(*afterCapture, "pathLabel")->text(), file_);
}

TEST_F(AfterCaptureDialogTest, DeletingAFileAlreadyGoneIsSilent)
{
    // Removed behind the dialog's back, so the confirmed delete finds nothing. The outcome must
    // match a successful delete: dialog closed, item greyed.
    QFile::remove(file_);
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::Yes);
    testkit::child<QToolButton>(*afterCapture, "deleteButton")->click();
    EXPECT_TRUE(watcher->seen());
    EXPECT_FALSE(afterCapture->isVisible());
    EXPECT_FALSE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
}

TEST_F(AfterCaptureDialogTest, CloseCopiesTheOppositeOfTheCheckBoxToTheMenuItemWithoutItsHandler)
{
    int handlerRuns = 0;
    // QAction emits triggered for a user's choice or trigger(), but not for setChecked(). The
    // count therefore tells whether the item was merely set or its handler was run.
    QObject::connect(testkit::child<QAction>(*main, "showAfterCaptureAction"), &QAction::triggered,
                     [&] { ++handlerRuns; });
    // The item must start checked, or finding it unchecked later would prove nothing.
    ASSERT_TRUE(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked());

    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    testkit::child<QPushButton>(*afterCapture, "closeButton")->click();
    EXPECT_FALSE(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked());
    EXPECT_TRUE(testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->isChecked());
    EXPECT_FALSE(afterCapture->isVisible());
    EXPECT_EQ(afterCapture->result(), QDialog::Accepted);

    // Checking the item again brings the dialog back: the item's handler clears the box.
    testkit::child<QAction>(*main, "showAfterCaptureAction")->trigger();
    EXPECT_TRUE(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked());
    EXPECT_FALSE(testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->isChecked());
    // The one run comes from trigger() above, so closing the dialog added none.
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(AfterCaptureDialogTest, LeavingByAnActionDoesNotTouchTheMenuItem)
{
    // Ticked on purpose: if this way out copied the box as closing does, the item would end up
    // unchecked.
    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    testkit::child<QToolButton>(*afterCapture, "openFolderButton")->click();
    EXPECT_TRUE(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked());
    EXPECT_TRUE(testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->isChecked());
}

TEST_F(AfterCaptureDialogTest, EscapeClosesLikeTheCloseButton)
{
    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    // QDialog calls reject() for the Escape key, so calling it takes the same path without a key
    // event.
    afterCapture->reject();
    EXPECT_FALSE(afterCapture->isVisible());
    EXPECT_FALSE(testkit::child<QAction>(*main, "showAfterCaptureAction")->isChecked());
}

TEST_F(AfterCaptureDialogTest, TheLastCaptureItemShowsTheDialogWhileTheFileExists)
{
    // SetUp left the dialog open; hidden first, it can only reappear through the menu item.
    afterCapture->hide();
    bool shownWithPath = false;
    // Has to exist before the trigger, which returns only once the dialog is closed; the click on
    // closeButton inside is what ends it.
    NextModal<AfterCaptureDialog> watcher([&](AfterCaptureDialog* dialog) {
        shownWithPath = testkit::child<QLabel>(*dialog, "pathLabel")->text() == file_;
        testkit::child<QPushButton>(*dialog, "closeButton")->click();
    });
    testkit::child<QAction>(*main, "lastCaptureAction")->trigger();
    EXPECT_TRUE(watcher.seen());
    EXPECT_TRUE(shownWithPath);
    EXPECT_TRUE(testkit::child<QAction>(*main, "lastCaptureAction")->isEnabled());
}

TEST_F(AfterCaptureDialogTest, FirstShowingIsCentredOverTheMainWindowAndLaterOnesStayPut)
{
    afterCapture->hide();
    // A new dialog, since SetUp has already used up the first showing of the shared one.
    AfterCaptureDialog dialog(services, main.get());
    main->move(-400, -300); // centre lies off the screen: clamped to 0
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    dialog.hide();

    AfterCaptureDialog second(services, main.get());
    main->move(500, 400);
    second.show();
    // Centres are compared with a tolerance of 2 pixels, because halving odd sizes rounds both
    // when the dialog is placed and in QRect::center().
    const QPoint centre = main->frameGeometry().center();
    EXPECT_NEAR(second.frameGeometry().center().x(), centre.x(), 2);
    EXPECT_NEAR(second.frameGeometry().center().y(), centre.y(), 2);
    second.hide();
    // A spot far from the centred one, so a second centring would be noticed.
    second.move(37, 41);
    second.show();
    EXPECT_EQ(second.pos(), QPoint(37, 41));
}

} // namespace
