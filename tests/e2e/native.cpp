// SPDX-License-Identifier: GPL-3.0-or-later
// fm_e2e_native: a native Wayland client (run with QT_QPA_PLATFORM=wayland) that fills a
// full-screen window with the test pattern in device pixels, so that the pattern's cell
// at device pixel (x, y) is pattern_pixel(x, y) of xsession.py. An X11 grab cannot see it.
// Prints "shown" after its first paint; ends when killed.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

// Keep in step with pattern_pixel() in xsession.py.
QRgb patternPixel(int x, int y)
{
    const int i = ((x >> 3) + (y >> 3) * 5) % 61;
    return qRgb((i * 37 + 11) & 255, (i * 91 + 47) & 255, (i * 53 + 200) & 255);
}

class PatternWindow : public QWidget {
public:
    PatternWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }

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
        QPainter(this).drawImage(0, 0, image_);
        if (!shown_) {
            shown_ = true;
            std::printf("shown %dx%d\n", w, h);
            std::fflush(stdout);
        }
    }

private:
    QImage image_;
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PatternWindow window;
    window.setWindowTitle(QStringLiteral("fm_e2e_native"));
    window.showFullScreen();
    return app.exec();
}
