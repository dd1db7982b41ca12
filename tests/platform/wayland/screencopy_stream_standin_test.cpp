// SPDX-License-Identifier: GPL-3.0-or-later
// A wlroots recording stream against a stand-in compositor that speaks screencopy as
// wlroots does: the first copy is answered at once, each later one (copy_with_damage)
// only once the screen changed; every copy goes into the same buffer; a failed copy or a
// lost output ends the stream; a compositor without copy_with_damage, or an area on no
// single output, gives no stream.

#include "platform/PlatformError.h"
#include "platform/wayland/ScreencopyStream.h"
#include "tests/support/EnvironmentGuard.h"

#include <QTemporaryDir>

#include <wayland-server.h>
#include <wlr-screencopy-unstable-v1-server-protocol.h>
#include <xdg-output-unstable-v1-server-protocol.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// One output of width x height logical pixels at an integer scale, its screen a single
// colour the test sets; runs on its own thread.
class ScreencopyStandIn {
public:
    // One copy request as it arrived, logged before it is answered. The region is in logical
    // pixels, so it stays the same at any scale.
    struct Copy {
        QRect region;
        bool withDamage;
        std::uint32_t buffer; // the client's wl_buffer id
    };

    // Everything up to the thread start runs on the caller's thread: socket, globals and wake-up
    // source must exist before the loop runs, because from then on the display is left to the
    // server thread and tests reach it through post().
    ScreencopyStandIn(std::uint32_t version, int width, int height, int scale)
        : width_(width), height_(height), scale_(scale),
          environment_("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit()), display_(wl_display_create()),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        // A client finds its socket through these two variables. Both changes are undone when
        // environment_ is destroyed.
        environment_.set("WAYLAND_DISPLAY", "fotomarco-screencopy-standin");
        EXPECT_EQ(wl_display_add_socket(display_, "fotomarco-screencopy-standin"), 0);
        wl_display_init_shm(display_);
        output_ = wl_global_create(display_, &wl_output_interface, 1, this, &bindOutput);
        wl_global_create(display_, &zxdg_output_manager_v1_interface, 1, this, &bindPlaces);
        // The advertised version decides what a client may ask: copy_with_damage exists from
        // version 2 on, so passing 1 gives a compositor that has only plain copies.
        wl_global_create(display_, &zwlr_screencopy_manager_v1_interface, static_cast<int>(version), this,
                         &bindCopies);
        woken_ =
            wl_event_loop_add_fd(wl_display_get_event_loop(display_), wake_, WL_EVENT_READABLE, &woken, this);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    // The order matters. The loop is stopped and its thread joined before anything it uses is
    // taken down. Destroying the clients runs frameGone for each frame still alive, which deletes
    // the frame and reads waiting_, so it must happen while the members still exist. The event
    // source goes before the display that owns its loop.
    ~ScreencopyStandIn()
    {
        wl_display_terminate(display_);
        thread_.join();
        wl_event_source_remove(woken_);
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        ::close(wake_);
    }
    ScreencopyStandIn(const ScreencopyStandIn&) = delete;
    ScreencopyStandIn& operator=(const ScreencopyStandIn&) = delete;

    // The screen shows colour from now on; a waiting copy_with_damage is answered, as
    // presented at presentedNs (CLOCK_MONOTONIC; 0: no time).
    void show(std::uint32_t colour, std::uint64_t presentedNs = 0)
    {
        post([this, colour, presentedNs] {
            // Set before changed(), which may answer the waiting copy at once and reads the time
            // from here.
            presentedNs_ = presentedNs;
            changed(colour);
        });
    }
    // Damage that repaints the same colour.
    void repaint()
    {
        post([this] { changed(colour_); });
    }
    void failWaitingCopy()
    {
        // Without a waiting copy this does nothing, so a test first waits until one has been asked
        // for. The Frame is only forgotten here; frameGone deletes it once its resource goes.
        post([this] {
            if (waiting_) {
                zwlr_screencopy_frame_v1_send_failed(waiting_->resource);
                waiting_ = nullptr;
            }
        });
    }
    void removeOutput()
    {
        // Destroying the global announces its removal to clients through their registry. The
        // wl_output resources they have already bound stay.
        post([this] {
            wl_global_destroy(output_);
            output_ = nullptr;
        });
    }

    std::vector<Copy> copies() const
    {
        // Returns a copy made under the lock, since the server thread may append to the list at
        // any moment.
        std::lock_guard lock(mutex_);
        return copies_;
    }
    int answered() const { return answered_.load(); }

private:
    // State of one frame object of the protocol. It is created in captureRegion, belongs to its
    // wl_resource and is deleted in frameGone.
    struct Frame {
        ScreencopyStandIn* self;
        wl_resource* resource;
        QRect region;
        wl_resource* buffer = nullptr;
    };

    // Hands work to the server thread, since libwayland's server objects may not be used from two
    // threads at once. The work is queued before the eventfd is written: the other way round,
    // woken() could use up the wake-up, find an empty queue and leave the work lying until the
    // next post.
    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    static int woken(int fd, std::uint32_t, void* data)
    {
        // One read returns the sum of all writes so far and resets it to zero, so three quick
        // posts may cause a single wake-up. A wake-up that finds the queue already emptied by an
        // earlier one does no harm.
        std::uint64_t count = 0;
        EXPECT_EQ(::read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
        auto* self = static_cast<ScreencopyStandIn*>(data);
        std::deque<std::function<void()>> work;
        {
            // The whole queue is taken under the lock and run after it is released, in the order
            // posted, so a test can go on posting meanwhile.
            std::lock_guard lock(self->mutex_);
            work.swap(self->work_);
        }
        for (auto& item : work)
            item();
        wl_display_flush_clients(self->display_);
        return 0;
    }

    // With no copy waiting, the damage is remembered and the next copy_with_damage is answered at
    // once. Several changes in between then merge into one answer showing the last colour.
    void changed(std::uint32_t colour)
    {
        colour_ = colour;
        damaged_ = true;
        if (waiting_)
            answer(*waiting_, true);
    }

    // Fills the client's buffer and completes the frame. The pixels must be written before the
    // ready event, which tells the client that it may read them.
    void answer(Frame& frame, bool withDamage)
    {
        wl_shm_buffer* shm = wl_shm_buffer_get(frame.buffer);
        wl_shm_buffer_begin_access(shm);
        auto* pixels = static_cast<std::uint32_t*>(wl_shm_buffer_get_data(shm));
        // Counted by stride, so any padding is filled too. A 40x30 area at scale 2 has a stride of
        // 320 bytes and 60 rows: 80 * 60 = 4800 pixels.
        const std::size_t count = static_cast<std::size_t>(wl_shm_buffer_get_stride(shm) / 4) *
                                  static_cast<std::size_t>(wl_shm_buffer_get_height(shm));
        std::fill(pixels, pixels + count, colour_);
        wl_shm_buffer_end_access(shm);
        zwlr_screencopy_frame_v1_send_flags(frame.resource, 0);
        // The protocol sends the seconds as two 32-bit halves and the nanoseconds apart:
        // 5'030'000'000 ns goes out as 0, 5 and 30'000'000.
        const std::uint64_t seconds = presentedNs_ / 1'000'000'000u;
        zwlr_screencopy_frame_v1_send_ready(frame.resource, static_cast<std::uint32_t>(seconds >> 32),
                                            static_cast<std::uint32_t>(seconds),
                                            static_cast<std::uint32_t>(presentedNs_ % 1'000'000'000u));
        // A plain copy leaves the damage standing, so it cannot swallow a change that a later
        // copy_with_damage should report.
        if (withDamage)
            damaged_ = false;
        if (waiting_ == &frame)
            waiting_ = nullptr;
        ++answered_;
    }

    // Needs no implementation, because wl_output has no requests in version 1. The output's place
    // and size reach the client through xdg-output instead.
    static void bindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id)
    {
        wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    }

    static void destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

    static void bindPlaces(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        wl_resource* manager =
            wl_resource_create(client, &zxdg_output_manager_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(manager, &kPlaces, data, nullptr);
    }
    // Answers at once with the output at the origin, in logical pixels. The scale plays no part
    // here; it shows only in the buffer size sent by captureRegion.
    static void place(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*)
    {
        auto* self = static_cast<ScreencopyStandIn*>(wl_resource_get_user_data(manager));
        wl_resource* output = wl_resource_create(client, &zxdg_output_v1_interface, 1, id);
        wl_resource_set_implementation(output, &kPlace, nullptr, nullptr);
        zxdg_output_v1_send_logical_position(output, 0, 0);
        zxdg_output_v1_send_logical_size(output, self->width_, self->height_);
        zxdg_output_v1_send_done(output);
    }

    static void bindCopies(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        wl_resource* manager =
            wl_resource_create(client, &zwlr_screencopy_manager_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(manager, &kCopies, data, nullptr);
    }
    static void captureOutput(wl_client*, wl_resource*, std::uint32_t, std::int32_t, wl_resource*) {}
    static void captureRegion(wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t,
                              wl_resource*, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height)
    {
        auto* self = static_cast<ScreencopyStandIn*>(wl_resource_get_user_data(manager));
        wl_resource* resource = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                                   wl_resource_get_version(manager), id);
        // From here on the resource owns the frame: frameGone runs whether the client destroys the
        // resource or disconnects.
        auto* frame = new Frame{self, resource, QRect(x, y, width, height)};
        wl_resource_set_implementation(resource, &kFrame, frame, &frameGone);
        const auto device = static_cast<std::uint32_t>(self->scale_);
        // Announces the buffer the client must supply, in device pixels: a 40x30 region at scale 2
        // asks for 80x60 with a stride of 320 bytes.
        zwlr_screencopy_frame_v1_send_buffer(
            resource, WL_SHM_FORMAT_XRGB8888, static_cast<std::uint32_t>(width) * device,
            static_cast<std::uint32_t>(height) * device, static_cast<std::uint32_t>(width) * device * 4);
    }
    // Clears waiting_ if it points to this frame; otherwise the next changed() would answer a
    // deleted one.
    static void frameGone(wl_resource* resource)
    {
        auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
        if (frame->self->waiting_ == frame)
            frame->self->waiting_ = nullptr;
        delete frame;
    }
    static void copy(wl_client* client, wl_resource* resource, wl_resource* buffer)
    {
        copyFrame(client, resource, buffer, false);
    }
    static void copyWithDamage(wl_client* client, wl_resource* resource, wl_resource* buffer)
    {
        copyFrame(client, resource, buffer, true);
    }
    static void copyFrame(wl_client*, wl_resource* resource, wl_resource* buffer, bool withDamage)
    {
        auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
        ScreencopyStandIn* self = frame->self;
        frame->buffer = buffer;
        {
            // Logged before the answer, so once answered() has reached n, copies() holds at least
            // n entries.
            std::lock_guard lock(self->mutex_);
            self->copies_.push_back({frame->region, withDamage, wl_resource_get_id(buffer)});
        }
        if (withDamage && !self->tracking_) {
            self->tracking_ = true; // wlroots counts a client's first copy_with_damage as all damaged
            self->damaged_ = true;
        }
        // A copy_with_damage on an unchanged screen is parked here until changed(),
        // failWaitingCopy() or frameGone releases it.
        if (!withDamage || self->damaged_)
            self->answer(*frame, withDamage);
        else
            self->waiting_ = frame;
    }

    // The entries of these tables must follow the order of the requests in the protocol. The
    // struct keyword is needed because the protocol headers also declare a variable of the same
    // name. They are static because libwayland keeps the pointer, not a copy.
    static constexpr struct zxdg_output_manager_v1_interface kPlaces {
        &destroy, &place
    };
    static constexpr struct zxdg_output_v1_interface kPlace {
        &destroy
    };
    static constexpr struct zwlr_screencopy_manager_v1_interface kCopies {
        &captureOutput, &captureRegion, &destroy
    };
    static constexpr struct zwlr_screencopy_frame_v1_interface kFrame {
        &copy, &destroy, &copyWithDamage
    };

    int width_, height_, scale_;
    // Declared before environment_, which takes its path while being constructed. On destruction
    // the variables are restored first and the directory is removed afterwards.
    QTemporaryDir runtime_;
    testkit::EnvironmentGuard environment_;
    wl_display* display_;
    int wake_;
    wl_event_source* woken_ = nullptr;
    wl_global* output_ = nullptr;
    // The server thread's own, after the constructor.
    std::uint32_t colour_ = 0xFF102030u;
    // Set by the first copy_with_damage and never reset, so only that one counts as damaged
    // without a change.
    bool tracking_ = false;
    bool damaged_ = false;
    // The copy_with_damage not yet answered, or null. It does not own the frame.
    Frame* waiting_ = nullptr;
    // Atomic because the server thread counts while the test thread polls.
    std::atomic<int> answered_{0};
    std::uint64_t presentedNs_ = 0; // the server's thread only
    // Guards work_ and copies_, the two containers both threads use.
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    std::vector<Copy> copies_;
    std::thread thread_;
};

// Polls every 2 ms for up to 5 seconds. A condition that already holds returns at once; a timeout
// gives false, for the test to assert on.
template <typename Condition> bool eventually(Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Expects 32 bits per pixel. Callers mask the result with 0xFFFFFF, since the top byte of an XRGB
// pixel carries no colour.
std::uint32_t pixelAt(const graphics::Bitmap& bitmap, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bitmap.scanLine(y) + x * 4, 4);
    return pixel;
}

// Takes whatever frames are still queued until the stream either throws or has none left. False
// means not ended yet, so it is called repeatedly through eventually().
bool ended(ScreenStream& stream)
{
    try {
        graphics::Bitmap frame;
        std::int64_t shown = 0;
        while (stream.takeFrame(frame, shown)) {
        }
        return false;
    } catch (const StreamEnded&) {
        return true;
    }
}

std::uint64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

} // namespace

TEST(ScreencopyStream, EachChangeIsOneFrameCopiedIntoTheSameBufferAndARepaintIsNone)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ScreencopyStandIn compositor(2, 640, 360, scale);
        ScreencopyScreenStreams streams;
        const auto stream = streams.open(QRect(100, 50, 40, 30));
        ASSERT_NE(stream, nullptr);
        std::atomic<int> arrivals{0};
        stream->onFrame([&arrivals] { ++arrivals; });
        graphics::Bitmap frame;
        std::int64_t shown = 0;
        ASSERT_TRUE(stream->takeFrame(frame, shown)) << "the first frame waits";
        ASSERT_EQ(frame.width(), 40 * scale);
        ASSERT_EQ(frame.height(), 30 * scale);
        EXPECT_EQ(pixelAt(frame, 0, 0) & 0xFFFFFFu, 0x102030u);
        EXPECT_FALSE(stream->takeFrame(frame, shown));

        // The next copy waits for damage (wlroots counts the first as all damaged: the same
        // pixels, no frame).
        ASSERT_TRUE(
            eventually([&] { return compositor.answered() == 2 && compositor.copies().size() == 3; }));
        // The third request shows that the client is done with the second answer, so finding no
        // frame here is not merely a matter of looking too early.
        EXPECT_FALSE(stream->takeFrame(frame, shown));
        // Set 30 ms back, so that a stream reporting the time of arrival instead would most likely
        // fail the check below.
        const std::uint64_t presented = monotonicNs() - 30'000'000u;
        compositor.show(0xFF405060u, presented);
        ASSERT_TRUE(eventually([&] { return arrivals == 1; }));
        // Two changes before the recorder looks: both wait, in order.
        compositor.show(0xFF708090u);
        ASSERT_TRUE(eventually([&] { return arrivals == 2; }));
        ASSERT_TRUE(stream->takeFrame(frame, shown));
        EXPECT_EQ(shown, std::int64_t(presented / 1'000'000u)) << "when the compositor presented it";
        // The last device pixel, (79, 59) at scale 2, shows that the frame is filled to its far
        // corner.
        EXPECT_EQ(pixelAt(frame, 40 * scale - 1, 30 * scale - 1) & 0xFFFFFFu, 0x405060u);
        ASSERT_TRUE(stream->takeFrame(frame, shown));
        EXPECT_EQ(pixelAt(frame, 0, 0) & 0xFFFFFFu, 0x708090u);
        compositor.repaint();
        // The five answers are the plain copy, the first copy_with_damage, the two colours and
        // this repaint.
        ASSERT_TRUE(eventually([&] { return compositor.answered() == 5; }));
        EXPECT_FALSE(stream->takeFrame(frame, shown)) << "a repaint of the same pixels";
        stream->grab(QRect(), frame);
        EXPECT_EQ(pixelAt(frame, 0, 0) & 0xFFFFFFu, 0x708090u) << "a grab copies the newest";

        const auto copies = compositor.copies();
        // At least five, because a sixth request may or may not have arrived by now.
        ASSERT_GE(copies.size(), 5u);
        EXPECT_FALSE(copies[0].withDamage) << "the first frame comes at once";
        for (std::size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].region, QRect(100, 50, 40, 30)) << i;
            EXPECT_EQ(copies[i].buffer, copies[0].buffer) << "copy " << i << " into the same memory";
            if (i > 0) {
                EXPECT_TRUE(copies[i].withDamage) << i;
            }
        }
    }
}

TEST(ScreencopyStream, AFailedCopyOrALostOutputEndsTheStream)
{
    for (const bool lose : {false, true}) {
        SCOPED_TRACE(lose ? "output lost" : "copy failed");
        ScreencopyStandIn compositor(2, 640, 360, 1);
        ScreencopyScreenStreams streams;
        const auto stream = streams.open(QRect(0, 0, 64, 64));
        ASSERT_NE(stream, nullptr);
        std::atomic<int> arrivals{0};
        stream->onFrame([&arrivals] { ++arrivals; });
        // The first two copies are answered at once, so the third is the one left waiting;
        // failWaitingCopy() needs it.
        ASSERT_TRUE(eventually([&] { return compositor.copies().size() == 3; }));
        if (lose)
            compositor.removeOutput();
        else
            compositor.failWaitingCopy();
        ASSERT_TRUE(eventually([&] { return ended(*stream); }));
        graphics::Bitmap frame;
        EXPECT_THROW(stream->grab(QRect(), frame), StreamEnded);
        // No colour changes in this test, so the call comes from the stream's end and not from a
        // new picture.
        EXPECT_TRUE(eventually([&] { return arrivals >= 1; })) << "the recorder is told at once";
    }
}

TEST(ScreencopyStream, NoStreamWithoutCopiesWithDamageOrWhereNoSingleOutputHoldsTheArea)
{
    {
        ScreencopyStandIn compositor(1, 640, 360, 1);
        EXPECT_EQ(ScreencopyScreenStreams().open(QRect(0, 0, 64, 64)), nullptr) << "screencopy version 1";
        EXPECT_TRUE(compositor.copies().empty());
    }
    ScreencopyStandIn compositor(2, 640, 360, 1);
    // The area spans x from 600 to 664 while the output ends at 640. The check below shows that it
    // is turned down before any copy is asked for.
    EXPECT_EQ(ScreencopyScreenStreams().open(QRect(600, 0, 64, 64)), nullptr) << "partly off the output";
    EXPECT_TRUE(compositor.copies().empty());
}
