// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/KWinScreenCast.h"

#include "platform/PlatformError.h"
#include "platform/wayland/CastGrabber.h"
#include "platform/wayland/OutputPlace.h"
#include "platform/wayland/WaylandClient.h"

#include <zkde-screencast-unstable-v1-client-protocol.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace platform {
namespace {

// Serves both as the lowest version accepted and as the version bound, so a KWin that offers a
// later one still speaks version 3 with us.
constexpr std::uint32_t kRegionVersion = 3; // stream_region came with version 3
// Bounds the wait for KWin's created, failed or closed event after the region is asked for;
// running out raises ServiceUnavailable.
constexpr int kAnswerTimeoutMs = 5000;
// KWin repaints the region as the stream starts: a frame comes at once where KWin's outputs
// feed casts at all (KWin 5.27's virtual outputs, as in headless sessions, never do).
constexpr int kFirstFrameTimeoutMs = 1500;

// One connection to KWin with the screen cast manager and the outputs' geometry.
class CastConnection {
public:
    // Lives on the heap because the listeners keep pointers into described. place is declared
    // after output, so it is destroyed first.
    struct Output {
        WaylandPtr<wl_output, wl_output_destroy> output;
        WaylandPtr<zxdg_output_v1, zxdg_output_v1_destroy> place;
        std::uint32_t name = 0;
        CastOutput described;
    };

    // Null without a compositor, or when it does not offer us region casts.
    static std::unique_ptr<CastConnection> connect()
    {
        wl_display* display = wl_display_connect(nullptr);
        if (!display)
            return nullptr;
        // The connection owns the display from here on, so a failed start() disconnects it through
        // the destructor.
        std::unique_ptr<CastConnection> connection(new CastConnection(display));
        if (!connection->start())
            return nullptr;
        return connection;
    }

    ~CastConnection()
    {
        // Cleared by hand: members are destroyed only after this body, when the display would
        // already be disconnected, and every proxy must go before its display.
        outputs_.clear();
        if (places_)
            zxdg_output_manager_v1_destroy(places_);
        if (manager_)
            zkde_screencast_unstable_v1_destroy(manager_);
        if (registry_)
            wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    CastConnection(const CastConnection&) = delete;
    CastConnection& operator=(const CastConnection&) = delete;

    wl_display* display() const noexcept { return display_; }
    zkde_screencast_unstable_v1* manager() const noexcept { return manager_; }

    std::vector<CastOutput> outputs() const
    {
        std::vector<CastOutput> described;
        for (const auto& output : outputs_)
            described.push_back(output->described);
        return described;
    }

private:
    explicit CastConnection(wl_display* display) : display_(display) {}

    // Takes two round trips. The first brings the registry's globals, which global() binds as they
    // are announced; the second brings the first events of the objects just bound. False when the
    // connection breaks or no manager with region casts was announced.
    bool start()
    {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (wl_display_roundtrip(display_) < 0 || !manager_)
            return false;
        // The outputs' modes, scales and logical places.
        return wl_display_roundtrip(display_) >= 0;
    }

    // Asks for the output's logical place once both the output and the place manager are known.
    // The registry may announce them in either order, so global() calls this from both branches,
    // and whichever call comes too early or a second time does nothing.
    void describe(Output& output)
    {
        if (output.place || !places_)
            return;
        output.place.reset(zxdg_output_manager_v1_get_xdg_output(places_, output.output.get()));
        zxdg_output_v1_add_listener(output.place.get(), &OutputPlace::listener, &output.described.logical);
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* self = static_cast<CastConnection*>(data);
        if (std::strcmp(interface, zkde_screencast_unstable_v1_interface.name) == 0) {
            // An older manager is left unbound: manager_ stays null and start() fails.
            if (version >= kRegionVersion)
                self->manager_ = static_cast<zkde_screencast_unstable_v1*>(
                    wl_registry_bind(registry, name, &zkde_screencast_unstable_v1_interface, kRegionVersion));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            self->places_ = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
            // Catches up with outputs announced before the place manager.
            for (const auto& output : self->outputs_)
                self->describe(*output);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->name = name;
            // Version 2 is the first with the scale and done events. The minimum keeps an older
            // compositor from being asked for more than it offers, which would be a protocol
            // error.
            output->output.reset(static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2))));
            wl_output_add_listener(output->output.get(), &kOutputListener, &output->described);
            self->describe(*output);
            self->outputs_.push_back(std::move(output));
        }
    }

    static void globalRemoved(void* data, wl_registry*, std::uint32_t name)
    {
        auto& outputs = static_cast<CastConnection*>(data)->outputs_;
        std::erase_if(outputs, [name](const auto& output) { return output->name == name; });
    }

    static void outputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, const char*, const char*, std::int32_t transform)
    {
        static_cast<CastOutput*>(data)->rotated = (transform & 1) != 0; // 90, 270 and their flips
    }
    static void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                           std::int32_t height, std::int32_t)
    {
        // An output may announce several modes; only the current one tells its size in device
        // pixels.
        if (flags & WL_OUTPUT_MODE_CURRENT)
            static_cast<CastOutput*>(data)->mode = QSize(width, height);
    }
    static void outputDone(void*, wl_output*) {}
    static void outputScale(void* data, wl_output*, std::int32_t factor)
    {
        static_cast<CastOutput*>(data)->scale = std::max(1, factor);
    }
    static void outputText(void*, wl_output*, const char*) {}

    static constexpr wl_registry_listener kRegistryListener{&global, &globalRemoved};
    // The order is the protocol's: geometry, mode, done, scale, name, description. The last two
    // share one handler that ignores them; they came with version 4, so a version 2 binding never
    // receives them.
    static constexpr wl_output_listener kOutputListener{&outputGeometry, &outputMode, &outputDone,
                                                        &outputScale,    &outputText, &outputText};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    zkde_screencast_unstable_v1* manager_ = nullptr;
    zxdg_output_manager_v1* places_ = nullptr;
    // Each output stays where it is while others come and go: its listeners hold its place.
    std::vector<std::unique_ptr<Output>> outputs_;
};

// What KWin says about one stream, as it says it.
struct CastState {
    std::optional<std::uint32_t> node;
    std::optional<std::string> failed;
    bool closed = false;

    static void onClosed(void* data, zkde_screencast_stream_unstable_v1*)
    {
        static_cast<CastState*>(data)->closed = true;
    }
    static void onCreated(void* data, zkde_screencast_stream_unstable_v1*, std::uint32_t node)
    {
        static_cast<CastState*>(data)->node = node;
    }
    static void onFailed(void* data, zkde_screencast_stream_unstable_v1*, const char* error)
    {
        // A null text becomes an empty one, so failed is set whenever KWin refuses.
        static_cast<CastState*>(data)->failed = error ? error : "";
    }
    static constexpr zkde_screencast_stream_unstable_v1_listener kListener{&onClosed, &onCreated, &onFailed};
};

// The stream of one recording: the connection, and with it KWin's cast, lives as long as
// the grabber.
class KWinStreamGrabber final : public CastGrabber {
public:
    KWinStreamGrabber(std::unique_ptr<CastConnection> connection, std::shared_ptr<FrameMemory> memory)
        : connection_(std::move(connection)), memory_(std::move(memory))
    {
    }
    ~KWinStreamGrabber() override
    {
        // stream_ belongs to the base class and would otherwise outlive the cast and the
        // connection. Here the reader of the frames stops first, then the cast is closed, then the
        // connection goes with the members.
        stream_.reset();
        cast_.reset();
        wl_display_flush(connection_->display()); // the close reaches KWin before we hang up
    }
    KWinStreamGrabber(const KWinStreamGrabber&) = delete;
    KWinStreamGrabber& operator=(const KWinStreamGrabber&) = delete;

    // False when KWin streamed no frame in time; raises ServiceUnavailable when it refused.
    bool start(const QRect& area)
    {
        const double scale = castScale(connection_->outputs(), area);
        const RegionCast request = regionCast(area, scale);
        cast_.reset(zkde_screencast_unstable_v1_stream_region(
            connection_->manager(), request.region.x(), request.region.y(),
            static_cast<std::uint32_t>(request.region.width()),
            static_cast<std::uint32_t>(request.region.height()), wl_fixed_from_double(scale),
            ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_HIDDEN));
        // Added before anything is dispatched, so no answer can slip by unheard.
        zkde_screencast_stream_unstable_v1_add_listener(cast_.get(), &CastState::kListener, &state_);
        const WaylandWait answered = dispatchUntil(connection_->display(), kAnswerTimeoutMs, [this] {
            return state_.node || state_.failed || state_.closed;
        });
        // Looked at before the general case, so that KWin's own reason reaches the message.
        if (state_.failed)
            throw ServiceUnavailable("KWin's screen cast failed: " + *state_.failed);
        // Covers a timeout, a broken connection and a cast closed before it had a node.
        if (answered != WaylandWait::Done || !state_.node)
            throw ServiceUnavailable("KWin's screen cast sent no PipeWire stream");
        stream_ = std::make_unique<PipeWireStream>(*state_.node, std::vector<std::uint8_t>(), request.crop,
                                                   memory_);
        return stream_->waitFirstFrame(kFirstFrameTimeoutMs);
    }

private:
    // Reads what KWin said meanwhile, without waiting.
    void throwIfClosed() const override
    {
        // A zero timeout and a condition that never holds just handle the events already there. A
        // broken connection counts as closed, since the cast lives no longer than it; once closed,
        // the display is not read again.
        if (!state_.closed &&
            dispatchUntil(connection_->display(), 0, [] { return false; }) == WaylandWait::Broken)
            state_.closed = true;
        if (state_.closed)
            ended();
    }

    std::unique_ptr<CastConnection> connection_;
    std::shared_ptr<FrameMemory> memory_;
    WaylandPtr<zkde_screencast_stream_unstable_v1, zkde_screencast_stream_unstable_v1_close> cast_;
    mutable CastState state_;
};

} // namespace

// The largest device-to-logical ratio among the outputs the area touches, so the sharpest one
// loses no detail: over outputs at 1.0 and 1.5 the answer is 1.5. Outputs without a known logical
// place are skipped, and 1.0 is the answer when none is left.
double castScale(const std::vector<CastOutput>& outputs, const QRect& area)
{
    double scale = 0;
    for (const CastOutput& output : outputs) {
        if (output.logical.isEmpty() || !output.logical.intersects(area))
            continue;
        // The mode is given unrotated while the logical size is rotated: a 3840x2160 mode turned
        // to 1440x2560 logical gives 2160 / 1440 = 1.5. Without a mode, the output's whole-number
        // scale stands in.
        const int across = output.rotated ? output.mode.height() : output.mode.width();
        const double ratio =
            across > 0 ? static_cast<double>(across) / output.logical.width() : double(output.scale);
        scale = std::max(scale, ratio);
    }
    return scale > 0 ? scale : 1.0;
}

// Asks for everything from the desktop's origin to the area's far corner, and a crop in device
// pixels that cuts the area out. An area that starts at a negative coordinate cannot be reached
// from the origin, so it is asked for as it is, with an empty crop.
RegionCast regionCast(const QRect& area, double scale)
{
    if (area.x() < 0 || area.y() < 0)
        return {area, QRect()};
    const auto device = [scale](int logical) { return static_cast<int>(std::lround(logical * scale)); };
    const int left = device(area.x()), top = device(area.y());
    // Edges are rounded, not sizes. At scale 1.5, x 101 and width 201 give left 152 (151.5) and
    // right 453, so width 301; rounding 301.5 by itself would give 302 and run one pixel past the
    // region's edge.
    return {QRect(0, 0, area.x() + area.width(), area.y() + area.height()),
            QRect(left, top, device(area.x() + area.width()) - left, device(area.y() + area.height()) - top)};
}

// Null means there is no region cast to be had here; ServiceUnavailable means KWin offered one and
// then refused it or sent no frame.
std::unique_ptr<ScreenStream> KWinScreenStreams::open(const QRect& area)
{
    // After one cast without frames, later recordings skip the wait for a first frame. A refusal
    // raised inside start() does not set this, so the next recording tries again.
    if (fedNothing_)
        return nullptr;
    auto connection = CastConnection::connect();
    if (!connection)
        return nullptr;
    // The frame memory is shared with each grabber, so one recording's buffers can serve the next.
    auto grabber = std::make_unique<KWinStreamGrabber>(std::move(connection), memory_);
    if (!grabber->start(area)) {
        fedNothing_ = true; // its outputs will not start feeding while the program runs
        throw ServiceUnavailable("KWin's screen cast sent no frame; recordings grab each frame");
    }
    return grabber;
}

} // namespace platform
