// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SoundPlayer.h"

#include "platform/ServiceMakers.h"

#include <QSoundEffect>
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

// One QSoundEffect per source, kept loaded; playing again restarts it, which cuts
// the sound still playing.
class QtSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& source) override
    {
        if (source.isEmpty())
            return;
        if (!effect_ || source != source_) {
            effect_ = std::make_unique<QSoundEffect>();
            source_ = source;
            effect_->setSource(sourceUrl(source));
        }
        effect_->stop();
        effect_->play();
    }

private:
    QString source_;
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace

std::unique_ptr<SoundPlayer> makeQtSoundPlayer()
{
    return std::make_unique<QtSoundPlayer>();
}

} // namespace platform
