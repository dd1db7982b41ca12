// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the event loop in small steps: for a time, or until a condition holds (a busy
// machine may take a while, so the limit is generous and a test checks the condition).

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace testkit {

// Pumps events until done() is true or limitMs have passed; returns done().
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Pumps events for ms milliseconds.
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

} // namespace testkit
