// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Pause.h"

#include <QEventLoop>
#include <QTimer>

namespace platform {

void waitWithoutUserInput(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    // Armed before exec(), which blocks until quit() runs; a timer started after it would never
    // end the wait.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace platform
