// SPDX-License-Identifier: GPL-3.0-or-later
// KWin's region cast without KWin: the scale it is asked for gives the device pixels seen
// through the area; a stand-in compositor with the cast's protocol sees what is asked of
// it, and a session without the compositor's casts streams nothing (the recording then
// grabs each frame).

#include "platform/PlatformError.h"
#include "platform/wayland/KWinScreenCast.h"

#include <QTemporaryDir>

#include <wayland-server.h>
#include <zkde-screencast-unstable-v1-server-protocol.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Spares the cases below the arguments they don't care about. The parameters put scale before
// rotated and CastOutput has them the other way round, so the two cross over here.
CastOutput output(QRect logical, QSize mode, int scale = 1, bool rotated = false)
{
    return CastOutput{logical, mode, rotated, scale};
}

} // namespace

TEST(KWinCastScale, TheAreaIsDrawnAtTheFinestScaleOfTheOutputsItLiesOn)
{
    // The outputs lie beside or below each other without overlapping, so each area's place decides
    // which of them count. The area from x 1200 to 1399, for one, crosses from plain to doubled at
    // 1280.
    const CastOutput plain = output({0, 0, 1280, 720}, {1280, 720});
    const CastOutput doubled = output({1280, 0, 640, 360}, {1280, 720}, 2);
    const CastOutput fractional = output({0, 720, 1280, 720}, {1920, 1080}, 2); // 1.5, announced as 2
    // Turned, the 1280x720 mode is 720x1280 over a logical 360x640, which gives 2 both ways;
    // measured without the turn the width would give 1280 / 360, about 3.56.
    const CastOutput turned = output({0, 1440, 360, 640}, {1280, 720}, 2, true);
    // With an empty mode there is nothing to divide by the logical size, so the announced 3 has to
    // serve.
    const CastOutput noMode = output({1920, 0, 100, 100}, {}, 3);
    const struct {
        const char* name;
        std::vector<CastOutput> outputs;
        QRect area;
        double scale;
    } cases[] = {
        {"one output at 1", {plain}, {10, 10, 200, 100}, 1.0},
        {"one output at 2", {doubled}, {1300, 10, 200, 100}, 2.0},
        {"fractional output: its mode over its logical size", {fractional}, {0, 800, 200, 100}, 1.5},
        {"a quarter turn measures the mode across", {turned}, {0, 1500, 100, 100}, 2.0},
        {"across outputs the finest wins", {plain, doubled}, {1200, 10, 200, 100}, 2.0},
        {"an output not under the area does not count", {plain, doubled}, {10, 10, 200, 100}, 1.0},
        {"no mode known: the announced scale", {noMode}, {1930, 10, 50, 50}, 3.0},
        {"on no output", {plain}, {5000, 5000, 10, 10}, 1.0},
        {"no outputs", {}, {0, 0, 10, 10}, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(castScale(c.outputs, c.area), c.scale) << c.name;
}

namespace {

// Holds an environment variable at a value while the object lives, then puts the former state
// back. The old value is read in the initialiser list, before the body overwrites it. Only the
// pointer to the name is kept, so the name must outlive the object, as a literal does.
struct Variable {
    const char* name;
    QByteArray old;
    Variable(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)) { qputenv(name, value); }
    ~Variable()
    {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing; only the first may be unset again.
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
    // A copy would put the old value back a second time, at the end of its own life.
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
};

// A compositor on its own thread offering only the screen cast, at a version, that answers
// each region request as told (a node, or a failure) and keeps what it was asked.
class CastStandIn {
public:
    // A region request as it arrived, with the protocol's fixed-point scale turned back into a
    // double.
    struct Request {
        int x, y;
        unsigned width, height;
        double scale;
        unsigned pointer;
    };

    CastStandIn(std::uint32_t version, std::optional<std::uint32_t> node)
        : node_(node), folder_("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit()),
          socket_("WAYLAND_DISPLAY", "fotomarco-cast-standin"), display_(wl_display_create())
    {
        EXPECT_EQ(wl_display_add_socket(display_, "fotomarco-cast-standin"), 0);
        // The version is the highest a client can bind, which lets a test play an older
        // compositor. The last two arguments make this object the data that bind() receives.
        wl_global_create(display_, &zkde_screencast_unstable_v1_interface, static_cast<int>(version), this,
                         &bind);
        // The thread starts last, when the socket and the global are in place. From here on the
        // request handlers run on it, which is why requests_ and ended_ are used under mutex_.
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~CastStandIn()
    {
        // The thread is joined before the clients are destroyed, so no handler runs at the same
        // time. Destroying them calls streamGone() for streams still open, which needs mutex_ and
        // ended_; both still exist while this body runs.
        wl_display_terminate(display_);
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }
    CastStandIn(const CastStandIn&) = delete;
    CastStandIn& operator=(const CastStandIn&) = delete;

    std::vector<Request> requests() const
    {
        // The caller gets a copy made under the lock, since the compositor's thread may add a
        // request at any moment.
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int ended() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    static void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        wl_resource* manager =
            wl_resource_create(client, &zkde_screencast_unstable_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(manager, &kManager, data, nullptr);
    }
    // libwayland calls requests through the table of functions, so these slots are filled too; of
    // the cast requests only region() is answered.
    static void unusedOutput(wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::uint32_t) {}
    static void unusedWindow(wl_client*, wl_resource*, std::uint32_t, const char*, std::uint32_t) {}
    static void unusedVirtual(wl_client*, wl_resource*, std::uint32_t, const char*, std::int32_t,
                              std::int32_t, wl_fixed_t, std::uint32_t)
    {
    }
    static void destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
    // Notes the request first and answers afterwards, so a client that has seen the answer finds
    // its request in requests(). The stream takes the id the client chose and the manager's
    // version; then node_ decides between created and failed.
    static void region(wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t x,
                       std::int32_t y, std::uint32_t width, std::uint32_t height, wl_fixed_t scale,
                       std::uint32_t pointer)
    {
        auto* self = static_cast<CastStandIn*>(wl_resource_get_user_data(manager));
        {
            std::lock_guard lock(self->mutex_);
            self->requests_.push_back({x, y, width, height, wl_fixed_to_double(scale), pointer});
        }
        wl_resource* stream = wl_resource_create(client, &zkde_screencast_stream_unstable_v1_interface,
                                                 wl_resource_get_version(manager), id);
        // streamGone is the resource's destructor, so it runs both when close() destroys the
        // stream and when the client disconnects.
        wl_resource_set_implementation(stream, &kStream, self, &streamGone);
        if (self->node_)
            zkde_screencast_stream_unstable_v1_send_created(stream, *self->node_);
        else
            zkde_screencast_stream_unstable_v1_send_failed(stream, "not here");
    }
    static void close(wl_client*, wl_resource* stream) { wl_resource_destroy(stream); }
    // Closed, or its client gone: either way KWin ends the cast.
    static void streamGone(wl_resource* stream)
    {
        auto* self = static_cast<CastStandIn*>(wl_resource_get_user_data(stream));
        std::lock_guard lock(self->mutex_);
        ++self->ended_;
    }

    // The slots are filled by position, in the order the protocol declares its requests; that is
    // why destroy stands between the others.
    static constexpr struct zkde_screencast_unstable_v1_interface kManager {
        &unusedOutput, &unusedWindow, &destroy, &unusedVirtual, &region
    };
    static constexpr struct zkde_screencast_stream_unstable_v1_interface kStream {
        &close
    };

    std::optional<std::uint32_t> node_;
    // Declared before folder_, whose value is this directory's path. Members go in reverse order,
    // so the variables are restored before the directory is removed.
    QTemporaryDir runtime_;
    Variable folder_;
    Variable socket_;
    wl_display* display_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    int ended_ = 0;
};

} // namespace

TEST(KWinCast, WithoutACompositorThereIsNoStream)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // An empty runtime directory and a name nobody serves keep the test away from a compositor
    // that may be running on the desktop it is started from.
    const Variable folder("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const Variable display("WAYLAND_DISPLAY", "fotomarco-test-no-compositor");
    KWinScreenStreams streams;
    EXPECT_EQ(streams.open(QRect(0, 0, 100, 100)), nullptr);
}

TEST(KWinCast, ACompositorWithoutRegionCastsStreamsNothing)
{
    // Node 7 would be handed out if a region were asked for, so a null stream here comes from the
    // version alone.
    const CastStandIn compositor(2, 7); // stream_region came with version 3
    KWinScreenStreams streams;
    EXPECT_EQ(streams.open(QRect(10, 20, 100, 50)), nullptr);
    EXPECT_TRUE(compositor.requests().empty());
}

TEST(KWinCast, TheRegionFromTheOriginIsAskedWithoutTheCursorAndARefusalRaises)
{
    const CastStandIn compositor(3, std::nullopt);
    KWinScreenStreams streams;
    // A compositor that can cast but refuses raises, whereas one without region casts gives a null
    // stream, as in the tests above.
    EXPECT_THROW(streams.open(QRect(10, 20, 100, 50)), ServiceUnavailable);
    const auto asked = compositor.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].x, 0);
    EXPECT_EQ(asked[0].y, 0);
    // The region runs from the origin to the area's far edges: 10 + 100 = 110 wide and 20 + 50 =
    // 70 high.
    EXPECT_EQ(asked[0].width, 110u);
    EXPECT_EQ(asked[0].height, 70u);
    EXPECT_DOUBLE_EQ(asked[0].scale, 1.0); // no output described: scale 1
    EXPECT_EQ(asked[0].pointer, unsigned{ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_HIDDEN});
}

TEST(KWinCast, AStreamWhosePipeWireNodeCannotBeReachedRaisesAndEndsTheCast)
{
    const CastStandIn compositor(3, 42);
    // The compositor does announce node 42, but PipeWire is looked for under a name nobody serves,
    // so opening fails after the cast has begun.
    const Variable remote("PIPEWIRE_REMOTE", "fotomarco-test-no-pipewire");
    {
        KWinScreenStreams streams;
        EXPECT_THROW(streams.open(QRect(0, 0, 64, 64)), ServiceUnavailable);
    }
    // The end of the cast is handled on the compositor's thread, some time after the client let
    // go; this waits for it up to 400 times 5 ms, about 2 seconds.
    for (int i = 0; i < 400 && compositor.ended() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(compositor.ended(), 1);
}

TEST(KWinRegionCast, TheRegionStartsAtTheOriginAndTheAreaIsCutInDevicePixels)
{
    const struct {
        const char* name;
        QRect area;
        double scale;
        // The region is in logical units, the crop in device pixels of the cast. An empty crop
        // means that the region is the area itself and nothing is to be cut.
        QRect region, crop;
    } cases[] = {
        {"scale 1", {100, 50, 300, 200}, 1.0, {0, 0, 400, 250}, {100, 50, 300, 200}},
        {"scale 2", {100, 50, 300, 200}, 2.0, {0, 0, 400, 250}, {200, 100, 600, 400}},
        {"scale 1.5 rounds each edge", {101, 51, 300, 201}, 1.5, {0, 0, 401, 252}, {152, 77, 450, 301}},
        {"already at the origin", {0, 0, 64, 32}, 2.0, {0, 0, 64, 32}, {0, 0, 128, 64}},
        {"left of the origin: as it is", {-100, 0, 300, 200}, 1.0, {-100, 0, 300, 200}, {}},
        {"above the origin: as it is", {10, -5, 30, 20}, 2.0, {10, -5, 30, 20}, {}},
    };
    for (const auto& c : cases) {
        // At scale 1.5 the area {101, 51, 300, 201} has its edges at 151.5, 76.5, 601.5 and 378,
        // rounded to 152, 77, 602 and 378. The crop's size is the difference of rounded edges, 450
        // by 301, not a rounded size.
        const RegionCast request = regionCast(c.area, c.scale);
        EXPECT_EQ(request.region, c.region) << c.name;
        EXPECT_EQ(request.crop, c.crop) << c.name;
    }
}
