// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clipboard.h"

#include "imageio/ImageConversion.h"
#include "platform/PlatformError.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void QtClipboard::setBitmap(const graphics::Bitmap& bitmap)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        throw PlatformError("Cannot open clipboard");
    // The picture is converted to a QImage only after the null check, so a missing clipboard
    // raises PlatformError before any conversion work.
    clipboard->setImage(imageio::bitmapToImage(bitmap));
}

} // namespace platform
