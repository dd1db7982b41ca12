// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Exceptions.h"

namespace gif {

// The GIF encoder's error; its message is one of the encoder's fixed English texts.
class GIFException : public graphics::EInvalidGraphic {
public:
    using graphics::EInvalidGraphic::EInvalidGraphic;
};

} // namespace gif
