// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One Fotomarco per display session: the running program answers requests over the session
// D-Bus (fotomarco --capturar, a second start); see platform/dbus/InstanceBus.h.

#include "app/CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

class MainWindow;
namespace platform {
class InstanceBus;
}

// The bus name: the desktop id and the display session (org.example.fotomarco.x11_0).
QString instanceName();
// The methods the running program answers.
QStringList instanceMethods();

// For a request option (remoteMethod(action) not null): asks the running program and
// returns the exit code; failures print one Spanish line on stderr. Needs a
// QCoreApplication, no display.
int askRunningInstance(StartAction action);

// Takes the name for this process. When another process has it, asks that one to come
// to the front and returns the exit code this process ends with; nullopt: go on (the
// name is ours, or there is no session bus and every start runs on its own).
std::optional<int> claimInstance(platform::InstanceBus& bus);

// Carries out the requests that reach the bus with the main window.
void serveRequests(platform::InstanceBus& bus, MainWindow& window);
