// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The request process's way to the running instance without Qt: `fotomarco --capturar`,
// bound to a desktop key, should reach the window in a few milliseconds, not after loading
// the whole widget program. Only success is handled here; anything else goes back to the
// full program, which asks again and explains the failure in the user's language.

#include <string>

namespace platform {

// Calls method (no arguments) on the instance owning busName on the bus at busAddress (the
// session bus's DBUS_SESSION_BUS_ADDRESS) and waits at most timeoutMs for its answer. True
// when the instance took the request.
bool callRunningInstance(const char* busAddress, const std::string& busName, const char* method,
                         int timeoutMs = 5000);

} // namespace platform
