// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/ProgramInfo.h"

#include <string_view>

namespace {

// Options that ask the running instance to act: one line each.
struct RemoteOption {
    std::string_view option;
    StartAction action;
    const char* method;
};
// The table is read in both directions, option to action when parsing and action to method when
// sending, so one new row serves both.
constexpr RemoteOption kRemoteOptions[] = {
    {"--capturar", StartAction::Capture, "Capturar"},
    {"--grabar", StartAction::Record, "Grabar"},
};

} // namespace

// Window, Help and Version have no row in the table, so they fall through to nullptr.
const char* remoteMethod(StartAction action)
{
    for (const RemoteOption& o : kRemoteOptions) {
        if (o.action == action)
            return o.method;
    }
    return nullptr;
}

// The first match decides: "--grabar --help" gives Record, and help is not shown. Arguments that
// match nothing are passed over without an error.
StartAction parseCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            return StartAction::Help;
        if (arg == "--version")
            return StartAction::Version;
        for (const RemoteOption& o : kRemoteOptions) {
            if (arg == o.option)
                return o.action;
        }
    }
    return StartAction::Window;
}

std::string versionText()
{
    return std::string("fotomarco ") + program::version + "\n";
}
