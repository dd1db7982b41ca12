// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preferences file kept in the capture folder.

#include <QPoint>
#include <QSize>
#include <QString>

// What each run starts with: the name pattern and the JPG quality of the options dialog.
inline constexpr char kDefaultNamePattern[] = "%d-%m-%a %h.%m.%s %n";
inline constexpr int kDefaultJpgQuality = 80;
// Frames per second of an animated GIF recording until the user picks another rate.
inline constexpr int kDefaultFramesPerSecond = 10;

// The preferences file's name, in the capture folder and in the configuration folder.
inline constexpr char kPreferencesFileName[] = "Fotomarco.ini";

// The table of every key of the preferences files (name, type, default), all in one
// section: the main window's file in the capture folder, and carpetaCapturas also in the
// options dialog's file. Reader and writer take the names from here.
inline constexpr char kPreferencesSection[] = "General";

enum class PreferenceType { Integer, Boolean, Text };

struct Preference {
    const char* keyName;
    PreferenceType kind;
    const char* defaultValue; // nullptr: what the window has when the file is read
};

namespace pref {
inline constexpr Preference top{"top", PreferenceType::Integer, nullptr};
inline constexpr Preference left{"left", PreferenceType::Integer, nullptr};
inline constexpr Preference width{"width", PreferenceType::Integer, nullptr};
inline constexpr Preference height{"height", PreferenceType::Integer, nullptr};
inline constexpr Preference firstRun{"FirstRun", PreferenceType::Boolean, "1"};
inline constexpr Preference captureFolder{"carpetaCapturas", PreferenceType::Text, ""};
inline constexpr Preference dontShowAfterCapture{"CheckNoMostrarMsgGuardada", PreferenceType::Boolean, "0"};
inline constexpr Preference lastFormat{"UltimoFormato", PreferenceType::Text, "JPG"};
inline constexpr Preference web{"WEB", PreferenceType::Text, nullptr}; // written only: the maker's site
// Per-user (the options dialog's file): frames per second of an animated GIF recording, 5..30.
inline constexpr Preference framesPerSecond{"ImagenesPorSegundoGIF", PreferenceType::Integer, "10"};
} // namespace pref

// The section and a key's name and default as Qt strings.
QString preferencesSection();
QString keyName(const Preference& p);
QString defaultText(const Preference& p);
bool defaultBool(const Preference& p);

// The preferences file of a capture folder (with or without a trailing slash).
QString preferencesPath(const QString& folder);

// A window whose top-left corner lies beyond the screen's bottom or right edge comes back
// to the middle of that side; negative or partly outside corners stay.
QPoint bringBackOnScreen(QPoint corner, QSize screen);

// "JPG", "GIF", "BMP", "PNG" or "CLI" for the output item's index 0..4; empty for any
// other.
QString formatValue(int index);
// The index 0..4 of an exact, case-sensitive value; -1 for any other.
int formatIndex(const QString& value);
