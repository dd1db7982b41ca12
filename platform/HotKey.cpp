#include "platform/HotKey.h"

namespace platform {

HotKey::~HotKey() = default;

HotKeyStatus NullHotKey::registerHotKey(int)
{
    return HotKeyStatus::NotAvailable;
}

} // namespace platform
