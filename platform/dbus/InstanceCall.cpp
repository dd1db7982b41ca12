// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/InstanceCall.h"

#include "platform/dbus/InstanceName.h"

#include <dbus/dbus.h>

#include <memory>

namespace platform {

namespace {

struct ConnectionRelease {
    void operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
struct MessageRelease {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionRelease>;
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

// Frees the error's text on every path.
class Error {
public:
    Error() { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &error_; }

private:
    DBusError error_;
};

} // namespace

bool callRunningInstance(const char* busAddress, const std::string& busName, const char* method,
                         int timeoutMs)
{
    Error error;
    // A private connection: libdbus's shared one would outlive us and must not be closed.
    const Connection bus(dbus_connection_open_private(busAddress, error.get()));
    if (!bus || !dbus_bus_register(bus.get(), error.get()))
        return false;
    // A bus that goes away is a failed request, never the end of the process.
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    const std::string path = instancePath(busName);
    const std::string interface = instanceInterfaceName(busName);
    const Message call(
        dbus_message_new_method_call(busName.c_str(), path.c_str(), interface.c_str(), method));
    if (!call)
        return false;
    // A missing instance is an error at once, never a service the bus would start.
    dbus_message_set_auto_start(call.get(), FALSE);
    const Message reply(
        dbus_connection_send_with_reply_and_block(bus.get(), call.get(), timeoutMs, error.get()));
    return reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

} // namespace platform
