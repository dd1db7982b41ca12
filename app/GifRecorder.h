// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records a rectangle of the screen into an animated GIF while it happens: a steady
// timer grabs frames on the GUI thread and hands them through a short queue of reused
// buffers to a worker thread, which encodes each one as it comes. The file appears
// under its name only once stop() has written its end; a failure or an abandoned
// recording leaves nothing.
//
// Use: make one GifRecorder over the program's ScreenGrabber; start(path, settings);
// show elapsed() on tick(); stop() (or a limit or an error) ends it with stopped().
// The caller picks the file name (pattern and free name, as for captures) and turns an
// error into the usual message.

#include "gif/ColourReduction.h"
#include "graphics/Bitmap.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gif {
class AnimatedGifEncoder;
}
namespace platform {
class ScreenGrabber;
class ScreenStream;
class ScreenStreams;
} // namespace platform

class GifRecorder final : public QObject {
    Q_OBJECT
public:
    enum class StopReason {
        Requested, // stop() was called
        TimeLimit, // Settings::timeLimitMs reached
        SizeLimit, // Settings::sizeLimitBytes reached
        Failed,    // a grab or the file failed: no file, see the error text
        // The frames stopped coming as they were (the screen changed size, the desktop's
        // stream ended): the file holds what came before; the error text says why.
        Interrupted,
    };
    Q_ENUM(StopReason)

    static constexpr int kMinFramesPerSecond = 5;
    static constexpr int kMaxFramesPerSecond = 30;
    static constexpr int kDefaultFramesPerSecond = 10;

    struct Settings {
        // Screen coordinates, as a capture takes them. The file's size is the first
        // frame's: the grabber's device pixels, which an output scale makes larger.
        QRect area;
        int framesPerSecond = kDefaultFramesPerSecond; // kept within 5 .. 30
        gif::ColourReductionMode mode = gif::ColourReductionMode::reduceQuantizeWindows;
        gif::DitherKind dither = gif::DitherKind::ditherNearest;
        std::int64_t timeLimitMs = 5 * 60 * 1000;
        std::uint64_t sizeLimitBytes = 200ull * 1000 * 1000;
        int queuedFrames = 4; // frame buffers between the grabs and the encoder
        // Monotonic milliseconds; empty: the system's steady clock. Tests pass their own.
        std::function<std::int64_t()> clock;
        // False: no timer; the caller calls grabFrame() (tests).
        bool timed = true;
    };

    // Frames come from the desktop's stream of the area where streams gives one, else
    // from a grab each.
    explicit GifRecorder(platform::ScreenGrabber& grabber, platform::ScreenStreams* streams = nullptr,
                         QObject* parent = nullptr);
    // An unfinished recording is abandoned: its file is removed, stopped() is not sent.
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Grabs the first frame, which sizes the file, and opens the file. False (nothing left, errorText() says
    // why, no signal) when the area is empty, the file cannot be made or the grab fails;
    // true and started() otherwise. Does nothing and answers false while recording.
    bool start(const QString& path, const Settings& settings);
    // Ends the recording: the frames queued are encoded, the file is completed and put
    // in place, then stopped(path, Requested, {}) — or stopped({}, Failed, error).
    // Returns once the file is complete. Nothing while not recording.
    void stop();

    bool isRecording() const noexcept { return recording_; }
    // A grab is under way. A grab may run the event loop (the Wayland portal's does), so
    // a stop can arrive in the middle of it; a start then is refused.
    bool isGrabbing() const noexcept { return grabbing_; }
    // The current (or last) recording's frames come from the desktop's stream.
    bool isStreaming() const noexcept { return streamed_; }
    std::int64_t elapsedMs() const;
    // Counts of the current (or last) recording.
    int framesGrabbed() const noexcept { return grabbed_; }
    int framesSkipped() const noexcept { return skipped_; } // the queue was full
    std::uint64_t bytesWritten() const noexcept { return bytes_.load(); }
    QString errorText() const { return error_; }
    // The last failure was the desktop refusing the picture: errorText() is its reason,
    // written for the user.
    bool refusedByDesktop() const noexcept { return refused_; }
    QString path() const { return path_; }

public slots:
    // One grab now (the timer's work); a skipped grab when every buffer is queued. With a
    // stream, only a new frame is grabbed (a still screen adds none), and frames are also
    // taken as they arrive, between the ticks.
    void grabFrame();

signals:
    void started();
    // About once a second while recording.
    void tick(qint64 elapsedMs);
    // Path of the complete file, empty on failure; an error text on failure and on an
    // interruption (written for the user then).
    void stopped(const QString& path, GifRecorder::StopReason reason, const QString& error);

private:
    struct Slot {
        graphics::Bitmap bitmap;
        std::int64_t at = 0;
    };

    std::int64_t now() const;
    void scheduleNext();
    void work();
    void end(StopReason reason);
    void workerFailed();
    // A grab at a timer tick, or the stream's frames as they arrive; the timer's alone
    // schedules the next tick.
    void take(bool fromTimer);
    // The stream's waiting frames into free slots; false when the recording ended.
    bool takeStreamed();
    // One grab into a free slot, or a skipped one.
    void grabOne(std::int64_t at);
    // False, and the recording ended keeping what came before, for a frame of another size.
    bool fitsTheRecording(const graphics::Bitmap& frame);
    int freeSlot(); // -1 when every slot is queued
    void giveBack(int slot);
    void queue(int slot); // to the encoder
    void frameArrived();
    // The grab, with grabbing_ set while it runs.
    void grabInto(graphics::Bitmap& target);

    platform::ScreenGrabber& grabber_;
    platform::ScreenStreams* streams_;
    std::unique_ptr<platform::ScreenStream> stream_; // of the current recording, if any
    std::int64_t lastTakenMs_ = 0;
    Settings settings_;
    QString path_;
    QString error_;
    bool refused_ = false;
    QSize frameSize_; // of every frame, from the first one
    QTimer timer_;
    bool recording_ = false;
    bool grabbing_ = false;
    bool streamed_ = false;
    std::int64_t startMs_ = 0;
    std::int64_t frameIndex_ = 0; // timer ticks since the start
    std::int64_t lastTickSecond_ = 0;
    int grabbed_ = 0;
    int skipped_ = 0;
    std::atomic<std::uint64_t> bytes_{0};

    // Shared with the worker under mutex_.
    std::unique_ptr<gif::AnimatedGifEncoder> encoder_;
    std::vector<Slot> slots_;
    std::vector<int> free_;   // slots ready for a grab
    std::vector<int> queued_; // ring of grabbed slots, oldest at head_
    std::size_t head_ = 0, count_ = 0;
    bool finishing_ = false;
    bool abandon_ = false;
    std::int64_t endMs_ = 0;
    std::string workerError_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
};
