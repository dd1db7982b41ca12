// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/WriterSupport.h"

#include "graphics/AtomicFile.h"
#include "graphics/Bitmap.h"
#include "graphics/Exceptions.h"

#include <QFile>

using graphics::Bitmap;

graphics::RowLayout rowLayoutOf(const Bitmap& bitmap)
{
    const graphics::RowLayout layout = graphics::rowLayout(bitmap);
    // A layout of None stops here as an error, so callers only ever receive a layout they can read
    // rows by.
    if (layout == graphics::RowLayout::None)
        throw EWriteError("Unsupported pixel format");
    return layout;
}

void writeWholeFile(const QString& path, const std::uint8_t* data, std::size_t n)
{
    try {
        graphics::writeFileAtomically(QFile::encodeName(path).toStdString(), data, n);
    } catch (const graphics::GraphicsError& e) {
        // Only GraphicsError is translated, keeping its text; any other exception passes through
        // to the caller unchanged.
        throw EWriteError(e.what());
    }
}
