// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A question to sway over its IPC socket (the protocol swaymsg speaks), without a process.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform::sway {

inline constexpr std::uint32_t getTree = 4;

// Sends one message of the given type and returns the reply's payload; none when the
// socket cannot be reached or does not answer in time.
std::optional<QByteArray> ask(const QString& socketPath, std::uint32_t type, const QByteArray& payload,
                              int timeoutMs = 1000);

// GET_TREE as JSON; none when sway does not answer.
std::optional<QJsonObject> tree(const QString& socketPath);

} // namespace platform::sway
