// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/Picture.h"

#include "graphics/AtomicFile.h"

namespace graphics {

void Picture::saveToFile(const std::string& path)
{
    AtomicFileStream stream(path); // a failure leaves the folder as it was
    saveToStream(stream);
    stream.commit();
}

void Picture::progress(ProgressStage stage, int percent, const std::string& message)
{
    if (onProgress_)
        onProgress_(*this, stage, percent, message);
}

void Picture::changed()
{
    if (onChange_)
        onChange_(*this);
}

} // namespace graphics
