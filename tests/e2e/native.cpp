// SPDX-License-Identifier: GPL-3.0-or-later
// fm_e2e_native: a native Wayland client (run with QT_QPA_PLATFORM=wayland) that fills a
// full-screen window with the test pattern in device pixels, so that the pattern's cell
// at device pixel (x, y) is pattern_pixel(x, y) of xsession.py. An X11 grab cannot see it.
// Prints "shown WxH" after each window's first paint (one window per output); ends when
// killed.
//
//   fm_e2e_native --windowed W H
//       One ordinary W x H window of the pattern instead, titled "fm_e2e_native windowed".
//
//   fm_e2e_native --animation X Y W H FPS SECONDS
//       Also plays the scripted animation in the rectangle X, Y, W, H (logical
//       coordinates), drawn in device pixels as frame n of a W*r x H*r animation (r: the
//       output's scale), frame n due at START + n / FPS for SECONDS seconds; a late tick
//       draws the frame due. Prints "frame N" as each frame is painted, "start MONO REAL"
//       once frame 0 is (CLOCK_MONOTONIC and CLOCK_REALTIME, milliseconds) and "end"
//       after the last.
#include "tests/support/ScriptedAnimation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Keep in step with pattern_pixel() in xsession.py.
QRgb patternPixel(int x, int y)
{
    const int i = ((x >> 3) + (y >> 3) * 5) % 61;
    return qRgb((i * 37 + 11) & 255, (i * 91 + 47) & 255, (i * 53 + 200) & 255);
}

long long nowMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Animation {
    QRect rect; // logical
    int fps = 10;
    int lastFrame = 0;
};

class PatternWindow : public QWidget {
public:
    explicit PatternWindow(const Animation* animation = nullptr) : animation_(animation)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (animation_) {
            timer_.setTimerType(Qt::PreciseTimer);
            timer_.setSingleShot(true);
            connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        const int w = static_cast<int>(width() * ratio);
        const int h = static_cast<int>(height() * ratio);
        if (image_.width() != w || image_.height() != h) {
            image_ = QImage(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
                for (int x = 0; x < w; ++x)
                    line[x] = patternPixel(x, y);
            }
            image_.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
        if (animation_)
            paintFrame(painter, ratio);
        if (!shown_) {
            shown_ = true;
            std::printf("shown %dx%d\n", w, h);
            std::fflush(stdout);
        }
    }

private:
    void paintFrame(QPainter& painter, qreal ratio)
    {
        const int w = static_cast<int>(animation_->rect.width() * ratio);
        const int h = static_cast<int>(animation_->rect.height() * ratio);
        if (frameImage_.width() != w || frameImage_.height() != h)
            frameImage_ = QImage(w, h, QImage::Format_RGB32);
        scripted_animation::render(frame_, w, h, frameImage_.bits(),
                                   static_cast<std::size_t>(frameImage_.bytesPerLine()), 4);
        // The frame leaves the fourth byte 0; the window's buffer takes it as alpha, and a
        // compositor that draws what lies beneath (sway's background under a tiled window)
        // would add it in.
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(frameImage_.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] |= 0xFF000000u;
        }
        frameImage_.setDevicePixelRatio(ratio);
        painter.drawImage(animation_->rect.topLeft(), frameImage_);
        if (frame_ != painted_) {
            painted_ = frame_;
            std::printf("frame %d\n", frame_);
            std::fflush(stdout);
        }
        if (!started_) {
            // Frame 0 is on its way to the screen: the clock starts.
            started_ = true;
            clock_.start();
            std::printf("start %lld %lld\n", nowMs(CLOCK_MONOTONIC), nowMs(CLOCK_REALTIME));
            std::fflush(stdout);
            schedule(1);
        }
    }

    void schedule(int next)
    {
        const qint64 due = static_cast<qint64>(next) * 1000 / animation_->fps;
        timer_.start(static_cast<int>(std::max<qint64>(0, due - clock_.elapsed())));
    }

    void tick()
    {
        int due = static_cast<int>(clock_.elapsed() * animation_->fps / 1000);
        due = std::min(std::max(due, frame_ + 1), animation_->lastFrame);
        frame_ = due;
        update(animation_->rect);
        if (frame_ < animation_->lastFrame) {
            schedule(frame_ + 1);
        } else {
            std::printf("end\n");
            std::fflush(stdout);
        }
    }

    const Animation* animation_;
    QImage image_;
    QImage frameImage_;
    QTimer timer_;
    QElapsedTimer clock_;
    int frame_ = 0;
    int painted_ = -1;
    bool started_ = false;
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Animation animation;
    const bool animated = argc == 8 && QLatin1String(argv[1]) == QLatin1String("--animation");
    if (animated) {
        animation.rect =
            QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        animation.fps = std::max(1, std::atoi(argv[6]));
        animation.lastFrame = static_cast<int>(std::atof(argv[7]) * animation.fps);
    }
    std::vector<std::unique_ptr<PatternWindow>> windows;
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--windowed")) {
        // One ordinary window of the pattern, for the compositor to place.
        auto window = std::make_unique<PatternWindow>();
        window->setWindowTitle(QStringLiteral("fm_e2e_native windowed"));
        window->resize(std::atoi(argv[2]), std::atoi(argv[3]));
        window->show();
        windows.push_back(std::move(window));
        return app.exec();
    }
    // The pattern fills every output, each from its own top-left device pixel; the
    // animation plays on the first.
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < std::max<qsizetype>(1, screens.size()); ++i) {
        auto window = std::make_unique<PatternWindow>(animated && i == 0 ? &animation : nullptr);
        window->setWindowTitle(QStringLiteral("fm_e2e_native"));
        if (i > 0 && i < screens.size()) {
            // Qt's Wayland platform asks to go full screen on the window's screen.
            window->setGeometry(screens[i]->geometry());
            window->createWinId();
            window->windowHandle()->setScreen(screens[i]);
        }
        window->showFullScreen();
        windows.push_back(std::move(window));
    }
    return app.exec();
}
