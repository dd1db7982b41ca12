// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SoundPlayer.h"

#include "platform/ServiceMakers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace platform {
namespace {

QUrl sourceUrl(const QString& source)
{
    if (source.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + source);
    if (source.startsWith(QLatin1String("qrc:")) || source.startsWith(QLatin1String("file:")))
        return QUrl(source);
    return QUrl::fromLocalFile(source);
}

// At most a sound still loading is waited for when the player goes.
constexpr int kLoadingWaitMs = 2000;

// One QSoundEffect per source, made at the first play and kept loaded; playing again
// restarts it, which cuts the sound still playing.
class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer() = default;
    QtSoundPlayer(const QtSoundPlayer&) = delete;
    QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

    // Qt Multimedia loads a sound on a thread of its own and frees what it used there
    // later: a player that goes while its sound loads waits for the load to end, then
    // has the deletions it caused done, so that nothing of it outlives the services.
    ~QtSoundPlayer() override { release(); }

    void play(const QString& source) override
    {
        if (source.isEmpty())
            return;
        // A sound that is not there is not handed to Qt's loader at all (its thread
        // would load nothing and keep what it used until the program ends).
        const QUrl url = sourceUrl(source);
        const QString file = url.isLocalFile() ? url.toLocalFile() : QStringLiteral(":") + url.path();
        if (!QFile::exists(file))
            return;
        if (!effect_ || source != source_) {
            release();
            effect_ = std::make_unique<QSoundEffect>();
            source_ = source;
            effect_->setSource(sourceUrl(source));
        }
        effect_->stop();
        effect_->play();
    }

private:
    void release()
    {
        if (!effect_)
            return;
        effect_->stop();
        if (effect_->status() == QSoundEffect::Loading && QCoreApplication::instance()) {
            QEventLoop loop;
            QObject::connect(effect_.get(), &QSoundEffect::statusChanged, &loop, [this, &loop] {
                if (effect_->status() != QSoundEffect::Loading)
                    loop.quit();
            });
            QTimer::singleShot(kLoadingWaitMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        effect_.reset();
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString source_;
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace

std::unique_ptr<SoundPlayer> makeQtSoundPlayer()
{
    return std::make_unique<QtSoundPlayer>();
}

} // namespace platform
