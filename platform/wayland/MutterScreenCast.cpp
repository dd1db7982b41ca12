// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/MutterScreenCast.h"

#include "platform/PlatformError.h"
#include "platform/ServiceMakers.h"
#include "platform/wayland/CastGrabber.h"
#include "platform/wayland/PipeWireStream.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
constexpr int kCallTimeoutMs = 5000;
constexpr int kNodeTimeoutMs = 5000;
constexpr int kFirstFrameTimeoutMs = 3000;
// A still's cast that fails hands the rest of the run to the portal: it waits longer for its
// frame (Mutter paints in software on a busy machine).
constexpr int kStillFrameTimeoutMs = 6000;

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

// One cast of Mutter's: the session, its area stream and its PipeWire node. Stopped when
// it goes (and with it the desktop's sign that the screen is being cast).
class MutterCast final {
public:
    // Starts a cast of the area (stage coordinates, which are the X11 desktop's), or of the
    // primary monitor, and waits for its PipeWire node. Raises ServiceUnavailable.
    MutterCast(QDBusConnection bus, const CastRequest& request, bool recording)
        : bus_(std::move(bus)), session_(bus_)
    {
        session_.path = pathOf(call(bus_, QStringLiteral("/org/gnome/Mutter/ScreenCast"), kService,
                                    QStringLiteral("CreateSession"), {QVariantMap()}));
        const QString& session = session_.path;
        QVariantMap properties;
        properties.insert(QStringLiteral("cursor-mode"), QVariant::fromValue(uint(0))); // hidden
        properties.insert(QStringLiteral("is-recording"), recording);
        const QRect& area = request.area;
        const QString streamPath =
            request.primaryMonitor
                ? pathOf(call(bus_, session, kSessionInterface, QStringLiteral("RecordMonitor"),
                              {QString(), properties})) // no connector: the primary monitor
                : pathOf(call(bus_, session, kSessionInterface, QStringLiteral("RecordArea"),
                              {area.x(), area.y(), area.width(), area.height(), properties}));
        bus_.connect(kService, streamPath, QStringLiteral("org.gnome.Mutter.ScreenCast.Stream"),
                     QStringLiteral("PipeWireStreamAdded"), &signals_, SLOT(streamAdded(uint)));
        bus_.connect(kService, session, kSessionInterface, QStringLiteral("Closed"), &signals_,
                     SLOT(sessionClosed()));
        call(bus_, session, kSessionInterface, QStringLiteral("Start"));
        // The node comes as a signal; only it is awaited (no user input meanwhile).
        QElapsedTimer waited;
        waited.start();
        while (!signals_.node && !signals_.closed && waited.elapsed() < kNodeTimeoutMs)
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!signals_.node)
            throw ServiceUnavailable("Mutter's screen cast sent no PipeWire stream");
    }
    MutterCast(const MutterCast&) = delete;
    MutterCast& operator=(const MutterCast&) = delete;

    std::uint32_t node() const { return *signals_.node; }
    bool closed() const { return signals_.closed; }

private:
    // Stops the session once created, also when the cast fails to start.
    struct Session {
        QDBusConnection& bus;
        QString path;
        explicit Session(QDBusConnection& onBus) : bus(onBus) {}
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        ~Session()
        {
            if (!path.isEmpty()) // no answer awaited
                bus.call(
                    QDBusMessage::createMethodCall(kService, path, kSessionInterface, QStringLiteral("Stop")),
                    QDBus::NoBlock);
        }
    };

    QDBusConnection bus_;
    Session session_;
    MutterCastSignals signals_;
};

// The stream of one recording: the cast lives as long as the grabber.
class MutterStreamGrabber final : public CastGrabber {
public:
    MutterStreamGrabber(QDBusConnection bus, const QRect& area, std::shared_ptr<PipeWireConnection> pipewire,
                        std::shared_ptr<FrameMemory> memory)
        : cast_(std::move(bus), CastRequest{area, false}, true)
    {
        stream_ = std::make_unique<PipeWireStream>(std::move(pipewire), cast_.node(),
                                                   std::vector<std::uint8_t>(), QRect(), std::move(memory));
        if (!stream_->waitFirstFrame(kFirstFrameTimeoutMs))
            throw ServiceUnavailable("Mutter's screen cast sent no frame");
    }
    ~MutterStreamGrabber() override { stream_.reset(); } // before the cast stops

    MutterStreamGrabber(const MutterStreamGrabber&) = delete;
    MutterStreamGrabber& operator=(const MutterStreamGrabber&) = delete;

private:
    void throwIfClosed() const override
    {
        if (cast_.closed())
            ended();
    }

    MutterCast cast_;
};

bool mutterCastOnBus(QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService);
}

} // namespace

void MutterCastSignals::streamAdded(uint added)
{
    node = added;
}

void MutterCastSignals::sessionClosed()
{
    closed = true;
}

MutterScreenStreams::MutterScreenStreams(QDBusConnection bus, std::shared_ptr<FrameMemory> memory)
    : bus_(std::move(bus)), memory_(std::move(memory))
{
}

std::unique_ptr<ScreenStream> MutterScreenStreams::open(const QRect& area)
{
    if (!mutterCastOnBus(bus_))
        return nullptr;
    // Kept between recordings, as for stills: making one loads PipeWire's modules.
    if (!pipewire_ || pipewire_->broken())
        pipewire_ = std::make_shared<PipeWireConnection>();
    return std::make_unique<MutterStreamGrabber>(bus_, area, pipewire_, memory_);
}

MutterFrameGrab::MutterFrameGrab(QDBusConnection bus) : bus_(std::move(bus))
{
}

void MutterFrameGrab::operator()(const CastRequest& request, graphics::Bitmap& frame)
{
    // The connection to PipeWire is kept between grabs (making one loads PipeWire's
    // modules); the cast itself is stopped after each.
    if (!pipewire_ || pipewire_->broken())
        pipewire_ = std::make_shared<PipeWireConnection>();
    const MutterCast cast(bus_, request, false);
    PipeWireStream stream(pipewire_, cast.node(), std::move(storage_));
    struct Keeper {
        PipeWireStream& stream;
        std::vector<std::uint8_t>& storage;
        ~Keeper() { storage = stream.releaseStorage(); }
    } keeper{stream, storage_};
    if (!stream.waitFirstFrame(kStillFrameTimeoutMs))
        throw ServiceUnavailable("Mutter's screen cast sent no frame");
    try {
        stream.copyNewest(QRect(), frame);
    } catch (const StreamEnded& e) {
        throw ServiceUnavailable(e.what());
    }
}

bool mutterScreenCastOffered(QDBusConnection bus)
{
    return mutterCastOnBus(bus);
}

} // namespace platform
