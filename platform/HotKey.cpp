// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HotKey.h"

namespace platform {

HotKey::~HotKey() = default;

// The identifier is ignored and nothing is stored, so isRegistered() stays false.
HotKeyStatus NullHotKey::registerHotKey(int)
{
    return HotKeyStatus::NotAvailable;
}

} // namespace platform
