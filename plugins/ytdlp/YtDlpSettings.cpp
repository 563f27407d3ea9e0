/*
 * Reads the plug-in's choices from the shared QSettings store on every call and fills in defaults:
 * the program name falls back to "yt-dlp", each time limit to its default, and the minimum version
 * to the built-in text.
 */
#include "plugins/ytdlp/YtDlpSettings.h"

#include "plugin_api/SharedSettings.h"
#include "plugins/ytdlp/FlatListing.h"

#include <QSettings>

namespace {
int limitMs(const QSettings &settings, const QString &key, int defaultSeconds)
{
    bool ok = false;
    const int seconds = settings.value(key, defaultSeconds).toInt(&ok);
    // A stored "30" gives 30000 ms; a non-number, 0 or a negative value gives the default, such as
    // 120000 ms for a search.
    return (ok && seconds > 0 ? seconds : defaultSeconds) * 1000;
}
} // namespace

YtDlpSettings YtDlpSettings::load()
{
    const QSettings settings(SharedSettings::organization(), SharedSettings::application());
    YtDlpSettings values;
    values.program = settings.value(SharedSettings::ytDlpProgram()).toString().trimmed();
    if (values.program.isEmpty())
        values.program = QStringLiteral("yt-dlp");
    values.extraArguments = settings.value(SharedSettings::ytDlpExtraArguments()).toStringList();
    values.searchLimitMs = limitMs(settings, SharedSettings::ytDlpSearchLimit(), DefaultSearchLimitSeconds);
    values.resolveLimitMs = limitMs(settings, SharedSettings::ytDlpResolveLimit(), DefaultResolveLimitSeconds);
    // A stored text that names no date leaves minimumVersion invalid, which turns the version hint
    // off.
    values.minimumVersion = FlatListing::versionDate(
        settings.value(SharedSettings::ytDlpMinimumVersion(), QString::fromLatin1(defaultMinimumVersion())).toString());
    return values;
}
