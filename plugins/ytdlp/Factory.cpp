#include "log/LogFolder.h"
#include "log/LoggerEngine.h"
#include "plugins/ytdlp/YtDlpSearch.h"

// The one exported symbol of the library. Each call makes a new object that
// the caller owns; the first call opens the plug-in's own log.
extern "C" Q_DECL_EXPORT ISearchPlugin *getInstance()
{
    LoggerEngine *engine = LoggerEngine::instance();
    if (!engine->logger(QStringLiteral("YTDLP")))
        engine->addLogger(QStringLiteral("YTDLP"), LogFolder::filePath(QStringLiteral("yt-dlp.dat")), true, true, true);
    return new YtDlpSearch;
}
