// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The usage text of --help, in Spanish, ending in a line break; its translation has the
// context "CommandLine".
std::string helpText();
