// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog: design values, presets, the name preview, and choosing the capture
// folder (in force at once, kept for the next run, refused when it is no directory).

#include "app/CaptureSettings.h"
#include "app/Settings.h"
#include "dialog_test_support.h"
#include "tests/support/FindChild.h"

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
class AnsweringFolderDialog : public FolderChooser {
public:
    // Takes std::optional so that a cancelled choice (nullopt) and an answer that holds an
    // unusable URL stay two different cases; the tests below expect silence for the first and an
    // error box for the second.
    explicit AnsweringFolderDialog(std::optional<QUrl> answer) : answer_(std::move(answer)) {}
    QString startedAt;

protected:
    // Stands in for the step that would open a modal dialog, so a click on the browse button runs
    // to its end without a watcher. The answer is returned as a copy and stays available for a
    // further call.
    std::optional<QUrl> choose(QWidget*, const QString& startFolder) override
    {
        // Kept so that a test can check which folder the dialog proposes as the starting point.
        startedAt = startFolder;
        return answer_;
    }

private:
    std::optional<QUrl> answer_;
};

// Adds to the shared dialog fixture a way to script the folder choice and a way to look at what
// was really written to the per-user file, apart from what the widgets and the session say.
class OptionsDialogTest : public DialogFixture {
protected:
    // Call it before the click on the browse button. Another call installs a new chooser with a
    // new answer, and fake_ then points to that one.
    void useFolderAnswer(std::optional<QUrl> answer)
    {
        auto* fake = new AnsweringFolderDialog(std::move(answer));
        // As a child of the options dialog the chooser is deleted with it at the latest, so the
        // test never deletes it.
        fake->setParent(options);
        options->setFolderChooser(fake);
        fake_ = fake;
    }

    QString storedFolder() const
    {
        return platform::ProfileFile(options->iniPath())
            .readString(QStringLiteral("General"), QStringLiteral("carpetaCapturas"),
                        QStringLiteral("<none>"));
    }

    // Not owned: the options dialog is the parent. Null until useFolderAnswer() has run.
    AnsweringFolderDialog* fake_ = nullptr;
};

TEST_F(OptionsDialogTest, StartsWithTheDesignValues)
{
    EXPECT_EQ(options->windowTitle(), "Opciones");
    EXPECT_EQ(options->size(), QSize(296, 364)); // the design's 312 and the row of the frame rate
    QStringList items;
    for (int i = 0; i < testkit::child<QComboBox>(*options, "paletteCombo")->count(); ++i)
        items << testkit::child<QComboBox>(*options, "paletteCombo")->itemText(i);
    // The order matters as much as the texts, since the palette is kept as the index in this list:
    // 3 is "Monocromo", for example.
    EXPECT_EQ(items, (QStringList{"Optimizada", "256 colores", "4 grises", "Monocromo", "Alta calidad"}));
    EXPECT_EQ(testkit::child<QComboBox>(*options, "paletteCombo")->currentIndex(), 0);
    EXPECT_FALSE(testkit::child<QComboBox>(*options, "paletteCombo")->isEditable());
    EXPECT_EQ(testkit::child<QSlider>(*options, "qualitySlider")->minimum(), 1);
    EXPECT_EQ(testkit::child<QSlider>(*options, "qualitySlider")->maximum(), 100);
    EXPECT_EQ(testkit::child<QSlider>(*options, "qualitySlider")->value(), 80);
    EXPECT_EQ(testkit::child<QLineEdit>(*options, "patternEdit")->text(), "%d-%m-%a %h.%m.%s %n");
    // Compared to the letter, accents included: "Dia" and "Boton" are expected without one,
    // "Título" and "Año" with one.
    EXPECT_EQ(testkit::child<QLineEdit>(*options, "patternEdit")->toolTip(),
              QStringLiteral("%d = Dia\n%m = Mes\n%a = Año\n%h = Hora\n%m = Minuto\n%s = Segundo\n"
                             "%titulo = Título de la ventana activa\n%n = Número de captura\n\n"
                             "(Boton derecho para ver formatos predefinidos)"));
    EXPECT_EQ(testkit::child<QLabel>(*options, "moreCompressionLabel")->text(), "más compresión..");
    EXPECT_EQ(testkit::child<QLabel>(*options, "moreQualityLabel")->text(), "..más calidad");
    // The quality labels mark the two ends of the track bar.
    EXPECT_LT(testkit::child<QLabel>(*options, "moreCompressionLabel")->geometry().right(),
              testkit::child<QSlider>(*options, "qualitySlider")->geometry().left() + 2);
    // Both comparisons leave two pixels of slack, as right() is the last pixel inside a rectangle.
    // With the track bar starting at x = 100, the left label may end at 101 and so share pixels
    // 100 and 101; here likewise at the other end.
    EXPECT_GT(testkit::child<QLabel>(*options, "moreQualityLabel")->geometry().left(),
              testkit::child<QSlider>(*options, "qualitySlider")->geometry().right() - 2);
    EXPECT_EQ(testkit::child<QToolButton>(*options, "previewButton")->text(), "ver...");
    EXPECT_EQ(testkit::child<QPushButton>(*options, "okButton")->text(), "Aceptar");
    EXPECT_EQ(testkit::child<QLineEdit>(*options, "folderEdit")->text(), main->session().folder);
    // Object names are how the tests reach the widgets, so renaming one breaks them. Looking for a
    // plain QWidget lets one loop cover labels, edits and buttons alike.
    for (const char* name :
         {"paletteCombo", "qualitySlider", "patternEdit", "folderEdit", "previewButton", "browseButton",
          "okButton", "paletteLabel", "patternLabel", "qualityLabel", "folderLabel", "title", "titleShadow"})
        EXPECT_NE(options->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(OptionsDialogTest, TheTrackBarReachesBothEnds)
{
    // Goes through the slider's own action instead of setValue(), so it shows that the control
    // itself can be moved to 1 and to 100.
    testkit::child<QSlider>(*options, "qualitySlider")->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(testkit::child<QSlider>(*options, "qualitySlider")->value(), 1);
    testkit::child<QSlider>(*options, "qualitySlider")->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(testkit::child<QSlider>(*options, "qualitySlider")->value(), 100);
}

TEST_F(OptionsDialogTest, EachPresetReplacesTheWholePattern)
{
    const QList<QAction*> actions = testkit::child<QMenu>(*options, "presetMenu")->actions();
    // Six entries: the disabled heading and five presets. It is an ASSERT because the indexing
    // below would run past the end of a shorter list.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "- Formatos predefinidos -");
    EXPECT_FALSE(actions[0]->isEnabled());
    const std::pair<QAction*, QString> presets[] = {
        {testkit::child<QAction>(*options, "preset1"), "%d-%m-%a %h.%m.%s (%titulo)"},
        {testkit::child<QAction>(*options, "preset2"), "%d-%m-%a %h.%m.%s %n"},
        {testkit::child<QAction>(*options, "preset3"), "%d-%m-%a %n"},
        {testkit::child<QAction>(*options, "preset4"), "%titulo - %n"},
        {testkit::child<QAction>(*options, "preset5"), "%n"},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& [action, pattern] = presets[i];
        // The heading takes index 0, so preset i of the table is menu entry i + 1: preset1 is
        // actions[1] and preset5 is actions[5].
        EXPECT_EQ(actions[i + 1], action);
        EXPECT_EQ(action->text(), pattern);
        // Some other text goes in before every preset, with a placeholder of its own. A preset
        // that inserted or appended its pattern would leave part of it behind and fail the
        // comparison.
        testkit::child<QLineEdit>(*options, "patternEdit")->setText("algo escrito %titulo");
        action->trigger();
        EXPECT_EQ(testkit::child<QLineEdit>(*options, "patternEdit")->text(), pattern);
    }
}

TEST_F(OptionsDialogTest, RightClickOnThePatternOpensThePresets)
{
    options->show();
    bool shown = false;
    // Queued before the menu is asked for, so it works whether the menu opens without blocking
    // (processEvents() below runs it) or in an event loop of its own (that loop runs it). Closing
    // the menu here is what lets such a loop end.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w == testkit::child<QMenu>(*options, "presetMenu") && w->isVisible())
                shown = true;
        testkit::child<QMenu>(*options, "presetMenu")->close();
    });
    // The signal is emitted directly, so the test does not depend on how the platform turns a
    // right click into a context menu request.
    emit testkit::child<QLineEdit>(*options, "patternEdit")->customContextMenuRequested(QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_TRUE(shown);
}

TEST_F(OptionsDialogTest, PreviewShowsTheCountSoFarWithoutCounting)
{
    // Preset 4 is "%titulo - %n", which puts the counter in plain sight at the end of the preview:
    // "Título de la ventana - 0" before any capture, and "- 1" after one.
    testkit::child<QAction>(*options, "preset4")->trigger();
    main->session().captures = 0;
    BoxSeen seen;
    {
        // The watcher has to exist before the click, because the message box is modal and click()
        // returns only once it has been answered. The block ends this watcher before the real
        // capture starts.
        auto watcher = answerBox(seen, QMessageBox::Ok);
        testkit::child<QToolButton>(*options, "previewButton")->click();
        ASSERT_TRUE(watcher->seen());
    }
    EXPECT_EQ(seen.title, "Vista previa");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.text, "Título de la ventana - 0");
    EXPECT_EQ(main->session().captures, 0);

    // A real capture (frame mode, JPG, no dialog afterwards) counts 1.
    testkit::child<QCheckBox>(*afterCapture, "dontShowAgainCheck")->setChecked(true);
    testkit::child<QAction>(*main, "soundAction")->setChecked(false);
    testkit::child<QToolButton>(*main, "captureButton")->click();
    ASSERT_EQ(main->session().captures, 1);
    // The dialog after the capture stays away, yet its path label is filled in, which gives the
    // test the name of the file that was written.
    EXPECT_TRUE(QFileInfo(testkit::child<QLabel>(*afterCapture, "pathLabel")->text()).isFile());
    auto watcher = answerBox(seen, QMessageBox::Ok);
    testkit::child<QToolButton>(*options, "previewButton")->click();
    ASSERT_TRUE(watcher->seen());
    EXPECT_EQ(seen.text, "Título de la ventana - 1");
    EXPECT_EQ(main->session().captures, 1);
}

TEST_F(OptionsDialogTest, PreviewOfAnOddPatternShowsItAsText)
{
    testkit::child<QLineEdit>(*options, "patternEdit")->setText("<b>%N</b> & %");
    BoxSeen seen;
    auto watcher = answerBox(seen, QMessageBox::Ok);
    testkit::child<QToolButton>(*options, "previewButton")->click();
    ASSERT_TRUE(watcher->seen());
    // The characters <, > and / each turn into a space, so "<b>" gives " b " and "</b>" gives "  b
    // ". The capital %N is no placeholder and stays, as do the ampersand and the lone % at the
    // end.
    EXPECT_EQ(seen.text, " b %N  b  & %");
}

TEST_F(OptionsDialogTest, AChosenFolderIsInForceAtOnceAndKeptForTheNextRun)
{
    // The space and the brackets check that the name survives the way through a URL and the
    // profile file unchanged. The answer below also ends in a slash, which must be gone from the
    // folder in force.
    const QString chosen = home() + QStringLiteral("/mis capturas [1]");
    ASSERT_TRUE(QDir().mkpath(chosen));
    useFolderAnswer(QUrl::fromLocalFile(chosen + QStringLiteral("/")));
    const QString before = main->session().folder;
    testkit::child<QToolButton>(*options, "browseButton")->click();
    EXPECT_EQ(fake_->startedAt, before);
    EXPECT_EQ(main->session().folder, chosen);
    EXPECT_EQ(testkit::child<QLineEdit>(*options, "folderEdit")->text(), chosen);
    EXPECT_EQ(storedFolder(), chosen);
    EXPECT_TRUE(QFileInfo(home() + QStringLiteral("/.config/fotomarco/Fotomarco.ini")).isFile());

    // The next run: the main window sets the default folder, the dialog brings the choice back.
    main->session().folder = before;
    // Fresh settings and the session folder put back to its old value: if the folder is the chosen
    // one afterwards, the constructor of the second dialog must have read it from the file.
    CaptureSettings fresh;
    OptionsDialog nextRun(services, fresh, main->session());
    EXPECT_EQ(main->session().folder, chosen);
    EXPECT_EQ(testkit::child<QLineEdit>(nextRun, "folderEdit")->text(), chosen);
    EXPECT_EQ(testkit::child<QComboBox>(nextRun, "paletteCombo")->currentIndex(), 0);
    EXPECT_EQ(testkit::child<QSlider>(nextRun, "qualitySlider")->value(), kDefaultJpgQuality);
}

TEST_F(OptionsDialogTest, AStoredFolderThatVanishedLeavesTheDefault)
{
    // No dialog has stored anything yet in this test, so the folder of the profile file is made
    // first and the vanished folder is then written by hand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(options->iniPath()).path()));
    platform::ProfileFile(options->iniPath())
        .writeString("General", "carpetaCapturas", home() + QStringLiteral("/gone"));
    const QString before = main->session().folder;
    CaptureSettings fresh;
    OptionsDialog nextRun(services, fresh, main->session());
    EXPECT_EQ(main->session().folder, before);
    EXPECT_EQ(testkit::child<QLineEdit>(nextRun, "folderEdit")->text(), before);
}

TEST_F(OptionsDialogTest, InvalidChoicesShowTheInvalidFolderErrorAndChangeNothing)
{
    // Four ways to fail the check for an existing directory. QUrl() is an answer without a path
    // and gets the error box, unlike std::nullopt, which means cancelled.
    const std::pair<const char*, QUrl> cases[] = {
        {"an item without a file-system path", QUrl(QStringLiteral("trash:/"))},
        {"an empty answer", QUrl()},
        {"a folder that vanished", QUrl::fromLocalFile(QStringLiteral("/nonexistent/fotomarco"))},
        {"a plain file", QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))},
    };
    // Read once, before the loop: no case may move the folder, so the same value holds for all
    // four.
    const QString before = main->session().folder;
    for (const auto& [what, url] : cases) {
        useFolderAnswer(url);
        BoxSeen seen;
        auto watcher = answerBox(seen, QMessageBox::Ok);
        testkit::child<QToolButton>(*options, "browseButton")->click();
        ASSERT_TRUE(watcher->seen()) << what;
        EXPECT_EQ(seen.text, "Carpeta no válida") << what;
        EXPECT_EQ(seen.title, "Error") << what;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << what;
        EXPECT_EQ(main->session().folder, before) << what;
        EXPECT_EQ(testkit::child<QLineEdit>(*options, "folderEdit")->text(), before) << what;
        // The refusal comes before anything is written, so the key is still missing from the file
        // after every case.
        EXPECT_EQ(storedFolder(), "<none>") << what;
    }
}

TEST_F(OptionsDialogTest, CancellingTheFolderChoiceChangesNothing)
{
    // No answer at all is how the chooser reports a cancelled dialog.
    useFolderAnswer(std::nullopt);
    const QString before = main->session().folder;
    testkit::child<QToolButton>(*options, "browseButton")->click(); // a message box here would hang the test
    EXPECT_EQ(main->session().folder, before);
    EXPECT_EQ(storedFolder(), "<none>");
}

TEST_F(OptionsDialogTest, TypingAFolderAndAcceptingChangesNothing)
{
    const QString before = main->session().folder;
    options->show();
    // home() is an existing directory, so the text is not ignored for being invalid: typing in
    // this box simply does not choose a folder.
    testkit::child<QLineEdit>(*options, "folderEdit")->setText(home());
    testkit::child<QPushButton>(*options, "okButton")->click();
    EXPECT_FALSE(options->isVisible());
    EXPECT_EQ(main->session().folder, before);
    // The next showing shows the folder in force again.
    options->show();
    // The box still held the typed text when the dialog closed; showing the dialog fills it again
    // from the session.
    EXPECT_EQ(testkit::child<QLineEdit>(*options, "folderEdit")->text(), before);
    options->hide();
}

TEST_F(OptionsDialogTest, AFolderThatCannotBeKeptIsInForceAndTheErrorPassesOn)
{
    // The configuration folder's place is taken by a file: nothing can be written there.
    QFile blocker(home() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With a plain file as XDG_CONFIG_HOME no folder can be made below it, so storing the choice
    // must fail whatever the permissions, even for root.
    testkit::EnvironmentGuard config("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    useFolderAnswer(QUrl::fromLocalFile(home()));
    // Called directly and not through a click, since Qt does not support exceptions that leave a
    // slot called by a signal.
    EXPECT_THROW(options->chooseFolder(), platform::PlatformError);
    // The session takes the new folder before the attempt to store it, so the choice holds for
    // this run although the exception got out.
    EXPECT_EQ(main->session().folder, home());
}

// The real folder dialog: the choice made in it comes back as the folder.
TEST_F(OptionsDialogTest, TheFolderDialogReturnsTheChosenFolder)
{
    const QString chosen = home() + QStringLiteral("/elegida");
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Set up before execute(), which blocks in the modal dialog; the watcher acts on the dialog
    // from inside that wait.
    NextModal<QFileDialog> watcher([&](QFileDialog* dialog) {
        // The name typed below is relative, so this directory is what makes "elegida" mean the
        // folder created above.
        dialog->setDirectory(home());
        // Typed in the name box, as a user may: selectFile() leaves a box that has the
        // focus as the user left it, and whether it has the focus yet is the platform's.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("elegida"));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the choice
    });
    FolderChooser folderDialog;
    ASSERT_TRUE(folderDialog.execute(options, home()));
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(folderDialog.folder, chosen);

    NextModal<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(folderDialog.execute(options, home()));
    EXPECT_TRUE(cancel.seen());
}

} // namespace

namespace {

// What the capture reads follows the dialog's controls at once, and the main window's
// mode buttons and format items likewise: no other window's widgets are read.
TEST_F(OptionsDialogTest, EveryChangeReachesTheCaptureSettingsAtOnce)
{
    // A reference to the live settings, not a copy: each check below sees what the control just
    // before it has changed, with no need to close the dialog.
    const CaptureSettings& settings = main->settings();
    EXPECT_EQ(settings.gifPalette, 0);
    EXPECT_EQ(settings.jpgQuality, kDefaultJpgQuality);
    EXPECT_EQ(settings.namePattern, QString::fromLatin1(kDefaultNamePattern));
    testkit::child<QComboBox>(*options, "paletteCombo")->setCurrentIndex(3);
    testkit::child<QSlider>(*options, "qualitySlider")->setValue(42);
    testkit::child<QAction>(*options, "preset5")->trigger();
    EXPECT_EQ(settings.gifPalette, 3);
    EXPECT_EQ(settings.jpgQuality, 42);
    EXPECT_EQ(settings.namePattern, QStringLiteral("%n"));

    EXPECT_EQ(settings.mode, CaptureMode::Frame);
    EXPECT_EQ(settings.format, OutputFormat::JPG);
    testkit::child<QToolButton>(*main, "activeWindowButton")->click();
    EXPECT_EQ(settings.mode, CaptureMode::ActiveWindow);
    testkit::child<QToolButton>(*main, "fullScreenButton")->click();
    EXPECT_EQ(settings.mode, CaptureMode::FullScreen);
    testkit::child<QAction>(*main, "clipboardAction")->trigger();
    EXPECT_EQ(settings.format, OutputFormat::Clipboard);
    // Unlike trigger(), setChecked() emits toggled() but not triggered(), so the format has to
    // follow the checked state and not the click.
    testkit::child<QAction>(*main, "pngAction")->setChecked(true); // as the preferences file sets it
    EXPECT_EQ(settings.format, OutputFormat::PNG);
}

// The recording's frame rate: 5..30, 10 at first, kept in the per-user file when the
// dialog closes and read back by the next run's dialog; a stored value out of range or
// unreadable comes back within range.
TEST_F(OptionsDialogTest, TheRecordingFrameRateIsKeptPerUserWithinFiveToThirty)
{
    EXPECT_EQ(testkit::child<QSpinBox>(*options, "framesPerSecondSpin")->minimum(), 5);
    EXPECT_EQ(testkit::child<QSpinBox>(*options, "framesPerSecondSpin")->maximum(), 30);
    EXPECT_EQ(testkit::child<QSpinBox>(*options, "framesPerSecondSpin")->value(), 10);
    EXPECT_EQ(testkit::child<QLabel>(*options, "framesPerSecondLabel")->text(),
              QStringLiteral("Imágenes por segundo (GIF animado):"));

    testkit::child<QSpinBox>(*options, "framesPerSecondSpin")->setValue(24);
    // Closing is the step that writes the value, so the file is looked at only after this call.
    options->done(QDialog::Accepted);
    const auto stored = [this] {
        return platform::ProfileFile(options->iniPath())
            .readString(QStringLiteral("General"), QStringLiteral("ImagenesPorSegundoGIF"),
                        QStringLiteral("<none>"));
    };
    EXPECT_EQ(stored(), QStringLiteral("24"));
    EXPECT_EQ(main->settings().framesPerSecond, 24);
    CaptureSettings again;
    // The dialog is a temporary that lives to the end of this statement, long enough to read the
    // spin box. The settings object outlives it and keeps the 24 it was given.
    EXPECT_EQ(testkit::child<QSpinBox>(OptionsDialog(services, again, main->session()), "framesPerSecondSpin")
                  ->value(),
              24);
    EXPECT_EQ(again.framesPerSecond, 24);

    // Numbers out of range go to the nearer limit, 1 to 5 and 99 to 30, while text that is no
    // number, such as "quince", gives the starting value 10.
    const struct {
        const char* value;
        int read;
    } cases[] = {{"1", 5}, {"99", 30}, {"quince", 10}, {"", 10}};
    for (const auto& testCase : cases) {
        platform::ProfileFile(options->iniPath())
            .writeString(QStringLiteral("General"), QStringLiteral("ImagenesPorSegundoGIF"),
                         QString::fromLatin1(testCase.value));
        // New for every case, so no rate read in an earlier round can pass for this one. Both the
        // spin box and the settings are checked, as the capture reads the settings and not the
        // widget.
        CaptureSettings readBack;
        EXPECT_EQ(testkit::child<QSpinBox>(OptionsDialog(services, readBack, main->session()),
                                           "framesPerSecondSpin")
                      ->value(),
                  testCase.read)
            << testCase.value;
        EXPECT_EQ(readBack.framesPerSecond, testCase.read) << testCase.value;
    }
}

} // namespace
