// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A question to sway over its IPC socket (the protocol swaymsg speaks), without a process.

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform::sway {

inline constexpr std::uint32_t getTree = 4;

// One connection to sway's IPC socket, kept open between questions: a followed window
// asks sway every few milliseconds, and a fresh connection each time costs more than the
// question. For one thread at a time.
class Connection {
public:
    explicit Connection(QString socketPath);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // As sway::ask and sway::tree below.
    std::optional<QByteArray> ask(std::uint32_t type, const QByteArray& payload, int timeoutMs = 1000);
    std::optional<QJsonObject> tree(int timeoutMs = 1000);

private:
    using Clock = std::chrono::steady_clock;
    bool open(Clock::time_point deadline);
    void close();
    std::optional<QByteArray> exchange(std::uint32_t type, const QByteArray& payload,
                                       Clock::time_point deadline);

    QString path_;
    FileDescriptor fd_;
    QByteArray lastReply_; // the last tree read, and what it parsed into
    QJsonObject lastTree_;
};

// Sends one message of the given type and returns the reply's payload; none when the
// socket cannot be reached or does not answer in time.
std::optional<QByteArray> ask(const QString& socketPath, std::uint32_t type, const QByteArray& payload,
                              int timeoutMs = 1000);

// GET_TREE as JSON; none when sway does not answer.
std::optional<QJsonObject> tree(const QString& socketPath);

} // namespace platform::sway
