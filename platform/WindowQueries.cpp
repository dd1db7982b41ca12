// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowQueries.h"

#include <QWidget>

namespace platform {

WindowId windowIdOf(const QWidget* widget)
{
    if (!widget)
        return noWindow;
    // A child widget is answered with the handle of its top-level window.
    const QWidget* window = widget->window();
    if (!window->testAttribute(Qt::WA_WState_Created))
        return noWindow;
    // internalWinId() only reads the handle, whereas winId() would create a native window.
    return static_cast<WindowId>(window->internalWinId());
}

} // namespace platform
