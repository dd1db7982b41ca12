// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Desktop.h"
#include "tests/support/EnvironmentGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using platform::XdgDesktop;

namespace {

// Puts a stand-in xdg-email first on the PATH that writes its arguments, one per
// line, to a file; restores the PATH afterwards.
class MailTest : public ::testing::Test {
protected:
    void SetUp() override { record_ = dir_.filePath("arguments.txt"); }

    void installStandIn()
    {
        const QString script = dir_.filePath("bin/xdg-email");
        QDir().mkpath(dir_.filePath("bin"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes to a .part file and then renames it, so the record appears in one step
        // and is complete as soon as it exists. The move is called as /bin/mv because a test may
        // leave only the temporary bin folder on the PATH.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record_.toUtf8() +
                   ".part\"\n/bin/mv \"" + record_.toUtf8() + ".part\" \"" + record_.toUtf8() + "\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void usePath(const QString& folders) { path_.set("PATH", folders.toUtf8()); }

    QStringList recordedArguments()
    {
        // The mail program runs as a separate process, so the record may come after sendMail has
        // returned. After ten seconds without it the marker "<not started>" is returned, which
        // shows up in the failed comparison.
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(record_) && clock.elapsed() < 10000)
            QThread::msleep(20);
        QFile file(record_);
        if (!file.open(QIODevice::ReadOnly))
            return {"<not started>"};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // The script ends every argument with a line feed, so the split leaves one empty piece at
        // the end: "a\nb\n" gives "a", "b" and "".
        lines.removeLast();
        return lines;
    }

    QTemporaryDir dir_;
    testkit::EnvironmentGuard path_;
    QString record_;
};

TEST_F(MailTest, StartsXdgEmailWithSubjectAndAttachmentAsSeparateArguments)
{
    installStandIn();
    usePath(dir_.filePath("bin") + ":/usr/bin:/bin");
    XdgDesktop desktop;
    // Characters a shell would act on reach the program untouched.
    const QString subject =
        QStringLiteral("Enviando por correo electrónico a [2] $(touch x) `y`; \"z\" 'w'.jpg");
    const QString path = dir_.filePath("a [2] $(touch x) `y`; \"z\" 'w'.jpg");
    EXPECT_EQ(desktop.sendMail(subject, path), 0u);
    EXPECT_EQ(recordedArguments(), (QStringList{"--utf8", "--subject", subject, "--attach", path}));
    EXPECT_FALSE(QFile::exists(dir_.filePath("x")));
}

TEST_F(MailTest, WithoutXdgEmailTheAnswerIsOneAndTheLookIsTakenOnce)
{
    usePath(dir_.filePath("bin")); // nothing there yet
    XdgDesktop desktop;
    EXPECT_EQ(desktop.sendMail("s", "/tmp/f.jpg"), 1u);
    installStandIn();
    EXPECT_EQ(desktop.sendMail("s", "/tmp/f.jpg"), 1u); // decided at the first call
    EXPECT_FALSE(QFile::exists(record_));

    // The remembered lookup belongs to the object: a new XdgDesktop looks again and finds the
    // script installed above.
    XdgDesktop fresh;
    EXPECT_EQ(fresh.sendMail("s", "/tmp/f.jpg"), 0u);
    EXPECT_EQ(recordedArguments(), (QStringList{"--utf8", "--subject", "s", "--attach", "/tmp/f.jpg"}));
}

TEST(NullDesktop, OffersNoMail)
{
    platform::NullDesktop desktop;
    desktop.openPath("/tmp");
    desktop.openUrl(QUrl("https://example.org/"));
    EXPECT_EQ(desktop.sendMail("s", "/tmp/f.jpg"), 1u);
}

} // namespace
