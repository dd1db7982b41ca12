#include "platform/HotKey.h"

#include "platform/PlatformServices.h"

namespace platform {

std::unique_ptr<HotKey> createX11HotKey(QObject* parent); // X11HotKey.cpp

HotKey::~HotKey() = default;

HotKeyStatus NullHotKey::registerHotKey(int)
{
    return HotKeyStatus::NotAvailable;
}

std::unique_ptr<HotKey> createHotKey(QObject* parent)
{
    if (isX11Session()) {
        if (auto hotKey = createX11HotKey(parent))
            return hotKey;
    }
    return std::make_unique<NullHotKey>(parent);
}

} // namespace platform
