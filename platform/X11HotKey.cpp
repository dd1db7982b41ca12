/*
 * Supplies no X11 hot key: the argument is ignored and callers get null.
 */
#include "platform/HotKey.h"

namespace platform {

std::unique_ptr<HotKey> createX11HotKey(QObject*)
{
    return nullptr;
}

} // namespace platform
