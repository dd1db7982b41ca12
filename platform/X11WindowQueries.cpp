/*
 * Supplies no X11 window queries: callers get null.
 */
#include "platform/WindowQueries.h"

namespace platform {

std::unique_ptr<WindowQueries> createX11WindowQueries()
{
    return nullptr;
}

} // namespace platform
