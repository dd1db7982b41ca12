// SPDX-License-Identifier: GPL-3.0-or-later
// Fotomarco's entry. A request to the running program (fotomarco --capturar, bound to a
// desktop key) is sent from here, before Qt is loaded: it reaches the window in a few
// milliseconds. Everything else runs in the window program (app/WindowProgram.h),
// loaded only then: the window, --help, and a request this quick way did not deliver
// (the window program asks again and says why it failed, in the user's language).

#include "app/CommandLine.h"
#include "app/ProgramInfo.h"
#include "app/start/WindowModule.h"
#include "platform/dbus/InstanceCall.h"
#include "platform/dbus/InstanceName.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (const char* method = remoteMethod(parseCommandLine(argc, argv))) {
        const std::string element = platform::sessionElement();
        const char* const bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Outside any display session the window program looks for the one instance running;
        // without the bus's address it finds the bus as Qt does.
        if (!element.empty() && bus && *bus &&
            platform::callRunningInstance(bus, platform::instanceName(program::desktopId, element), method))
            return 0;
    }
    return runWindowModule(argc, argv);
}
