// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File names of captures: the user's pattern of date, time, window title and capture
// number, made safe for a file name.

#include <QDateTime>
#include <QString>

#include <cstdint>

// Expands the pattern for the given moment and capture number: %d day, %m month, %a
// year, %h hour, %m minute, %s second, %title the window title, %n the number; every
// character a file name may not hold becomes a space. A "%m" whose nearest preceding
// date or time placeholder is "%h" is the minute, any other "%m" the month.
QString expandPattern(const QString& pattern, const QString& windowTitle, const QDateTime& now,
                      std::int32_t number);

// The title as the capture uses it: at most maxCharacters characters, never cutting a
// character in half.
QString shortenTitle(const QString& title, int maxCharacters = 99);

// The name the options dialog's preview shows: the pattern now, with the captures counted
// so far; no folder, extension or attempt number.
QString previewFileName(const QString& pattern, const QString& windowTitle, std::int32_t captures);
