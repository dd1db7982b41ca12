// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GifRecorder.h"

#include "gif/AnimatedGifEncoder.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScreenStream.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

QString textOf(const std::exception& e)
{
    // The desktop's reasons are written for the user, in UTF-8.
    if (dynamic_cast<const platform::CaptureRefused*>(&e) || dynamic_cast<const platform::StreamEnded*>(&e))
        return QString::fromUtf8(e.what());
    return QString::fromLocal8Bit(e.what());
}

} // namespace

GifRecorder::GifRecorder(platform::ScreenGrabber& grabber, platform::ScreenStreams* streams, QObject* parent)
    : QObject(parent), grabber_(grabber), streams_(streams)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &GifRecorder::grabFrame);
}

GifRecorder::~GifRecorder()
{
    timer_.stop();
    stream_.reset(); // no frame arrives for an object going away
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            abandon_ = true;
            finishing_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    encoder_.reset(); // an unfinished file goes with it
}

std::int64_t GifRecorder::now() const
{
    if (settings_.clock)
        return settings_.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t GifRecorder::elapsedMs() const
{
    return recording_ ? now() - startMs_ : endMs_ - startMs_;
}

bool GifRecorder::start(const QString& path, const Settings& settings)
{
    if (recording_ || grabbing_ || worker_.joinable())
        return false;
    settings_ = settings;
    settings_.framesPerSecond =
        std::clamp(settings.framesPerSecond, kMinFramesPerSecond, kMaxFramesPerSecond);
    settings_.queuedFrames = std::max(1, settings.queuedFrames);
    error_.clear();
    refused_ = false;
    path_.clear();
    workerError_.clear();
    grabbed_ = 0;
    skipped_ = 0;
    bytes_ = 0;
    finishing_ = false;
    abandon_ = false;
    const QRect area = settings_.area;
    if (area.isEmpty()) {
        error_ = QStringLiteral("Empty recording area");
        return false;
    }

    const auto n = std::size_t(settings_.queuedFrames);
    stream_.reset();
    if (streams_) {
        try {
            stream_ = streams_->open(area);
        } catch (const std::exception& e) {
            stream_.reset(); // a grab per frame still records
            qWarning("fotomarco: %s", e.what());
        }
    }
    streamed_ = stream_ != nullptr;
    try {
        // The first frame sizes the recording: grabbers give device pixels, which differ
        // from the area's size at an output scale other than 1.
        slots_.resize(n);
        Slot& first = slots_[0];
        first.at = now();
        // A stream's first frame is the one it waited for, at the moment it was shown.
        if (!stream_ || !stream_->takeFrame(first.bitmap, first.at))
            grabInto(first.bitmap);
        first.at = std::min(first.at, now());
        frameSize_ = QSize(first.bitmap.width(), first.bitmap.height());
        if (frameSize_.isEmpty())
            throw platform::CaptureRefused(
                QT_TRANSLATE_NOOP("platform", "El escritorio dio una imagen vacía de la pantalla."));
        gif::AnimatedGifSettings gifSettings;
        gifSettings.width = frameSize_.width();
        gifSettings.height = frameSize_.height();
        gifSettings.mode = settings_.mode;
        gifSettings.dither = settings_.dither;
        encoder_ =
            std::make_unique<gif::AnimatedGifEncoder>(QFile::encodeName(path).toStdString(), gifSettings);
        // All frame memory is taken now, none while recording.
        for (std::size_t i = 1; i < n; ++i)
            slots_[i].bitmap.reset(frameSize_.width(), frameSize_.height(), graphics::PixelFormat::Device,
                                   first.bitmap.deviceDepth(), false);
        free_.clear();
        free_.reserve(n);
        for (std::size_t i = n; i-- > 1;)
            free_.push_back(int(i));
        queued_.assign(n, -1);
        head_ = 0;
        count_ = 0;
        encoder_->addFrame(first.bitmap, first.at);
        free_.push_back(0);
    } catch (const std::exception& e) {
        encoder_.reset();
        stream_.reset();
        error_ = textOf(e);
        refused_ = dynamic_cast<const platform::CaptureRefused*>(&e) != nullptr;
        return false;
    }
    bytes_ = encoder_->bytesWritten();
    grabbed_ = 1;
    startMs_ = slots_[0].at;
    endMs_ = startMs_;
    frameIndex_ = 0;
    lastTickSecond_ = 0;
    path_ = path;
    recording_ = true;
    lastTakenMs_ = startMs_;
    worker_ = std::thread(&GifRecorder::work, this);
    if (stream_) {
        // Each frame is taken as it arrives, on this thread.
        const auto arrived = [this] {
            QMetaObject::invokeMethod(
                this, [this] { frameArrived(); }, Qt::QueuedConnection);
        };
        stream_->onFrame(arrived);
        // A frame that came while the first one was kept and encoded had nobody to tell.
        arrived();
    }
    if (settings_.timed)
        scheduleNext();
    emit started();
    return true;
}

void GifRecorder::scheduleNext()
{
    // Due times count from the start, so a late grab does not shift the later ones;
    // ticks already missed are not made up for.
    const std::int64_t at = now();
    const std::int64_t fps = settings_.framesPerSecond;
    ++frameIndex_;
    std::int64_t due = startMs_ + frameIndex_ * 1000 / fps;
    if (due <= at) {
        frameIndex_ = (at - startMs_) * fps / 1000 + 1;
        due = startMs_ + frameIndex_ * 1000 / fps;
    }
    timer_.start(int(due - at));
}

void GifRecorder::grabFrame()
{
    take(true);
}

void GifRecorder::frameArrived()
{
    if (recording_)
        take(false);
}

void GifRecorder::take(bool fromTimer)
{
    if (!recording_)
        return;
    const std::int64_t at = now();
    if (at - startMs_ >= settings_.timeLimitMs) {
        end(StopReason::TimeLimit); // ends at the limit: no frame that would last no time
        return;
    }
    if (stream_) {
        if (!takeStreamed())
            return; // ended
    } else {
        grabOne(at);
        if (!recording_)
            return;
    }
    const std::int64_t elapsed = at - startMs_;
    if (elapsed / 1000 != lastTickSecond_) {
        lastTickSecond_ = elapsed / 1000;
        emit tick(elapsed);
    }
    if (bytes_.load() >= settings_.sizeLimitBytes) {
        end(StopReason::SizeLimit);
        return;
    }
    if (fromTimer && settings_.timed && recording_)
        scheduleNext();
}

int GifRecorder::freeSlot()
{
    std::lock_guard lock(mutex_);
    if (free_.empty())
        return -1;
    const int slot = free_.back();
    free_.pop_back();
    return slot;
}

void GifRecorder::giveBack(int slot)
{
    std::lock_guard lock(mutex_);
    free_.push_back(slot);
}

void GifRecorder::queue(int slot)
{
    {
        std::lock_guard lock(mutex_);
        queued_[(head_ + count_) % queued_.size()] = slot;
        ++count_;
    }
    wake_.notify_one();
    ++grabbed_;
}

bool GifRecorder::fitsTheRecording(const graphics::Bitmap& frame)
{
    if (frame.width() == frameSize_.width() && frame.height() == frameSize_.height())
        return true;
    // The output's scale or size changed: what came before is kept.
    error_ = tr("La pantalla cambió de tamaño durante la grabación; el GIF guarda lo "
                "grabado hasta ese momento.");
    end(StopReason::Interrupted);
    return false;
}

bool GifRecorder::takeStreamed()
{
    // Every frame the stream kept, at the moment the desktop showed it; those that find no
    // free slot wait in the stream's queue for the encoder.
    for (;;) {
        const int slot = freeSlot();
        if (slot < 0)
            return true;
        Slot& s = slots_[std::size_t(slot)];
        std::int64_t shown = 0;
        bool taken = false;
        try {
            taken = stream_->takeFrame(s.bitmap, shown);
        } catch (const std::exception& e) {
            giveBack(slot);
            error_ = textOf(e); // the stream ended: what came before is kept
            end(StopReason::Interrupted);
            return false;
        }
        if (!taken) {
            giveBack(slot); // a still screen adds no frame
            return true;
        }
        if (!fitsTheRecording(s.bitmap)) {
            giveBack(slot);
            return false;
        }
        // In order, and apart by a GIF time unit at least.
        s.at = std::max(std::min(shown, now()), lastTakenMs_ + platform::kMinFrameSpacingMs);
        lastTakenMs_ = s.at;
        queue(slot);
    }
}

void GifRecorder::grabOne(std::int64_t at)
{
    const int slot = freeSlot();
    if (slot < 0) {
        ++skipped_; // the encoder is behind: this moment is left out, never waited for
        return;
    }
    Slot& s = slots_[std::size_t(slot)];
    try {
        grabInto(s.bitmap);
    } catch (const std::exception& e) {
        giveBack(slot);
        if (recording_) {
            error_ = textOf(e);
            refused_ = dynamic_cast<const platform::CaptureRefused*>(&e) != nullptr;
            end(StopReason::Failed);
        }
        return;
    }
    if (!recording_) {
        giveBack(slot); // stopped while the grab waited: the file is already complete
        return;
    }
    if (!fitsTheRecording(s.bitmap)) {
        giveBack(slot);
        return;
    }
    s.at = at;
    lastTakenMs_ = at;
    queue(slot);
}

void GifRecorder::grabInto(graphics::Bitmap& target)
{
    struct Flag {
        bool& on;
        explicit Flag(bool& f) : on(f) { on = true; }
        ~Flag() { on = false; }
    } flag(grabbing_);
    (stream_ ? *stream_ : grabber_).grab(settings_.area, target);
}

void GifRecorder::stop()
{
    // Frames the desktop showed before the stop and that still wait are the recording's.
    if (recording_ && stream_ && !takeStreamed())
        return; // the stream had ended: stopped() told so
    end(StopReason::Requested);
}

void GifRecorder::workerFailed()
{
    if (recording_)
        end(StopReason::Failed);
}

void GifRecorder::end(StopReason reason)
{
    timer_.stop();
    if (!recording_)
        return;
    recording_ = false;
    {
        std::lock_guard lock(mutex_);
        endMs_ = std::min(now(), startMs_ + settings_.timeLimitMs);
        finishing_ = true;
        abandon_ = reason == StopReason::Failed;
    }
    wake_.notify_one();
    worker_.join();
    stream_.reset();
    encoder_.reset(); // a file not finished is removed here
    if (!workerError_.empty()) {
        error_ = QString::fromLocal8Bit(workerError_.c_str());
        refused_ = false;
        reason = StopReason::Failed;
    }
    if (reason == StopReason::Failed) {
        const QString error = error_;
        emit stopped(QString(), reason, error);
    } else {
        emit stopped(path_, reason, reason == StopReason::Interrupted ? error_ : QString());
    }
}

void GifRecorder::work()
{
    const std::size_t ring = queued_.size();
    for (;;) {
        int slot = -1;
        std::int64_t endMs = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return count_ > 0 || finishing_; });
            if (abandon_)
                return;
            if (count_ > 0) {
                slot = queued_[head_];
                head_ = (head_ + 1) % ring;
                --count_;
            } else {
                endMs = endMs_;
            }
        }
        if (slot < 0) {
            if (workerError_.empty()) {
                try {
                    encoder_->finish(endMs);
                    bytes_ = encoder_->bytesWritten();
                } catch (const std::exception& e) {
                    std::lock_guard lock(mutex_);
                    workerError_ = e.what();
                }
            }
            return;
        }
        if (workerError_.empty()) {
            const Slot& s = slots_[std::size_t(slot)];
            try {
                encoder_->addFrame(s.bitmap, s.at);
                bytes_ = encoder_->bytesWritten();
            } catch (const std::exception& e) {
                {
                    std::lock_guard lock(mutex_);
                    workerError_ = e.what();
                }
                // The GUI thread stops the recording; frames still queued are dropped.
                QMetaObject::invokeMethod(
                    this, [this] { workerFailed(); }, Qt::QueuedConnection);
            }
        }
        std::lock_guard lock(mutex_);
        free_.push_back(slot);
    }
}
