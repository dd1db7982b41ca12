// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/ScreencopyStream.h"

#include "platform/PlatformError.h"
#include "platform/wayland/CastGrabber.h"
#include "platform/wayland/FrameQueue.h"
#include "platform/wayland/ScreencopyConnection.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>

namespace platform {

// Turns a compositor's screen copies of one rectangle into a recording's stream of frames.
// ScreencopyScreenStreams::open matches the area to a single output, builds a ScreencopyStream and
// starts it. Each copy then goes round a loop of listener calls: request asks for a frame,
// described supplies the buffer, copied stores the pixels and requests the next. The first round
// runs on the caller's thread, later ones on the stream's own. StreamFrame keeps the latest
// picture and tells whether it changed, so unchanged copies are not queued. The recorder's calls
// share that picture and the queue with the thread under one mutex.
std::optional<OutputRegion> outputRegion(const std::vector<QRect>& outputs, const QRect& area)
{
    if (area.isEmpty())
        return std::nullopt;
    // One output must hold the whole area, which is then made relative to that output's corner.
    // With outputs of 1920x1080 at (0,0) and (1920,0), an area of 300x200 at (2000,100) gives
    // index 1 and the region (80,100). An area across both gives nothing.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!outputs[i].isEmpty() && outputs[i].contains(area))
            return OutputRegion{i, area.translated(-outputs[i].topLeft())};
    return std::nullopt;
}

// Stores the picture as tightly packed rows, top row first and blue first, and returns whether it
// differs from the one held. A new size or the very first picture counts as changed whatever its
// pixels, and the count of kept pictures rises just on a change.
bool StreamFrame::keep(const std::uint8_t* pixels, int width, int height, std::size_t stride, bool redFirst,
                       bool upsideDown)
{
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    bool changed = width != width_ || height != height_ || count_ == 0;
    if (changed) {
        width_ = width;
        height_ = height;
        // The memory grows but never shrinks here, so after a smaller picture the bytes past row *
        // height are leftovers; readers must go by width_ and height_.
        if (pixels_.size() < row * static_cast<std::size_t>(height))
            pixels_.resize(row * static_cast<std::size_t>(height));
    }
    for (int y = 0; y < height; ++y) {
        // The source advances by stride, which may exceed the row's own bytes, while the kept rows
        // have no padding. Upside down with height 3, rows 0, 1, 2 are read from source rows 2, 1,
        // 0.
        const std::uint8_t* source =
            pixels + stride * static_cast<std::size_t>(upsideDown ? height - 1 - y : y);
        std::uint8_t* kept = pixels_.data() + row * static_cast<std::size_t>(y);
        if (!redFirst) {
            // Rows are compared until the first difference; from there on they are copied without
            // comparing. The equal rows before it already hold the right bytes.
            if (changed || std::memcmp(kept, source, row) != 0) {
                std::memcpy(kept, source, row);
                changed = true;
            }
            continue;
        }
        for (std::size_t x = 0; x < row; x += 4) {
            const std::uint8_t blue = source[x + 2], green = source[x + 1], red = source[x];
            // The fourth byte is left out of the comparison, so a difference in it alone does not
            // make a new frame.
            if (changed || kept[x] != blue || kept[x + 1] != green || kept[x + 2] != red) {
                kept[x] = blue;
                kept[x + 1] = green;
                kept[x + 2] = red;
                kept[x + 3] = source[x + 3];
                changed = true;
            }
        }
    }
    if (changed)
        ++count_;
    return changed;
}

void StreamFrame::queueInto(FrameQueue& queue, std::int64_t shownAtMs) const
{
    queue.push(pixels_.data(), width_, height_, static_cast<std::size_t>(width_) * 4, shownAtMs);
}

void StreamFrame::copyTo(graphics::Bitmap& target) const
{
    copyPacked(pixels_.data(), width_, height_, target);
}

namespace {

constexpr int kFirstFrameTimeoutMs = 2000;

// The stream of one recording: the connection is the stream's alone; once the first frame
// came, only the stream's thread touches it.
class ScreencopyStream final : public ScreenStream {
public:
    ScreencopyStream(std::unique_ptr<ScreencopyConnection> connection,
                     const ScreencopyConnection::Output& output, const QRect& region,
                     std::shared_ptr<FrameMemory> memory)
        : connection_(std::move(connection)), output_(output.output.get()), outputName_(output.name),
          region_(region), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), queue_(std::move(memory))
    {
    }

    // The thread sleeps in poll without a timeout, so it is woken through wake_ and joined before
    // anything it uses goes away. When start raised, there is no thread and this step is skipped.
    ~ScreencopyStream() override
    {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        // The frame object is a proxy on the connection's display, so it must be destroyed before
        // connection_ disconnects.
        handle_.reset();
        if (wake_ >= 0)
            ::close(wake_);
    }
    ScreencopyStream(const ScreencopyStream&) = delete;
    ScreencopyStream& operator=(const ScreencopyStream&) = delete;

    // Copies the first frame, then lets the thread keep the copies going. Raises
    // ServiceUnavailable when the compositor failed it or sent none in time.
    void start()
    {
        if (wake_ < 0)
            throw ServiceUnavailable("No event descriptor for the screen copy's thread");
        // The first copy is asked for without damage, because a copy with damage would wait for a
        // change, and a still screen would run into the timeout.
        request(false);
        const WaylandWait result = dispatchUntil(connection_->display(), kFirstFrameTimeoutMs,
                                                 [this] { return !frame_.empty() || ended_.load(); });
        // The wait is also done when the stream ended, so ended_ is checked separately: a refused
        // format or a failed copy ends it without a frame.
        if (result != WaylandWait::Done || ended_)
            throw ServiceUnavailable("The compositor's screen copy sent no first frame");
        // By now copied has already requested the second frame. The thread starts with that
        // request pending and its first flush sends whatever is still unsent.
        thread_ = std::thread(&ScreencopyStream::run, this);
    }

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }
    int displayDepth() const override { return 32; }

    // The stream holds just the area: the rectangle asks nothing more.
    void grab(const QRect&, graphics::Bitmap& target) override
    {
        throwIfEnded();
        std::lock_guard lock(mutex_);
        frame_.copyTo(target);
    }

    bool takeFrame(graphics::Bitmap& target, std::int64_t& shownAtMs) override
    {
        {
            // Frames copied before the stream ended are still the recording's.
            std::lock_guard lock(mutex_);
            // The queue is emptied before the end is reported, so throwIfEnded comes after this
            // block. False means no frame is waiting yet and the stream still runs.
            if (queue_.take(target, shownAtMs))
                return true;
        }
        throwIfEnded();
        return false;
    }

    void onFrame(std::function<void()> arrived) override
    {
        std::lock_guard lock(mutex_);
        arrived_ = std::move(arrived);
    }

private:
    struct Copy {
        std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
        bool redFirst = false;
    };

    void throwIfEnded() const
    {
        if (ended_)
            CastGrabber::ended();
    }

    // Asks for the next frame of the region: with damage, the compositor answers once it
    // changed.
    void request(bool withDamage)
    {
        withDamage_ = withDamage;
        copy_ = Copy{};
        // Replacing the handle destroys the previous frame's object, so one copy at a time is
        // under way and copy_ describes that one.
        handle_.reset(zwlr_screencopy_manager_v1_capture_output_region(
            connection_->manager(), 0, output_, region_.x(), region_.y(), region_.width(), region_.height()));
        zwlr_screencopy_frame_v1_add_listener(handle_.get(), &kListener, this);
    }

    // Reads the compositor's answers until the stream is destroyed or the connection fails.
    void run()
    {
        wl_display* display = connection_->display();
        while (!ended_) {
            // Events already queued must be dispatched before polling, or the thread could sleep
            // on a socket whose data was read earlier. Once prepare_read succeeds, each path must
            // either read the events or cancel the read.
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0)
                    return end();
            }
            // EAGAIN means the socket is full for now, not that the connection is lost, so the
            // loop goes on.
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display);
                return end();
            }
            pollfd descriptors[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(descriptors, 2, -1);
            if (ready < 0 || descriptors[1].revents != 0) {
                wl_display_cancel_read(display);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready < 0)
                    end();
                return; // the stream is going away
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
                return end();
            if (!outputPresent())
                return end(); // the output is gone: its frames will not come
        }
    }

    // output_ is a bare pointer that dies when the compositor withdraws the output. The lookup
    // goes by registry name and must precede each further request on it.
    bool outputPresent() const
    {
        for (const auto& output : connection_->knownOutputs())
            if (output->name == outputName_)
                return true;
        return false;
    }

    void end()
    {
        // Set before notify, so a recorder woken by the callback already finds the stream ended.
        ended_ = true;
        handle_.reset();
        notify();
    }

    // The recorder learns of a new frame, or of the end, at its next look.
    void notify()
    {
        // The callback runs with mutex_ held, so it must not call grab, takeFrame or onFrame
        // itself; the mutex is not recursive.
        std::lock_guard lock(mutex_);
        if (arrived_)
            arrived_();
    }

    void described(const Copy& copy)
    {
        copy_ = copy;
        bool redFirst = false;
        // A stride below four bytes per pixel would make keep read past the rows: a width of 100
        // needs at least 400.
        if (!screencopy::readableFormat(copy.format, redFirst) || copy.width == 0 || copy.height == 0 ||
            copy.stride < copy.width * 4)
            return end();
        copy_.redFirst = redFirst;
        wl_buffer* buffer = connection_->bufferFor(copy.format, copy.width, copy.height, copy.stride);
        if (!buffer)
            return end();
        if (withDamage_)
            zwlr_screencopy_frame_v1_copy_with_damage(handle_.get(), buffer);
        else
            zwlr_screencopy_frame_v1_copy(handle_.get(), buffer);
    }

    void copied(std::uint64_t presentedNs)
    {
        bool fresh = false;
        {
            // Keeping and queueing share one lock, so a grab never sees a half-written picture.
            std::lock_guard lock(mutex_);
            fresh = frame_.keep(connection_->memory(), static_cast<int>(copy_.width),
                                static_cast<int>(copy_.height), copy_.stride, copy_.redFirst,
                                (copy_.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0);
            if (fresh)
                frame_.queueInto(queue_, presentedAtMs(presentedNs, steadyNowMs()));
        }
        // At once: the compositor copies the next change into the same memory.
        if (outputPresent())
            request(true);
        else
            return end();
        if (fresh)
            notify();
    }

    static void onBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                         std::uint32_t height, std::uint32_t stride)
    {
        Copy copy;
        copy.format = format;
        copy.width = width;
        copy.height = height;
        copy.stride = stride;
        static_cast<ScreencopyStream*>(data)->described(copy);
    }
    static void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
    {
        static_cast<ScreencopyStream*>(data)->copy_.flags = flags;
    }
    static void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secondsHigh,
                        std::uint32_t secondsLow, std::uint32_t nanoseconds)
    {
        // When the compositor presented the frame, on its presentation clock (monotonic).
        const std::uint64_t seconds = (std::uint64_t(secondsHigh) << 32) | secondsLow;
        // The time becomes a single count of nanoseconds: 5 seconds and 250,000,000 nanoseconds
        // give 5,250,000,000. The high word counts units of 4,294,967,296 seconds.
        static_cast<ScreencopyStream*>(data)->copied(seconds * 1'000'000'000u + nanoseconds);
    }
    static void onFailed(void* data, zwlr_screencopy_frame_v1*)
    {
        static_cast<ScreencopyStream*>(data)->end();
    }
    static void onDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                         std::uint32_t)
    {
    }
    static constexpr zwlr_screencopy_frame_v1_listener kListener{&onBuffer, &onFlags, &onReady, &onFailed,
                                                                 &onDamage};

    std::unique_ptr<ScreencopyConnection> connection_;
    // Owned by the connection's output list, not by the stream.
    wl_output* output_;
    std::uint32_t outputName_;
    QRect region_;
    int wake_;
    WaylandPtr<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> handle_;
    Copy copy_;
    bool withDamage_ = false;
    std::atomic<bool> ended_{false};
    // Guards frame_, queue_ and arrived_, which the recorder's calls and the stream's thread both
    // use.
    mutable std::mutex mutex_;
    StreamFrame frame_;
    FrameQueue queue_;
    std::function<void()> arrived_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<ScreenStream> ScreencopyScreenStreams::open(const QRect& area)
{
    auto connection = ScreencopyConnection::connect();
    // Without damage copies every request would be answered at once, changed or not, so such a
    // compositor gets no stream.
    if (!connection || !connection->copiesDamage())
        return nullptr;
    std::vector<QRect> places;
    for (const auto& output : connection->knownOutputs())
        places.push_back(output->logical);
    const auto where = outputRegion(places, area);
    if (!where)
        return nullptr;
    // The index fits because places was filled in the list's order. The reference survives moving
    // the connection, since the move passes on the pointer and leaves the outputs where they are.
    const ScreencopyConnection::Output& output = *connection->knownOutputs()[where->output];
    auto stream = std::make_unique<ScreencopyStream>(std::move(connection), output, where->region, memory_);
    stream->start();
    return stream;
}

} // namespace platform
