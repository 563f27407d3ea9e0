#include "tests/player/SilentAudio.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QString>

Q_DECLARE_METATYPE(QList<int>)

namespace SilentAudio {

void install(const QString &configDir)
{
    QDir().mkpath(configDir + QStringLiteral("/alsa"));
    QFile asoundrc(configDir + QStringLiteral("/alsa/asoundrc"));
    if (asoundrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        asoundrc.write("pcm.!default {\n    type null\n}\n");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir));

    // Device indexes as the VLC back-end numbers them: 0 PulseAudio, 1 ALSA
    // "null", 2 ALSA "default" (without the PulseAudio plug-in everything
    // moves down by one, and the list still puts "default" first).
    qRegisterMetaTypeStreamOperators<QList<int>>("QList<int>");
    QSettings phonon(configDir + QStringLiteral("/kde.org/libphonon.conf"), QSettings::IniFormat);
    phonon.setValue(QStringLiteral("AudioOutputDevice/Category_-1"), QVariant::fromValue(QList<int>{2, 1, 0}));
    phonon.sync();
}

} // namespace SilentAudio
