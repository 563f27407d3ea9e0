#include "log/LogFolder.h"
#include "log/LoggerEngine.h"
#include "plugins/kestrel/YouTubeSearch.h"

// The one exported symbol of the library. Each call makes a new object that
// the caller owns; the first call opens the plug-in's own log.
extern "C" Q_DECL_EXPORT ISearchPlugin *getInstance()
{
    LoggerEngine *engine = LoggerEngine::instance();
    if (!engine->logger(QStringLiteral("YT")))
        engine->addLogger(QStringLiteral("YT"), LogFolder::filePath(QStringLiteral("yt.dat")), true, true, true);
    return new YouTubeSearch;
}
