// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Bitmap.h"

namespace platform {

// The desktop's clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the picture (see imageio::bitmapToImage for the
    // layouts kept). Raises PlatformError when there is no clipboard to open.
    virtual void setBitmap(const graphics::Bitmap& bitmap) = 0;
};

// QClipboard of the running application.
class QtClipboard final : public Clipboard {
public:
    void setBitmap(const graphics::Bitmap& bitmap) override;
};

// Keeps nothing.
class NullClipboard final : public Clipboard {
public:
    void setBitmap(const graphics::Bitmap&) override {}
};

} // namespace platform
