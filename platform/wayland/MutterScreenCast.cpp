// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/MutterScreenCast.h"

#include "platform/PlatformError.h"
#include "platform/ServiceMakers.h"
#include "platform/wayland/PipeWireStream.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
constexpr int kCallTimeoutMs = 5000;
constexpr int kNodeTimeoutMs = 5000;
constexpr int kFirstFrameTimeoutMs = 3000;

QDBusMessage call(QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw ServiceUnavailable("Mutter's screen cast: " + reply.errorMessage().toStdString());
    return reply;
}

QString pathOf(const QDBusMessage& reply)
{
    if (reply.arguments().isEmpty())
        throw ServiceUnavailable("Mutter's screen cast gave no object");
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

// The stream of one recording: the session lives as long as the grabber.
class MutterStreamGrabber final : public ScreenStream {
public:
    MutterStreamGrabber(QDBusConnection bus, QString session)
        : bus_(std::move(bus)), session_(std::move(session))
    {
    }
    ~MutterStreamGrabber() override
    {
        stream_.reset();
        // Ends the cast (and the desktop's recording sign); no answer awaited.
        bus_.call(
            QDBusMessage::createMethodCall(kService, session_, kSessionInterface, QStringLiteral("Stop")),
            QDBus::NoBlock);
    }
    MutterStreamGrabber(const MutterStreamGrabber&) = delete;
    MutterStreamGrabber& operator=(const MutterStreamGrabber&) = delete;

    void start(const QRect& area)
    {
        QVariantMap properties;
        properties.insert(QStringLiteral("cursor-mode"), QVariant::fromValue(uint(0))); // hidden
        properties.insert(QStringLiteral("is-recording"), true);
        const QString streamPath =
            pathOf(call(bus_, session_, kSessionInterface, QStringLiteral("RecordArea"),
                        {area.x(), area.y(), area.width(), area.height(), properties}));
        bus_.connect(kService, streamPath, QStringLiteral("org.gnome.Mutter.ScreenCast.Stream"),
                     QStringLiteral("PipeWireStreamAdded"), &signals_, SLOT(streamAdded(uint)));
        bus_.connect(kService, session_, kSessionInterface, QStringLiteral("Closed"), &signals_,
                     SLOT(sessionClosed()));
        call(bus_, session_, kSessionInterface, QStringLiteral("Start"));
        // The node comes as a signal; only it is awaited (no user input meanwhile).
        QElapsedTimer waited;
        waited.start();
        while (!signals_.node && !signals_.closed && waited.elapsed() < kNodeTimeoutMs)
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!signals_.node)
            throw ServiceUnavailable("Mutter's screen cast sent no PipeWire stream");
        stream_ = std::make_unique<PipeWireStream>(*signals_.node);
        if (!stream_->waitFirstFrame(kFirstFrameTimeoutMs))
            throw ServiceUnavailable("Mutter's screen cast sent no frame");
    }

    bool isAvailable() const override { return true; }
    QRect primaryScreenRect() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }
    int displayDepth() const override { return 32; }
    void grab(const QRect&, graphics::Bitmap& target) override
    {
        // Mutter cuts the area itself, in device pixels.
        throwIfClosed();
        stream_->copyNewest(QRect(), target);
    }
    std::uint64_t frameCount() const override
    {
        throwIfClosed();
        return stream_->frames();
    }
    void onFrame(std::function<void()> arrived) override { stream_->onFrame(std::move(arrived)); }

private:
    void throwIfClosed() const
    {
        if (signals_.closed)
            throw StreamEnded(QT_TRANSLATE_NOOP(
                "platform", "El escritorio terminó la transmisión de la pantalla; el GIF guarda lo grabado "
                            "hasta ese momento."));
    }

    QDBusConnection bus_;
    QString session_;
    MutterCastSignals signals_;
    std::unique_ptr<PipeWireStream> stream_;
};

} // namespace

void MutterCastSignals::streamAdded(uint added)
{
    node = added;
}

void MutterCastSignals::sessionClosed()
{
    closed = true;
}

MutterScreenStreams::MutterScreenStreams(QDBusConnection bus) : bus_(std::move(bus))
{
}

std::unique_ptr<ScreenStream> MutterScreenStreams::open(const QRect& area)
{
    if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->isServiceRegistered(kService))
        return nullptr;
    const QString session = pathOf(call(bus_, QStringLiteral("/org/gnome/Mutter/ScreenCast"), kService,
                                        QStringLiteral("CreateSession"), {QVariantMap()}));
    auto grabber = std::make_unique<MutterStreamGrabber>(bus_, session);
    grabber->start(area);
    return grabber;
}

std::unique_ptr<ScreenStreams> makeWaylandScreenStreams()
{
    return std::make_unique<MutterScreenStreams>(QDBusConnection::sessionBus());
}

} // namespace platform
