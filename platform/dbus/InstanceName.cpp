// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/InstanceName.h"

#include <cstdlib>

namespace platform {

namespace {

// Builds the bus name of a running instance from a desktop id and a display session element, then
// derives the object path and interface from that name. Only sessionElement reads the environment;
// the other public functions depend on their arguments alone, so two processes agree when they
// pass the same id and see the same session variables.
constexpr std::size_t kMaxNameLength = 255;

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    // Unset and empty variables both give an empty view, so sessionElement moves on to its next
    // choice for either.
    return value ? std::string_view(value) : std::string_view();
}

// prefix, then value as the rest of a bus name element: anything but [A-Za-z0-9_] becomes
// '_' (each byte of a UTF-8 sequence too).
std::string element(std::string_view prefix, std::string_view value)
{
    std::string text(prefix);
    for (const char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        text += plain ? c : '_';
    }
    return text;
}

} // namespace

std::string sessionElement()
{
    // The letter in front matters: a bus name element may not start with a digit, and session ids
    // often do.
    if (const std::string_view id = environment("XDG_SESSION_ID"); !id.empty())
        return element("s", id);
    if (const std::string_view wayland = environment("WAYLAND_DISPLAY"); !wayland.empty())
        return element("wl_", wayland);
    std::string_view x11 = environment("DISPLAY");
    if (x11.starts_with(':'))
        x11.remove_prefix(1);
    if (!x11.empty())
        return element("x11_", x11);
    return {};
}

std::string instanceName(std::string_view desktopId, std::string_view sessionPart)
{
    std::string name(desktopId);
    // The dot and at least one more byte must fit: a 253-byte id gains a dot and one byte, a
    // 254-byte id stays alone.
    if (sessionPart.empty() || name.size() + 1 >= kMaxNameLength)
        return name;
    name += '.';
    name += sessionPart.substr(0, kMaxNameLength - name.size());
    return name;
}

std::string instancePath(std::string_view busName)
{
    std::string path = "/";
    for (const char c : busName)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

std::string instanceInterfaceName(std::string_view busName)
{
    std::string interface;
    for (const char c : busName)
        interface += c == '-' ? '_' : c;
    return interface;
}

} // namespace platform
