// SPDX-License-Identifier: GPL-3.0-or-later
#include "GifDecoders.h"

#include "app/GifRecorder.h"
#include "platform/PlatformError.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScreenStream.h"
#include "tests/support/EventPump.h"
#include "tests/support/ScriptedAnimation.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Records a scripted screen with GifRecorder, decodes the GIF it writes, and compares the frames,
// delays, stop reason and error text with what the script showed. One fake answers single grabs
// and the other hands out stream frames. Both draw from the screen's frameShown, so a test picks
// the next picture by setting it. The usual path is to set the picture, start (which takes the
// first frame), move the clock and call grabFrame in turn, then stop and decode. The fixture
// collects the recorder's signals, and its clock stands still unless a test moves it. The last
// test runs on real time instead.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A screen that shows the scripted animation (the frame `frameShown` says), or noise
// that differs at every grab; it can fail at a chosen grab.
class AnimationScreen final : public platform::ScreenGrabber {
public:
    int frameShown = 0;
    bool noise = false;
    // Compared with grabs after it is counted up, so the first grab is number 1 and -1 never
    // matches. Once passed it does not strike again, because grabs only grows.
    int failAtGrab = -1;
    // Counts failed grabs too, so grabs + 1 names the next one whatever came before.
    int grabs = 0;
    // Device pixels per screen coordinate, as an output scale gives them; from grab
    // number scaleFromGrab on, scaleLater.
    double scale = 1;
    double scaleLater = 1;
    int scaleFromGrab = -1;
    // Holds only the areas of grabs that got past the failure check.
    std::vector<QRect> rects;

    // Runs inside the next grab, as the event loop does inside the portal's grab.
    std::function<void()> duringGrab;

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override { return {0, 0, 1024, 768}; }
    int displayDepth() const override { return 32; }
    void grab(const QRect& rect, graphics::Bitmap& target) override
    {
        // The hook is emptied before it runs, so it runs once and a grab made from inside it would
        // not enter it again. It also runs before the count goes up, so a grab number set
        // beforehand still means this grab.
        if (auto during = std::exchange(duringGrab, nullptr))
            during();
        if (++grabs == failAtGrab)
            throw platform::ServiceUnavailable("no screen");
        rects.push_back(rect);
        // With scaleFromGrab at 4, grabs 1 to 3 use scale and grab 4 onwards uses scaleLater. The
        // default of -1 keeps scale throughout.
        const double s = scaleFromGrab > 0 && grabs >= scaleFromGrab ? scaleLater : scale;
        // At scale 1.5 an area of 160x120 becomes 240x180. At scale 0 it becomes 0x0, the empty
        // picture that one test needs.
        const int width = int(std::lround(rect.width() * s));
        const int height = int(std::lround(rect.height() * s));
        target.reset(width, height, graphics::PixelFormat::Device, 32, false);
        if (noise) {
            for (int y = 0; y < height; ++y) {
                // Rows are fetched one by one because the stride may be larger than the 4 * width
                // bytes filled here.
                std::uint8_t* p = target.scanLine(y);
                for (int x = 0; x < 4 * width; ++x)
                    p[x] = std::uint8_t(random_());
            }
            return;
        }
        scripted_animation::render(frameShown, width, height, target.bits(), target.stride(), 4);
    }

private:
    // The fixed seed gives the same noise in every run, while the state carried from grab to grab
    // makes the pictures differ.
    std::mt19937 random_{3};
};

// A desktop that streams the area: it sends the screen's frame each time the picture
// changes, shown at the clock's time, or the frames a test queues with their own times. It
// can refuse to open, or end at a chosen frame.
class AnimationStreams final : public platform::ScreenStreams {
public:
    AnimationStreams(AnimationScreen& shown, std::function<std::int64_t()> now)
        : screen(shown), clock(std::move(now))
    {
    }
    // Held by reference: the screen must outlive this object, and a change of frameShown is seen
    // at the next takeFrame.
    AnimationScreen& screen;
    std::function<std::int64_t()> clock;
    bool refuse = false;
    // Matched against grabs, which belongs to this object and not to one stream, so the count runs
    // on if a second stream is opened.
    int endAtGrab = -1;
    int opened = 0, closed = 0, grabs = 0;
    std::vector<QRect> areas;
    // Frames sent while nobody took them: {animation frame, shown at}.
    std::deque<std::pair<int, std::int64_t>> waiting;

    std::unique_ptr<platform::ScreenStream> open(const QRect& area) override
    {
        // Thrown before anything is counted, so a refused stream leaves opened at 0 and areas
        // empty.
        if (refuse)
            throw platform::ServiceUnavailable("no stream");
        ++opened;
        areas.push_back(area);
        return std::make_unique<Stream>(*this, area.size());
    }

private:
    class Stream final : public platform::ScreenStream {
    public:
        Stream(AnimationStreams& owner, QSize size) : owner_(owner), size_(size) {}
        // Lets a test see that the recorder has let go of the stream, by comparing closed with
        // opened.
        ~Stream() override { ++owner_.closed; }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        bool isAvailable() const override { return true; }
        QRect primaryScreenRect() const override { return {0, 0, 1024, 768}; }
        int displayDepth() const override { return 32; }
        // The callback is dropped, so this fake never announces a frame. The recorder gets one
        // only when it asks through takeFrame.
        void onFrame(std::function<void()>) override {}
        void grab(const QRect&, graphics::Bitmap&) override
        {
            ADD_FAILURE() << "a stream's frames are taken";
        }
        // Queued frames go first, in order and with their own times. After them the screen's
        // current picture is sent if it differs from the last one sent. False means there is
        // nothing new.
        bool takeFrame(graphics::Bitmap& target, std::int64_t& shownAtMs) override
        {
            int frame = 0;
            if (!owner_.waiting.empty()) {
                std::tie(frame, shownAtMs) = owner_.waiting.front();
                owner_.waiting.pop_front();
            } else if (owner_.screen.frameShown != sent_) {
                frame = owner_.screen.frameShown;
                shownAtMs = owner_.clock();
            } else {
                return false; // a still screen
            }
            // Counts only calls that have a frame to give. The throw comes before sent_ is updated
            // and before target is touched, so the frame at which the stream ends is never drawn.
            if (++owner_.grabs == owner_.endAtGrab)
                throw platform::StreamEnded("El escritorio dejó de enviar la imagen");
            // Set for queued frames as well: when the queue ends with the picture now on the
            // screen, the next call finds nothing new instead of sending it twice.
            sent_ = frame;
            target.reset(size_.width(), size_.height(), graphics::PixelFormat::Device, 32, false);
            scripted_animation::render(frame, size_.width(), size_.height(), target.bits(), target.stride(),
                                       4);
            return true;
        }

    private:
        // The destructor writes to the owner, so a stream must go before it. The tests see to that
        // by declaring the streams ahead of the recorder that uses them.
        AnimationStreams& owner_;
        QSize size_;
        // No scripted frame used here is -1, so the first call on a new stream gives a picture
        // even if the screen has not changed.
        int sent_ = -1;
    };
};

// What stopped() said, each time.
struct Stop {
    // Empty when the recording failed and no file was kept.
    QString path;
    GifRecorder::StopReason reason;
    QString error;
};

// Holds one recorder and what it signalled. The screen is declared before the recorder, which is
// built on it and destroyed before it. A test that records several times must clear stops itself.
struct GifRecorderTest : ::testing::Test {
    AnimationScreen screen;
    // In milliseconds. It begins away from zero, so times in the file come out right only if they
    // are counted from the start of the recording.
    std::int64_t clock = 50'000;
    std::string dir;
    GifRecorder recorder{screen};
    std::vector<Stop> stops;
    int starts = 0;
    int ticks = 0;

    void SetUp() override
    {
        dir = gif_test::tempPath("gif_recorder");
        // Leftovers of an earlier run would break the tests that expect the folder to be empty
        // after a failure.
        fs::remove_all(dir);
        fs::create_directories(dir);
        QObject::connect(&recorder, &GifRecorder::stopped,
                         [this](const QString& path, GifRecorder::StopReason reason, const QString& error) {
                             stops.push_back({path, reason, error});
                         });
        QObject::connect(&recorder, &GifRecorder::started, [this] { ++starts; });
        QObject::connect(&recorder, &GifRecorder::tick, [this] { ++ticks; });
    }
    void TearDown() override { fs::remove_all(dir); }

    // Settings for a recording driven by hand: frames come from the test's grabFrame calls, and
    // time passes only when the test adds to clock.
    GifRecorder::Settings manual()
    {
        GifRecorder::Settings s;
        s.area = QRect(30, 40, kWidth, kHeight);
        s.mode = gif::ColourReductionMode::reduceHighQuality;
        // Captures the fixture and not the value, so the recorder sees each later change of clock.
        s.clock = [this] { return clock; };
        s.timed = false;
        s.queuedFrames = 16; // more than the grabs of a test: none is skipped
        return s;
    }
    QString file(const char* name) const { return QString::fromStdString(dir + "/" + name); }
};

// Uses the same scripted drawing as the fakes, in three bytes per pixel, so a decoded frame can be
// compared byte for byte.
std::vector<std::uint8_t> rgbOf(int frame, int width = kWidth, int height = kHeight)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    scripted_animation::renderRgb(frame, width, height, rgb.data());
    return rgb;
}

// GIF delays are hundredths of a second: a recording of 1000 ms adds up to 100.
int totalDelay(const gif_test::ComposedAnimation& a)
{
    return std::accumulate(a.delays.begin(), a.delays.end(), 0);
}

// Equal pictures in a row become one frame with a longer delay. Picture 2 is seen at 100 and 200
// ms and replaced at 300, so it lasts 20 hundredths; picture 4 is seen three times and lasts 30.
// The last one lasts until the stop.
TEST_F(GifRecorderTest, FramesGrabbedAtTheirTimesBecomeTheFileOnStop)
{
    screen.frameShown = 1;
    ASSERT_TRUE(recorder.start(file("a.gif"), manual())) << recorder.errorText().toStdString();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(recorder.isRecording());
    // Grabs every 100 ms; the picture changes at some of them only.
    const int shown[] = {2, 2, 3, 4, 4, 4, 5, 6, 7};
    for (int frame : shown) {
        clock += 100;
        screen.frameShown = frame;
        recorder.grabFrame();
    }
    clock += 100;
    EXPECT_FALSE(fs::exists(dir + "/a.gif")) << "not before the end";
    recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(int(stops.size()), 1);
    EXPECT_EQ(stops[0].path, file("a.gif"));
    EXPECT_EQ(stops[0].reason, GifRecorder::StopReason::Requested);
    // Nine grabs from the loop and the one made by start. Repeated pictures count as grabbed
    // although they add no frame to the file.
    EXPECT_EQ(recorder.framesGrabbed(), 10);
    EXPECT_EQ(recorder.framesSkipped(), 0);
    EXPECT_EQ(recorder.elapsedMs(), 1000);
    for (const QRect& r : screen.rects)
        EXPECT_EQ(r, QRect(30, 40, kWidth, kHeight));

    const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/a.gif"));
    const int expectedFrames[] = {1, 2, 3, 4, 5, 6, 7};
    const int expectedDelays[] = {10, 20, 10, 30, 10, 10, 10};
    ASSERT_EQ(decoded.frames.size(), std::size(expectedFrames));
    for (std::size_t i = 0; i < std::size(expectedFrames); ++i) {
        EXPECT_TRUE(decoded.frames[i] == rgbOf(expectedFrames[i])) << "frame " << i;
        EXPECT_EQ(decoded.delays[i], expectedDelays[i]) << "frame " << i;
    }
    // In a GIF a loop count of 0 means that it repeats without end.
    EXPECT_EQ(decoded.loopCount, 0);
    EXPECT_EQ(recorder.bytesWritten(), fs::file_size(dir + "/a.gif"));
}

TEST_F(GifRecorderTest, TheFileTakesTheDevicePixelsOfTheFramesAtAnyOutputScale)
{
    struct Case {
        const char* name;
        double scale;
        int width, height;
    };
    const Case cases[] = {
        {"s1.gif", 1, kWidth, kHeight}, {"s2.gif", 2, 2 * kWidth, 2 * kHeight}, {"s15.gif", 1.5, 240, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's recorder serves all the cases, and each of them expects exactly one stop.
        stops.clear();
        screen.scale = c.scale;
        screen.frameShown = 1;
        ASSERT_TRUE(recorder.start(file(c.name), manual())) << recorder.errorText().toStdString();
        for (int frame = 2; frame <= 4; ++frame) {
            clock += 100;
            screen.frameShown = frame;
            recorder.grabFrame();
        }
        clock += 100;
        recorder.stop();
        ASSERT_EQ(int(stops.size()), 1);
        EXPECT_EQ(stops[0].reason, GifRecorder::StopReason::Requested);
        const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/" + c.name));
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        ASSERT_EQ(decoded.frames.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(decoded.frames[std::size_t(i)] == rgbOf(i + 1, c.width, c.height)) << "frame " << i;
    }
}

// Grabs 1 to 3 are 160x120 and the fourth is 320x240, which cannot join the same file. The file
// keeps three frames and closes at the moment of the fourth, 300 ms after the start, hence a total
// of 30.
TEST_F(GifRecorderTest, AFrameOfAnotherSizeEndsTheRecordingKeepingWhatCameBefore)
{
    screen.frameShown = 1;
    screen.scaleLater = 2;
    screen.scaleFromGrab = 4; // the output's scale changes at the fourth grab
    ASSERT_TRUE(recorder.start(file("a.gif"), manual()));
    for (int frame = 2; frame <= 5 && recorder.isRecording(); ++frame) {
        clock += 100;
        screen.frameShown = frame;
        recorder.grabFrame();
    }
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(int(stops.size()), 1);
    EXPECT_EQ(stops[0].reason, GifRecorder::StopReason::Interrupted);
    EXPECT_EQ(stops[0].path, file("a.gif"));
    EXPECT_NE(stops[0].error.indexOf(QStringLiteral("cambió de tamaño")), -1) << stops[0].error.toStdString();
    const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/a.gif"));
    ASSERT_EQ(decoded.frames.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(decoded.frames[std::size_t(i)] == rgbOf(i + 1)) << "frame " << i;
    EXPECT_EQ(totalDelay(decoded), 30) << "up to the frame that did not fit";
}

// The same script runs over a stream, over single grabs when the stream is refused, and over a
// stream that breaks off. In the last case start takes picture 1, the loop takes 2 and 3, and the
// fourth throws at 300 ms: three frames and a total of 30.
TEST_F(GifRecorderTest, FramesComeFromTheDesktopsStreamWhereItGivesOne)
{
    struct Case {
        const char* name;
        bool refuse;   // the desktop has no stream for it: a grab per frame
        int endAtGrab; // the stream ends there: the file keeps what came before
        int frames;
        GifRecorder::StopReason reason;
    };
    const Case cases[] = {{"stream.gif", false, -1, 5, GifRecorder::StopReason::Requested},
                          {"grabs.gif", true, -1, 5, GifRecorder::StopReason::Requested},
                          {"ended.gif", false, 4, 3, GifRecorder::StopReason::Interrupted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationScreen shown;
        AnimationStreams streams(shown, [this] { return clock; });
        streams.refuse = c.refuse;
        streams.endAtGrab = c.endAtGrab;
        GifRecorder streamed(shown, &streams);
        std::vector<Stop> ends;
        QObject::connect(&streamed, &GifRecorder::stopped,
                         [&ends](const QString& path, GifRecorder::StopReason reason, const QString& error) {
                             ends.push_back({path, reason, error});
                         });
        shown.frameShown = 1;
        ASSERT_TRUE(streamed.start(file(c.name), manual())) << streamed.errorText().toStdString();
        EXPECT_EQ(streamed.isStreaming(), !c.refuse);
        for (int frame = 2; frame <= 5 && streamed.isRecording(); ++frame) {
            clock += 100;
            shown.frameShown = frame;
            streamed.grabFrame();
        }
        clock += 100;
        // In the case that broke off the recording is already over; the single entry in ends shows
        // that this call does not report a second stop.
        streamed.stop();
        ASSERT_EQ(int(ends.size()), 1);
        EXPECT_EQ(ends[0].reason, c.reason);
        EXPECT_EQ(ends[0].path, file(c.name)) << "the file is kept";
        if (c.reason == GifRecorder::StopReason::Interrupted) {
            EXPECT_EQ(ends[0].error, QStringLiteral("El escritorio dejó de enviar la imagen"));
        }
        // With the stream refused there is one grab from start and four from the loop.
        EXPECT_EQ(shown.grabs, c.refuse ? 5 : 0) << "no grab beside the stream";
        EXPECT_EQ(streams.opened, c.refuse ? 0 : 1);
        EXPECT_EQ(streams.closed, streams.opened) << "the stream ends with the recording";
        if (!c.refuse) {
            EXPECT_EQ(streams.areas, std::vector<QRect>{manual().area});
        }
        const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/" + c.name));
        ASSERT_EQ(int(decoded.frames.size()), c.frames);
        for (int i = 0; i < c.frames; ++i)
            EXPECT_TRUE(decoded.frames[std::size_t(i)] == rgbOf(i + 1)) << "frame " << i;
        EXPECT_EQ(totalDelay(decoded), c.frames * 10);
    }
}

// Picture 1 is taken at the start, picture 2 at 300 ms and picture 3 at 600 ms, and the stop comes
// at 700. That gives delays of 30, 30 and 10, with the ticks in between taking nothing.
TEST_F(GifRecorderTest, AStillScreenAddsNoFrameFromAStream)
{
    AnimationStreams streams(screen, [this] { return clock; });
    GifRecorder streamed(screen, &streams);
    screen.frameShown = 1;
    ASSERT_TRUE(streamed.start(file("still.gif"), manual()));
    // Ticks every 100 ms; the desktop sends a frame only when the picture changes.
    for (int frame : {1, 1, 2, 2, 2, 3}) {
        clock += 100;
        screen.frameShown = frame;
        streamed.grabFrame();
    }
    clock += 100;
    streamed.stop();
    EXPECT_EQ(streams.grabs, 3) << "the first frame and the two changes";
    EXPECT_EQ(streamed.framesGrabbed(), 3);
    const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/still.gif"));
    ASSERT_EQ(decoded.frames.size(), 3u);
    const int delays[] = {30, 30, 10};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(decoded.frames[i] == rgbOf(int(i) + 1)) << "frame " << i;
        EXPECT_EQ(decoded.delays[i], delays[i]) << "frame " << i;
    }
}

TEST_F(GifRecorderTest, AStreamFrameThatCameWhileTheRecordingStartedIsTaken)
{
    // The desktop's call for a frame sent while the first one was kept and encoded went
    // nowhere: the recording looks once it listens.
    AnimationStreams streams(screen, [this] { return clock; });
    GifRecorder streamed(screen, &streams);
    screen.frameShown = 1;
    ASSERT_TRUE(streamed.start(file("early.gif"), manual()));
    screen.frameShown = 2;
    clock += 60;
    // Runs what the recorder left for the event loop, as the test makes no grabFrame call of its
    // own. The clock is moved first because the fake stamps a picture with the time at which it is
    // taken.
    QCoreApplication::processEvents();
    clock += 100;
    streamed.stop();
    EXPECT_EQ(streamed.framesGrabbed(), 2);
    const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/early.gif"));
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_TRUE(decoded.frames[1] == rgbOf(2));
}

TEST_F(GifRecorderTest, StreamFramesThatWaitedAreAllTakenAtTheMomentsTheDesktopShowedThem)
{
    // The window's thread was busy while three frames came: each keeps its own moment.
    // One more came just before the stop, which takes it.
    AnimationStreams streams(screen, [this] { return clock; });
    GifRecorder streamed(screen, &streams);
    screen.frameShown = 1;
    ASSERT_TRUE(streamed.start(file("waited.gif"), manual()));
    const std::int64_t start = clock;
    // The delays come from rounding each moment since the start, not each gap: 40, 73, 106, 180
    // and 200 ms become 4, 7, 11, 18 and 20, whose differences are 4, 3, 4, 7 and 2. Rounding the
    // gap of 33 ms by itself would give 3 for the third frame.
    streams.waiting = {{2, start + 40}, {3, start + 73}, {4, start + 106}};
    // Matches the last queued picture, so the fake has nothing more to send once the queue is
    // empty.
    screen.frameShown = 4;
    clock += 150;
    // One call empties the whole queue; the frame count below would fall short if it took a single
    // frame.
    streamed.grabFrame();
    streams.waiting = {{5, start + 180}};
    screen.frameShown = 5;
    clock += 50;
    streamed.stop();
    EXPECT_EQ(streamed.framesGrabbed(), 5);
    const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/waited.gif"));
    ASSERT_EQ(decoded.frames.size(), 5u);
    const int delays[] = {4, 3, 4, 7, 2};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(decoded.frames[i] == rgbOf(int(i) + 1)) << "frame " << i;
        EXPECT_EQ(decoded.delays[i], delays[i]) << "frame " << i;
    }
}

// The time limit of 1000 ms is reached at the tenth grab. The size limit of one byte is already
// passed at the first grab after start. Either way the file covers the time up to that grab: 100
// or 10 hundredths.
TEST_F(GifRecorderTest, LimitsEndTheRecordingWithTheirReasonAndAWholeFile)
{
    struct Case {
        const char* name;
        std::int64_t timeLimit;
        std::uint64_t sizeLimit;
        GifRecorder::StopReason reason;
        int grabsBeforeStop;
    };
    const Case cases[] = {{"time.gif", 1000, 200'000'000, GifRecorder::StopReason::TimeLimit, 10},
                          {"size.gif", 300'000, 1, GifRecorder::StopReason::SizeLimit, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stops.clear();
        GifRecorder::Settings s = manual();
        s.timeLimitMs = c.timeLimit;
        s.sizeLimitBytes = c.sizeLimit;
        ASSERT_TRUE(recorder.start(file(c.name), s));
        const std::int64_t begin = clock;
        for (int i = 1; i <= 50 && recorder.isRecording(); ++i) {
            clock = begin + 100 * i;
            screen.frameShown = i;
            recorder.grabFrame();
            if (!recorder.isRecording()) {
                EXPECT_EQ(i, c.grabsBeforeStop);
            }
        }
        EXPECT_FALSE(recorder.isRecording());
        ASSERT_EQ(int(stops.size()), 1);
        EXPECT_EQ(stops[0].reason, c.reason);
        EXPECT_EQ(stops[0].path, file(c.name));
        const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(dir + "/" + c.name));
        EXPECT_EQ(totalDelay(decoded), c.grabsBeforeStop * 10);
    }
}

TEST_F(GifRecorderTest, AFailedGrabStopsTheRecordingAndLeavesNoFile)
{
    screen.failAtGrab = 4;
    ASSERT_TRUE(recorder.start(file("a.gif"), manual()));
    // Start makes grab 1, so the fourth falls at i = 2. The two later calls find no recording and
    // must not report another stop.
    for (int i = 0; i < 5; ++i) {
        clock += 100;
        screen.frameShown = i;
        recorder.grabFrame();
    }
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(int(stops.size()), 1);
    EXPECT_EQ(stops[0].path, QString());
    EXPECT_EQ(stops[0].reason, GifRecorder::StopReason::Failed);
    EXPECT_EQ(stops[0].error, QStringLiteral("no screen"));
    EXPECT_TRUE(fs::is_empty(dir)) << "neither the file nor a temporary one";
}

// Stops the recorder from inside its own grab, once with a grab that succeeds and once with one
// that throws. The stop must count as requested both times, and the late picture or error must be
// dropped.
TEST_F(GifRecorderTest, AStopDuringAGrabEndsTheRecordingThereAndTheGrabLeavesNoTrace)
{
    for (const bool grabFails : {false, true}) {
        SCOPED_TRACE(grabFails ? "the grab then fails" : "the grab then succeeds");
        stops.clear();
        const QString path = file(grabFails ? "b.gif" : "a.gif");
        ASSERT_TRUE(recorder.start(path, manual()));
        clock += 100;
        screen.frameShown = 1;
        recorder.grabFrame();
        const int ticksBefore = ticks;
        // Begins as true so that the check below also proves that the hook ran.
        bool nestedStart = true;
        screen.duringGrab = [&] {
            recorder.stop();
            nestedStart = recorder.start(file("c.gif"), manual());
        };
        if (grabFails)
            screen.failAtGrab = screen.grabs + 1;
        clock += 1000; // a new second: a tick would be due
        screen.frameShown = 2;
        recorder.grabFrame();

        EXPECT_FALSE(nestedStart) << "no start while the grab runs";
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(recorder.isGrabbing());
        EXPECT_EQ(ticks, ticksBefore) << "no tick after the stop";
        ASSERT_EQ(int(stops.size()), 1);
        EXPECT_EQ(stops[0].reason, GifRecorder::StopReason::Requested);
        EXPECT_EQ(stops[0].path, path);
        EXPECT_FALSE(fs::exists(dir + "/c.gif"));
        const auto decoded = gif_test::composeWithGiflib(gif_test::readFile(path.toStdString()));
        // The two frames are the one from start and the one grabbed at 100 ms.
        ASSERT_EQ(decoded.frames.size(), 2u) << "the grab that ended after the stop is not in the file";
        EXPECT_TRUE(decoded.frames[1] == rgbOf(1));
    }
    // The recorder is whole for the next recording.
    ASSERT_TRUE(recorder.start(file("d.gif"), manual()));
    // The clock has not moved since the start: a recording of no length still leaves its file.
    recorder.stop();
    EXPECT_TRUE(fs::exists(dir + "/d.gif"));
}

TEST_F(GifRecorderTest, AFullDiskStopsTheRecordingWithItsErrorAndLeavesNoFile)
{
    // /dev/full takes the data in place and fails every write, as a full disk does.
    screen.noise = true;
    // The start succeeds because the device opens normally; the error shows only when the
    // encoder's data is written.
    ASSERT_TRUE(recorder.start(QStringLiteral("/dev/full"), manual()));
    // The worker's failure arrives as a queued call; a loaded machine may take a while.
    QElapsedTimer waited;
    waited.start();
    while (recorder.isRecording() && waited.elapsed() < 20000) {
        clock += 100;
        recorder.grabFrame();
        // Without running the event loop the queued failure would never be delivered, and the loop
        // would go on until its time limit.
        testkit::pumpFor(20);
    }
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(int(stops.size()), 1);
    EXPECT_EQ(stops[0].reason, GifRecorder::StopReason::Failed);
    EXPECT_NE(stops[0].error.indexOf(QStringLiteral("No space left")), -1) << stops[0].error.toStdString();
}

TEST_F(GifRecorderTest, AStartThatCannotBeginLeavesNothingAndSaysWhy)
{
    // The folder named here does not exist, so the file cannot be created.
    EXPECT_FALSE(recorder.start(file("missing/a.gif"), manual()));
    EXPECT_FALSE(recorder.errorText().isEmpty());
    GifRecorder::Settings empty = manual();
    // A default QRect has no width or height.
    empty.area = QRect();
    EXPECT_FALSE(recorder.start(file("a.gif"), empty));
    screen.failAtGrab = screen.grabs + 1;
    EXPECT_FALSE(recorder.start(file("a.gif"), manual()));
    EXPECT_EQ(recorder.errorText(), QStringLiteral("no screen"));
    EXPECT_FALSE(recorder.refusedByDesktop());
    // A desktop that gives an empty picture is told as the desktop's fault, not the folder's.
    screen.scale = 0;
    EXPECT_FALSE(recorder.start(file("a.gif"), manual()));
    EXPECT_TRUE(recorder.refusedByDesktop());
    EXPECT_EQ(recorder.errorText(), QStringLiteral("El escritorio dio una imagen vacía de la pantalla."));
    screen.scale = 1;
    // The started signal belongs only to recordings that really began.
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(fs::is_empty(dir));
    // And it can record afterwards.
    ASSERT_TRUE(recorder.start(file("a.gif"), manual()));
    // The refused start must not disturb the recording in progress, whose file is still expected
    // below.
    EXPECT_FALSE(recorder.start(file("b.gif"), manual())) << "one recording at a time";
    clock += 100;
    recorder.stop();
    EXPECT_TRUE(fs::exists(dir + "/a.gif"));
}

TEST_F(GifRecorderTest, GrabsAreSkippedAndCountedWhileTheEncoderIsBehindAndTheFileStaysWhole)
{
    // The file is a pipe nobody reads yet: the encoder soon waits on it while grabs go
    // on; they must not wait, and the ones with no free buffer are left out.
    const std::string fifo = dir + "/pipe.gif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first and without blocking, as an open for writing on a pipe
    // without a reader would wait or fail.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Noise compresses badly, so the pipe fills soon, and no two frames are alike, so none are
    // merged.
    screen.noise = true;
    GifRecorder::Settings s = manual();
    s.queuedFrames = 2;
    ASSERT_TRUE(recorder.start(QString::fromStdString(fifo), s));
    QElapsedTimer grabbing;
    grabbing.start();
    for (int i = 0; i < 30; ++i) {
        clock += 100;
        recorder.grabFrame();
    }
    EXPECT_LT(grabbing.elapsed(), 5000) << "grabs never wait for the encoder";
    EXPECT_GT(recorder.framesSkipped(), 0);
    // Every attempt is counted on one side or the other: the one from start and the thirty of the
    // loop.
    EXPECT_EQ(recorder.framesGrabbed() + recorder.framesSkipped(), 31);

    std::vector<std::uint8_t> bytes;
    // The pipe must be drained while stop runs, since the encoder cannot finish its file while the
    // pipe is full.
    std::thread drain([&] {
        // Clears the non-blocking flag. Otherwise read would return -1 whenever the pipe was empty
        // for a moment, and the loop would end too early.
        fcntl(reader, F_SETFL, 0);
        std::uint8_t buffer[65536];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    });
    clock += 100;
    recorder.stop();
    // The writer's end closes with the encoder: the reader sees the end of the data.
    drain.join();
    ::close(reader);
    const auto decoded = gif_test::composeWithGiflib(bytes);
    EXPECT_EQ(int(decoded.frames.size()), recorder.framesGrabbed());
    // Start, thirty grabs 100 ms apart and a stop 100 ms later make 3100 ms. The time of a skipped
    // grab is not lost; it lengthens the frame before it.
    EXPECT_EQ(totalDelay(decoded), 310);
}

TEST_F(GifRecorderTest, TheTimerGrabsAtTheChosenRateAndTicksEverySecond)
{
    // Not taken from manual(): neither the hand-moved clock nor timed = false is set, so the
    // recorder's own timer makes the grabs.
    GifRecorder::Settings s;
    s.area = QRect(0, 0, 64, 48);
    s.framesPerSecond = 30;
    ASSERT_TRUE(recorder.start(file("a.gif"), s));
    testkit::pumpFor(1100);
    recorder.stop();
    ASSERT_EQ(int(stops.size()), 1);
    // Lenient: a loaded machine may run late, the rate must still show.
    EXPECT_GE(recorder.framesGrabbed(), 10);
    // In 1100 ms a rate of 30 gives 33 grabs, and start adds one; 35 leaves room for one more.
    EXPECT_LE(recorder.framesGrabbed(), 35);
    EXPECT_GE(ticks, 1);
    EXPECT_TRUE(fs::exists(dir + "/a.gif"));
}

} // namespace
