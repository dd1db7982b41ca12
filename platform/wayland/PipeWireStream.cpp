// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PipeWireStream.h"

#include "platform/PlatformError.h"
#include "platform/wayland/FrameQueue.h"
#include "platform/wayland/KeptFrame.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Shown when the desktop's stream ends while recording.
constexpr const char* kStreamEnded = QT_TRANSLATE_NOOP(
    "platform",
    "El escritorio dejó de enviar la imagen de la pantalla; el GIF guarda lo grabado hasta ese momento.");

} // namespace

// PipeWire's thread, its context (loading it reads the configuration and loads modules: tens
// of milliseconds) and the connection to the daemon.
struct PipeWireConnection::Impl {
    // The three handles stay null until the constructor has made them; destroy() tests each one,
    // so it also clears up a half-built connection.
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_core_events coreEvents{};
    // Set on PipeWire's thread and read by callers that hold no lock, hence atomic. It is never
    // cleared: a broken connection gets replaced, not repaired.
    std::atomic<bool> broken{false};

    static void onCoreError(void* data, std::uint32_t id, int, int, const char*)
    {
        // Errors of single objects arrive here too; one on the core itself means the connection as
        // a whole is lost.
        if (id == PW_ID_CORE)
            static_cast<Impl*>(data)->broken = true;
    }

    void destroy()
    {
        // The thread stops first, so that no callback runs while the core and the context it uses
        // are taken down. The loop goes last, because the context was built on it. Call this
        // without the loop's lock: stopping waits for the thread.
        if (loop)
            pw_thread_loop_stop(loop);
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
        // Null again, so that a second call does nothing.
        core = nullptr;
        context = nullptr;
        loop = nullptr;
    }
};

PipeWireConnection::PipeWireConnection() : impl_(std::make_unique<Impl>())
{
    pw_init(nullptr, nullptr);
    Impl& p = *impl_;
    p.coreEvents.version = PW_VERSION_CORE_EVENTS;
    p.coreEvents.error = &Impl::onCoreError;
    p.loop = pw_thread_loop_new("fotomarco-cast", nullptr);
    if (!p.loop)
        throw ServiceUnavailable("PipeWire: no loop");
    p.context = pw_context_new(pw_thread_loop_get_loop(p.loop), nullptr, 0);
    // The context is made before the thread starts and needs no lock. A constructor that throws
    // never reaches the destructor, so what exists by now is destroyed by hand.
    if (!p.context || pw_thread_loop_start(p.loop) < 0) {
        p.destroy();
        throw ServiceUnavailable("PipeWire: no context");
    }
    // The thread is running now, so calls into PipeWire need the loop's lock. Connecting and
    // listening under one lock leaves no gap in which an error could go unheard.
    pw_thread_loop_lock(p.loop);
    p.core = pw_context_connect(p.context, nullptr, 0);
    if (p.core)
        pw_core_add_listener(p.core, &p.coreListener, &p.coreEvents, &p);
    pw_thread_loop_unlock(p.loop);
    if (!p.core) {
        p.destroy();
        throw ServiceUnavailable("PipeWire is not running");
    }
}

PipeWireConnection::~PipeWireConnection()
{
    impl_->destroy();
}

bool PipeWireConnection::broken() const
{
    return impl_->broken;
}

// Shared by two threads: PipeWire's runs the callbacks and fills in frames, the caller's waits for
// them and copies them out.
struct PipeWireStream::Impl {
    // Holds the loop and the core alive for as long as this stream uses them, even when the owner
    // has already moved on to a new connection.
    std::shared_ptr<PipeWireConnection> connection;
    pw_thread_loop* loop = nullptr; // the connection's
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    spa_hook coreListener{};
    pw_stream_events streamEvents{};
    pw_core_events coreEvents{};

    // The format agreed on; PipeWire's thread only.
    spa_video_info_raw format{};
    bool swapRedBlue = false;
    QRect crop; // the part of each frame kept; empty: all of it

    // The newest frame, shared with the caller under mutex.
    mutable std::mutex mutex;
    std::condition_variable arrived;
    KeptFrame kept;
    std::optional<FrameQueue> queue; // a recording's
    // Frames that differed from the one before; repeats of a still picture are not counted.
    std::uint64_t count = 0;
    bool streaming = false;
    // Stays true once set: by an error or disconnection of the stream, by an error of the core, or
    // by releaseStorage().
    bool ended = false;
    // Called on PipeWire's thread with mutex held, so it must be brief and must not call this
    // stream's methods that lock mutex: that would deadlock.
    std::function<void()> arrivedCallback;

    void end()
    {
        {
            // Set under the mutex, so that a waiter cannot test its condition, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(mutex);
            ended = true;
        }
        arrived.notify_all();
    }

    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* self = static_cast<Impl*>(data);
        if (state == PW_STREAM_STATE_STREAMING) {
            std::lock_guard lock(self->mutex);
            self->streaming = true;
        } else if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
            self->end();
        }
    }

    static void onCoreError(void* data, std::uint32_t id, int, int, const char*)
    {
        if (id == PW_ID_CORE)
            static_cast<Impl*>(data)->end();
    }

    static void onParam(void* data, std::uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<Impl*>(data);
        // A null param means the format was withdrawn; there is nothing to answer until a new one
        // is agreed on.
        if (!param || id != SPA_PARAM_Format)
            return;
        std::uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        if (spa_format_video_raw_parse(param, &self->format) < 0)
            return;
        self->swapRedBlue =
            self->format.format == SPA_VIDEO_FORMAT_RGBx || self->format.format == SPA_VIDEO_FORMAT_RGBA;
        // Buffers in memory this process can read: no DMA-BUF.
        const auto width = static_cast<std::int32_t>(self->format.size.width);
        const auto height = static_cast<std::int32_t>(self->format.size.height);
        // The pods are built inside this stack buffer and params points into it, so it has to
        // outlive the update call below.
        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[2];
        // Two to sixteen buffers, preferably four, each one block of tightly packed rows. A 1920 x
        // 1080 format asks for a stride of 7680 bytes and a size of 8294400. The data types are a
        // bit mask, not a list.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(width * height * 4), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(width * 4), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        // Asks for a header with each buffer: its pts gives take() the presentation time of a
        // recording's frame.
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(self->stream, params, 2);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<Impl*>(data);
        // Only the newest buffer matters; older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
            // With A, B and C waiting, A goes back when B is dequeued and B when C is; C is left
            // to be read. A buffer not queued again would be lost to the producer.
            if (newest)
                pw_stream_queue_buffer(self->stream, newest);
            newest = b;
        }
        if (!newest)
            return;
        self->take(*newest->buffer, steadyNowMs());
        // Only after take() has copied the pixels: once queued, the producer may overwrite the
        // buffer.
        pw_stream_queue_buffer(self->stream, newest);
    }

    void take(const spa_buffer& buffer, std::int64_t arrivedMs)
    {
        if (buffer.n_datas < 1)
            return;
        const spa_data& d = buffer.datas[0];
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return; // a frame without pixels (the cursor moved alone) or a torn one
        const int w = static_cast<int>(format.size.width);
        const int h = static_cast<int>(format.size.height);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        // Rows may be padded; a stride that is missing or not positive is read as tightly packed.
        const std::size_t sourceStride =
            d.chunk->stride > 0 ? static_cast<std::size_t>(d.chunk->stride) : rowBytes;
        // The last row needs its pixels but not its padding: 100 x 50 pixels at stride 512 and
        // offset 0 take 512 * 49 + 400 = 25488 bytes. The size test comes first, since h - 1 must
        // not go negative; it also drops buffers that come before a format is known.
        if (w <= 0 || h <= 0 || sourceStride < rowBytes ||
            d.chunk->offset + sourceStride * static_cast<std::size_t>(h - 1) + rowBytes > d.maxsize)
            return;
        const auto* source = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;
        {
            // Held while the pixels are copied, so that copyNewest() cannot see half a frame.
            std::lock_guard lock(mutex);
            if (!kept.keep(source, w, h, sourceStride, swapRedBlue, crop))
                return; // the same picture: a still screen adds no frame
            ++count;
            if (queue) {
                const auto* header = static_cast<const spa_meta_header*>(
                    spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
                // Without a header, or with a pts that is zero or negative, 0 is passed and the
                // arrival time goes along with it.
                const std::int64_t shown = presentedAtMs(
                    header && header->pts > 0 ? static_cast<std::uint64_t>(header->pts) : 0, arrivedMs);
                queue->push(kept.pixels(), kept.width(), kept.height(), kept.stride(), shown);
            }
            if (arrivedCallback)
                arrivedCallback();
        }
        arrived.notify_all();
    }

    // After it no callback of this stream runs; the connection stays for the next stream.
    void destroy()
    {
        // releaseStorage() and the destructor may both come here; the second call finds no stream.
        if (!stream)
            return;
        // PipeWire's thread holds this lock while it runs callbacks, so taking it waits for a
        // running one to finish.
        pw_thread_loop_lock(loop);
        // The core belongs to the connection and may outlive this stream; a listener left on it
        // would be called with a freed Impl.
        spa_hook_remove(&coreListener);
        pw_stream_destroy(stream);
        pw_thread_loop_unlock(loop);
        stream = nullptr;
    }
};

PipeWireStream::PipeWireStream(std::uint32_t node, std::vector<std::uint8_t> storage, const QRect& crop,
                               std::shared_ptr<FrameMemory> queueMemory)
    : PipeWireStream(std::make_shared<PipeWireConnection>(), node, std::move(storage), crop,
                     std::move(queueMemory))
{
}

PipeWireStream::PipeWireStream(std::shared_ptr<PipeWireConnection> connection, std::uint32_t node,
                               std::vector<std::uint8_t> storage, const QRect& crop,
                               std::shared_ptr<FrameMemory> queueMemory)
    : impl_(std::make_unique<Impl>())
{
    Impl& p = *impl_;
    // Everything the callbacks read is filled in before the stream exists, since they may start as
    // soon as the loop is unlocked.
    p.kept.adopt(std::move(storage));
    if (queueMemory)
        p.queue.emplace(std::move(queueMemory));
    p.crop = crop;
    p.connection = std::move(connection);
    p.loop = p.connection->impl_->loop;
    p.streamEvents.version = PW_VERSION_STREAM_EVENTS;
    p.streamEvents.state_changed = &Impl::onState;
    p.streamEvents.param_changed = &Impl::onParam;
    p.streamEvents.process = &Impl::onProcess;
    p.coreEvents.version = PW_VERSION_CORE_EVENTS;
    p.coreEvents.error = &Impl::onCoreError;
    // An error reported earlier will not be repeated to a new listener; without this test the
    // caller would wait out its whole timeout.
    if (p.connection->broken())
        throw ServiceUnavailable("PipeWire: the connection broke");

    pw_thread_loop_lock(p.loop);
    pw_core* core = p.connection->impl_->core;
    p.stream = pw_stream_new(core, "Fotomarco",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!p.stream) {
        pw_thread_loop_unlock(p.loop);
        throw ServiceUnavailable("PipeWire: no stream");
    }
    pw_core_add_listener(core, &p.coreListener, &p.coreEvents, &p);
    pw_stream_add_listener(p.stream, &p.streamListener, &p.streamEvents, &p);

    // Any size and rate; four-byte pixels without a modifier, so that the frames come in
    // shared memory.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle sizeDefault{320, 240}, sizeMin{1, 1}, sizeMax{16384, 16384};
    // Mutter sends at a variable rate, at most the maximum agreed on: a high one, so that
    // no frame is dropped for coming a little early.
    spa_fraction rateDefault{0, 1}, rateMin{0, 1}, rateMax{1000, 1};
    spa_fraction maxRateDefault{240, 1}, maxRateMin{1, 1}, maxRateMax{1000, 1};
    const spa_pod* params[1];
    // The first of the five formats is the preferred one, and the four after it are the choices,
    // so BGRx stands twice.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax),
        SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&maxRateDefault, &maxRateMin, &maxRateMax)));
    // MAP_BUFFERS has PipeWire map file-descriptor memory, which gives take() a data pointer;
    // without one it drops the frame. Success here means only that connecting has begun:
    // waitFirstFrame() tells whether pictures come.
    const int connected = pw_stream_connect(
        p.stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(p.loop);
    if (connected < 0) {
        // Unlocked first, then destroyed by hand, because the destructor does not run after a
        // throw.
        p.destroy();
        throw ServiceUnavailable("PipeWire: the stream did not connect");
    }
}

PipeWireStream::~PipeWireStream()
{
    impl_->destroy();
}

std::vector<std::uint8_t> PipeWireStream::releaseStorage()
{
    impl_->destroy(); // no callback of the stream runs any more: nobody writes the frame
    // Locked only after destroy(): holding mutex while waiting for the loop's lock could deadlock
    // with a callback that holds the loop and waits for mutex.
    std::lock_guard lock(impl_->mutex);
    // With the pixels given away, copyNewest() must throw instead of reading them.
    impl_->ended = true;
    return impl_->kept.release();
}

bool PipeWireStream::waitFirstFrame(int timeoutMs)
{
    std::unique_lock lock(impl_->mutex);
    // A frame that came before the call counts at once. The result is false on a timeout, and also
    // when the stream has ended, even if a frame had arrived.
    impl_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return impl_->count > 0 || impl_->ended; });
    return impl_->count > 0 && !impl_->ended;
}

void PipeWireStream::onFrame(std::function<void()> arrived)
{
    // The callback runs under this mutex, so once onFrame() returns the previous one is no longer
    // running. Frames that arrived earlier are not announced.
    std::lock_guard lock(impl_->mutex);
    impl_->arrivedCallback = std::move(arrived);
}

bool PipeWireStream::takeOldest(graphics::Bitmap& target, std::int64_t& shownAtMs)
{
    Impl& p = *impl_;
    std::lock_guard lock(p.mutex);
    // Queued frames are handed out before the end is reported, so a recording loses none of them.
    // False means nothing is waiting yet.
    if (p.queue && p.queue->take(target, shownAtMs))
        return true;
    if (p.ended)
        throw StreamEnded(kStreamEnded);
    return false;
}

void PipeWireStream::copyNewest(const QRect& crop, graphics::Bitmap& target)
{
    const Impl& p = *impl_;
    std::lock_guard lock(p.mutex);
    // Also thrown when no frame has come yet, so call waitFirstFrame() first.
    if (p.ended || p.count == 0 || p.kept.empty())
        throw StreamEnded(kStreamEnded);
    const QRect frame(0, 0, p.kept.width(), p.kept.height());
    const QRect cut = crop.isEmpty() ? frame : crop;
    target.reset(cut.width(), cut.height(), graphics::PixelFormat::Device, 32, false);
    // For a 100 x 80 frame and a crop at (-10, 70) of 50 x 20, inside is 40 x 10 at (0, 70).
    // Target rows 0 to 9 start with 40 black bytes followed by 160 copied ones; rows 10 to 19 lie
    // below the frame and are black.
    const QRect inside = cut & frame;
    for (int y = 0; y < cut.height(); ++y) {
        std::uint8_t* row = target.scanLine(y);
        const int sourceRow = cut.y() + y;
        // QRect's bottom() is the last row inside, not the one after it, hence the strict
        // comparison.
        if (inside.isEmpty() || sourceRow < inside.top() || sourceRow > inside.bottom()) {
            std::memset(row, 0, static_cast<std::size_t>(cut.width()) * 4);
            continue;
        }
        // Parts of the cut outside the frame are black.
        const std::size_t leftBlack = static_cast<std::size_t>(inside.x() - cut.x()) * 4;
        const std::size_t copied = static_cast<std::size_t>(inside.width()) * 4;
        std::memset(row, 0, leftBlack);
        std::memcpy(row + leftBlack,
                    p.kept.pixels() + p.kept.stride() * static_cast<std::size_t>(sourceRow) +
                        static_cast<std::size_t>(inside.x()) * 4,
                    copied);
        // What remains on the right: a crop at x 80, 50 wide, of a 100-wide frame copies 80 bytes
        // and blackens 120.
        std::memset(row + leftBlack + copied, 0,
                    static_cast<std::size_t>(cut.width()) * 4 - leftBlack - copied);
    }
}

} // namespace platform
