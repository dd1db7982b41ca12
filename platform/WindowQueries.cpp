#include "platform/WindowQueries.h"

#include "platform/PlatformServices.h"

#include <QWidget>

namespace platform {

std::unique_ptr<WindowQueries> createX11WindowQueries(); // X11WindowQueries.cpp

WindowId windowIdOf(const QWidget* widget)
{
    if (!widget)
        return noWindow;
    const QWidget* window = widget->window();
    if (!window->testAttribute(Qt::WA_WState_Created))
        return noWindow;
    return static_cast<WindowId>(window->internalWinId());
}

std::unique_ptr<WindowQueries> createWindowQueries()
{
    if (isX11Session()) {
        if (auto queries = createX11WindowQueries())
            return queries;
    }
    return std::make_unique<NullWindowQueries>();
}

} // namespace platform
