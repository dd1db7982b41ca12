// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/SwayIpc.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::sway {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof kMagic + 8;
// A tree of thousands of windows stays far below this; anything larger is not sway.
constexpr std::uint32_t kMaxReply = 64u << 20;

using Clock = std::chrono::steady_clock;

// Waits until fd is ready or the deadline passes; a signal does not end the wait.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1 && (p.revents & events) != 0;
    }
}

bool sendAll(int fd, const char* data, std::size_t size, Clock::time_point deadline)
{
    return transferAll(data, size, WhenBusy::TryAgain, [&](const char* p, std::size_t left) -> ssize_t {
        if (!waitFor(fd, POLLOUT, deadline)) {
            errno = ETIMEDOUT;
            return -1;
        }
        return ::send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

bool receiveAll(int fd, char* data, std::size_t size, Clock::time_point deadline)
{
    return transferAll(data, size, WhenBusy::TryAgain, [&](char* p, std::size_t left) -> ssize_t {
        if (!waitFor(fd, POLLIN, deadline)) {
            errno = ETIMEDOUT;
            return -1;
        }
        return ::recv(fd, p, left, MSG_DONTWAIT);
    });
}

// A local socket's connect waits while the listener's queue is full (sway busy or hung);
// the send timeout bounds that wait.
bool connectWithin(int fd, const sockaddr_un& address, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(left / 1000000);
        limit.tv_usec = static_cast<suseconds_t>(left % 1000000);
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno == EISCONN)
            return true; // an interrupted connect that went through
        if (errno != EINTR)
            return false;
    }
}

} // namespace

Connection::Connection(QString socketPath) : path_(std::move(socketPath))
{
}

Connection::~Connection() = default;

void Connection::close()
{
    fd_.reset();
}

bool Connection::open(Clock::time_point deadline)
{
    const QByteArray path = QFile::encodeName(path_);
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd_.get() >= 0 && connectWithin(fd_.get(), address, deadline))
        return true;
    close();
    return false;
}

std::optional<QByteArray> Connection::exchange(std::uint32_t type, const QByteArray& payload,
                                               Clock::time_point deadline)
{
    // Header: magic, payload length and type in the host's byte order.
    char header[kHeader];
    std::memcpy(header, kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(header + sizeof kMagic, &length, 4);
    std::memcpy(header + sizeof kMagic + 4, &type, 4);
    if (!sendAll(fd_.get(), header, kHeader, deadline) ||
        !sendAll(fd_.get(), payload.constData(), static_cast<std::size_t>(payload.size()), deadline))
        return std::nullopt;

    char reply[kHeader];
    if (!receiveAll(fd_.get(), reply, kHeader, deadline) || std::memcmp(reply, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::uint32_t replyLength = 0;
    std::memcpy(&replyLength, reply + sizeof kMagic, 4);
    if (replyLength > kMaxReply)
        return std::nullopt;
    QByteArray body(static_cast<qsizetype>(replyLength), Qt::Uninitialized);
    if (!receiveAll(fd_.get(), body.data(), replyLength, deadline))
        return std::nullopt;
    return body;
}

std::optional<QByteArray> Connection::ask(std::uint32_t type, const QByteArray& payload, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A kept connection that fails (sway restarted, or closed it) gets one fresh try.
    const bool kept = fd_.get() >= 0;
    for (int attempt = kept ? 2 : 1; attempt > 0; --attempt) {
        if (fd_.get() < 0 && !open(deadline))
            return std::nullopt;
        if (auto reply = exchange(type, payload, deadline))
            return reply;
        close(); // a reply cut short leaves the stream out of step
    }
    return std::nullopt;
}

std::optional<QJsonObject> Connection::tree(int timeoutMs)
{
    auto reply = ask(getTree, {}, timeoutMs);
    if (!reply)
        return std::nullopt;
    // Most questions find the desktop as it was: the same bytes need no parsing.
    if (!lastReply_.isEmpty() && *reply == lastReply_)
        return lastTree_;
    const QJsonDocument document = QJsonDocument::fromJson(*reply);
    if (!document.isObject())
        return std::nullopt;
    lastReply_ = std::move(*reply);
    lastTree_ = document.object();
    return lastTree_;
}

std::optional<QByteArray> ask(const QString& socketPath, std::uint32_t type, const QByteArray& payload,
                              int timeoutMs)
{
    return Connection(socketPath).ask(type, payload, timeoutMs);
}

std::optional<QJsonObject> tree(const QString& socketPath)
{
    return Connection(socketPath).tree();
}

} // namespace platform::sway
