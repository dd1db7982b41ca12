// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11ShmScreenGrabber.h"

#include "platform/ServiceMakers.h"
#include "platform/x11/X11Support.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/shm.h>

#include <algorithm>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform {
namespace {

// A 32-bit pixel's unused byte: QImage::Format_RGB32, which the Qt grab gives, keeps it
// at 0xFF, so ours does too (black outside the screen included).
constexpr std::uint32_t opaque = 0xFF000000u;

// The screen names its root visual only by id, while the colour masks are in the visual's record,
// hence the search through each depth. The result points into the connection's setup data and must
// not be freed.
const xcb_visualtype_t* visualOf(const xcb_screen_t* screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

// The Device depth whose layout the root's pixels already have, 0 for none.
int deviceDepthOfRoot(const xcb_visualtype_t& visual, int depth, int bitsPerPixel)
{
    // Other classes do not keep plain red, green and blue values in the pixel, so the masks alone
    // would not describe the colour.
    if (visual._class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return 0;
    const auto masks = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return visual.red_mask == r && visual.green_mask == g && visual.blue_mask == b;
    };
    if (bitsPerPixel == 32 && (depth == 24 || depth == 32) && masks(0xFF0000, 0xFF00, 0xFF))
        return 32;
    // Depths 16 and 15 both take two bytes per pixel; the masks tell 5-6-5 bits from 5-5-5.
    if (bitsPerPixel == 16 && depth == 16 && masks(0xF800, 0x07E0, 0x001F))
        return 16;
    if (bitsPerPixel == 16 && depth == 15 && masks(0x7C00, 0x03E0, 0x001F))
        return 15;
    return 0;
}

// Zero bytes are black at 15 and 16 bits, but a 32-bit pixel also needs its top byte at 0xFF. A
// margin of no width writes nothing.
void fillBlack(std::uint8_t* row, int pixels, int deviceDepth)
{
    if (pixels <= 0)
        return;
    if (deviceDepth != 32) {
        std::memset(row, 0, static_cast<std::size_t>(pixels) * 2);
        return;
    }
    for (int x = 0; x < pixels; ++x)
        std::memcpy(row + static_cast<std::size_t>(x) * 4, &opaque, 4);
}

// The server may leave anything in the unused byte, so it is forced to 0xFF: 0x00123456 becomes
// 0xFF123456.
void copyOpaque(std::uint8_t* out, const std::uint8_t* in, int pixels)
{
    for (int x = 0; x < pixels; ++x) {
        std::uint32_t p;
        std::memcpy(&p, in + static_cast<std::size_t>(x) * 4, 4);
        p |= opaque;
        std::memcpy(out + static_cast<std::size_t>(x) * 4, &p, 4);
    }
}

// Rounds a row up to a whole number of pads: 3 pixels of 2 bytes with a pad of 4 give (6 + 3) / 4
// * 4 = 8. The pad must be at least 1.
std::size_t rowBytesPadded(int width, int bytesPerPixel, int pad)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    const auto p = static_cast<std::size_t>(pad);
    return (bytes + p - 1) / p * p;
}

bool littleEndianHost()
{
    const std::uint16_t one = 1;
    std::uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

// Sets connection_ only after every check has passed. It is the switch that grab tests, so any
// early return leaves a working object that sends each grab to the fallback.
X11ShmScreenGrabber::X11ShmScreenGrabber(std::unique_ptr<ScreenGrabber> fallback)
    : fallback_(std::move(fallback))
{
    xcb_connection_t* connection = x11::qtConnection();
    if (!connection || xcb_connection_has_error(connection))
        return;
    // This reply belongs to xcb's cache and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return;
    x11::Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    if (!version)
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Pixels are copied without swapping bytes, so the server and this host must both put the low
    // byte first.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !littleEndianHost())
        return;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem <= 0)
        return;
    const xcb_screen_t* screen = screens.data;
    const xcb_visualtype_t* visual = visualOf(screen, screen->root_visual);
    if (!visual)
        return;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth != screen->root_depth)
            continue;
        const int depth = deviceDepthOfRoot(*visual, screen->root_depth, formats.data->bits_per_pixel);
        // Both paths must fill the target at the same Device depth, since a later failure switches
        // to the fallback for good.
        if (depth == 0 || depth != deviceDepthForDisplay(fallback_->displayDepth()))
            return;
        deviceDepth_ = depth;
        bytesPerPixel_ = formats.data->bits_per_pixel / 8;
        // The pad comes in bits, so 32 becomes 4 bytes. The minimum of 1 keeps rowBytesPadded from
        // dividing by zero.
        scanlinePadBytes_ = std::max(1, formats.data->scanline_pad / 8);
        root_ = screen->root;
        connection_ = connection;
        return;
    }
}

X11ShmScreenGrabber::~X11ShmScreenGrabber()
{
    releaseSegment();
}

// Reuses a segment that is large enough. Otherwise the old one goes first, and the fields are set
// only once the new one is attached on both sides, so a failure leaves no segment recorded.
bool X11ShmScreenGrabber::ensureSegment(std::size_t bytes)
{
    if (memory_ && segmentBytes_ >= bytes)
        return true;
    releaseSegment();
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection_);
    // Waits for the server's answer, so its attach is settled before the id is marked for removal.
    x11::Reply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_shm_attach_checked(connection_, segment, static_cast<std::uint32_t>(id), 0)));
    // Marked for removal now: the system frees it once both sides have let it go, even
    // if this program dies.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        ::shmdt(memory);
        return false;
    }
    shmId_ = id;
    segment_ = segment;
    memory_ = static_cast<std::uint8_t*>(memory);
    segmentBytes_ = bytes;
    return true;
}

void X11ShmScreenGrabber::releaseSegment() noexcept
{
    // memory_ tells whether a segment is held, which makes a repeated release harmless.
    if (!memory_)
        return;
    // After Qt has closed its connection the server has let the segment go already.
    if (connection_ && x11::qtConnection() == connection_) {
        xcb_shm_detach(connection_, segment_);
        xcb_flush(connection_);
    }
    ::shmdt(memory_);
    memory_ = nullptr;
    segment_ = 0;
    shmId_ = -1;
    segmentBytes_ = 0;
}

// The release comes first because it needs connection_ to tell the server to detach.
void X11ShmScreenGrabber::giveUp() noexcept
{
    releaseSegment();
    connection_ = nullptr;
}

// The reply carries only status and size; the pixels go into memory_, which may be read once the
// reply is here. The area must be non-empty and inside the root window, or the server refuses it.
bool X11ShmScreenGrabber::grabIntoSegment(const QRect& area)
{
    const std::size_t bytes = rowBytesPadded(area.width(), bytesPerPixel_, scanlinePadBytes_) *
                              static_cast<std::size_t>(area.height());
    if (!ensureSegment(bytes))
        return false;
    xcb_generic_error_t* rawError = nullptr;
    x11::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, root_, static_cast<std::int16_t>(area.x()),
                          static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                          static_cast<std::uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_,
                          0),
        &rawError));
    x11::Reply<xcb_generic_error_t> error(rawError);
    // A short reply would leave bytes of an earlier grab in the kept segment.
    return reply && !error && reply->size >= bytes;
}

void X11ShmScreenGrabber::grab(const QRect& rect, graphics::Bitmap& target)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!connection_ || !screen || rect.width() <= 0 || rect.height() <= 0) {
        fallback_->grab(rect, target);
        return;
    }
    // The part inside the desktop, taken the way the Qt grab takes it.
    const qreal ratio = screen->devicePixelRatio();
    // Qt's geometry is scaled to device pixels: at ratio 2, 1920 x 1080 becomes 3840 x 2160.
    const QRect desktop(screen->virtualGeometry().topLeft() * ratio,
                        screen->virtualGeometry().size() * ratio);
    const QRect inside = rect.intersected(desktop);
    // Comes before the target is reset, so the fallback gets it untouched. With nothing inside the
    // desktop the server is not asked and every row turns black.
    if (!inside.isEmpty() && !grabIntoSegment(inside)) {
        giveUp();
        fallback_->grab(rect, target);
        return;
    }

    target.reset(rect.width(), rect.height(), graphics::PixelFormat::Device, deviceDepth_, false);
    const int bytesPerPixel = deviceDepth_ == 32 ? 4 : 2;
    const std::size_t inStride = rowBytesPadded(inside.width(), bytesPerPixel_, scanlinePadBytes_);
    // Widths of the black margins in pixels: a rect from x = -10, 100 wide, on a desktop starting
    // at 0 has left = 10, 90 copied pixels and right = 0.
    const int left = inside.isEmpty() ? rect.width() : inside.left() - rect.left();
    const int right = inside.isEmpty() ? 0 : rect.right() - inside.right();
    for (int y = 0; y < rect.height(); ++y) {
        std::uint8_t* row = target.scanLine(y);
        const int screenY = rect.top() + y;
        if (inside.isEmpty() || screenY < inside.top() || screenY > inside.bottom()) {
            fillBlack(row, rect.width(), deviceDepth_);
            continue;
        }
        // The segment holds just the inside part, so its first row is the screen row inside.top().
        const std::uint8_t* in = memory_ + static_cast<std::size_t>(screenY - inside.top()) * inStride;
        std::uint8_t* out = row + static_cast<std::size_t>(left) * static_cast<std::size_t>(bytesPerPixel);
        fillBlack(row, left, deviceDepth_);
        if (deviceDepth_ == 32)
            copyOpaque(out, in, inside.width());
        else
            std::memcpy(out, in, static_cast<std::size_t>(inside.width()) * 2);
        fillBlack(out + static_cast<std::size_t>(inside.width()) * static_cast<std::size_t>(bytesPerPixel),
                  right, deviceDepth_);
    }
}

// Returns the fallback unwrapped when it is unavailable or Qt is not on xcb. A wrapped one may
// still use it for every grab, as the constructor decides on shared memory.
std::unique_ptr<ScreenGrabber> makeX11ScreenGrabber(std::unique_ptr<ScreenGrabber> fallback)
{
    if (!fallback->isAvailable() || !x11::qtConnection())
        return fallback;
    return std::make_unique<X11ShmScreenGrabber>(std::move(fallback));
}

} // namespace platform
