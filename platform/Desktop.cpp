// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Desktop.h"

#include "platform/ServiceMakers.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

void XdgDesktop::openPath(const QString& path)
{
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void XdgDesktop::openUrl(const QUrl& url)
{
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

std::uint32_t XdgDesktop::sendMail(const QString& subject, const QString& attachmentPath)
{
    if (!looked_) {
        looked_ = true;
        xdgEmail_ = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    }
    if (xdgEmail_.isEmpty())
        return 1;
    // An argument list, never a shell: the subject and path reach xdg-email as they are.
    // --utf8 first: they are UTF-8 whatever the locale says.
    const QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                                QStringLiteral("--attach"), attachmentPath};
    return QProcess::startDetached(xdgEmail_, arguments) ? 0 : 1;
}

std::unique_ptr<Desktop> makeXdgDesktop()
{
    return std::make_unique<XdgDesktop>();
}

} // namespace platform
