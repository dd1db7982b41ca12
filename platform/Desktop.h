// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

namespace platform {

// Hands files, folders, web pages and mail to the desktop's programs, never through
// a shell. Failures of the programs started are not reported.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Opens a file or folder with its associated program (a folder in the file browser).
    virtual void openPath(const QString& path) = 0;
    // Opens a web page or a mailto: link.
    virtual void openUrl(const QUrl& url) = 0;

    // Opens the mail client's new-message window with the subject and one attachment
    // filled in. Returns 0 when the mail client was started, 1 when this desktop
    // offers no way to send mail.
    virtual std::uint32_t sendMail(const QString& subject, const QString& attachmentPath) = 0;
};

// Opens nothing; mail answers 1.
class NullDesktop final : public Desktop {
public:
    void openPath(const QString&) override {}
    void openUrl(const QUrl&) override {}
    std::uint32_t sendMail(const QString&, const QString&) override { return 1; }
};

// QDesktopServices for files and pages; "xdg-email --subject S --attach P" for mail,
// available when xdg-email is on the PATH (looked up once, at the first mail).
class XdgDesktop final : public Desktop {
public:
    void openPath(const QString& path) override;
    void openUrl(const QUrl& url) override;
    std::uint32_t sendMail(const QString& subject, const QString& attachmentPath) override;

private:
    bool looked_ = false;
    QString xdgEmail_;
};

} // namespace platform
