/*
 * Shared helpers: byte counts as text, the video id in an address of the video service, titles
 * with bidi controls stripped, and a random index. Every random() call draws from one static
 * generator, which seedRandom reseeds.
 */
#include "tabs/Utils.h"

#include "log/Log.h"
#include "velotune_config.h"

#include <QMap>
#include <QUrl>
#include <QUrlQuery>

#include <random>

namespace {
std::minstd_rand &generator()
{
    // Default-constructed, so until seedRandom is called every run draws the same sequence.
    static std::minstd_rand engine;
    return engine;
}
} // namespace

namespace Utils {

QString formatSize(qint64 nSize)
{
    const qint64 kb = 1024;
    const qint64 mb = 1024 * kb;
    const qint64 gb = 1024 * mb;
    if (nSize > gb)
        return QString::asprintf("%.2f GB", double(nSize) / gb);
    if (nSize > mb)
        return QString::asprintf("%.2f MB", double(nSize) / mb);
    // Example: 1536 bytes passes only the KB test, and 1536 / 1024 = 1.5 gives "1.50 KB".
    if (nSize > kb)
        return QString::asprintf("%.2f KB", double(nSize) / kb);
    return QStringLiteral("%1 B").arg(nSize);
}

bool youTubeVideoId(const QString &link, QString *videoId)
{
    const QUrl url(link);
    if (!url.isValid())
        return false;

    QString id;
    const QString host = url.host();
    if (host.contains(QLatin1String(VELOTUNE_VIDEO_DOMAIN))) {
        QMap<QString, QString> items;
        const auto pairs = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto &pair : pairs)
            items.insert(pair.first, pair.second);
        id = items.value(QStringLiteral("v"));
    } else if (host.startsWith(QLatin1String(VELOTUNE_SHORT_HOST))) {
        id = url.path();
        // Every slash is removed, not only the leading one.
        id.remove(QLatin1Char('/'));
    } else {
        return false;
    }
    if (videoId)
        *videoId = id;
    return !id.isEmpty();
}

void seedRandom(uint seed)
{
    generator().seed(seed);
}

int random(int nMax, int nCurrent)
{
    if (nMax <= 1)
        return 0;
    VT_LOG << "Utils::while ((nResult = qrand() % nMax) == nCurrent)";
    int nResult;
    // Draws again only while the draw equals nCurrent: with nMax 3 and nCurrent 1 the result is 0
    // or 2. An nCurrent outside [0, nMax) never causes a second draw.
    while ((nResult = int(generator()() % uint(nMax))) == nCurrent) {
    }
    return nResult;
}

QString shownTitle(const QString &strTitle)
{
    QString shown;
    shown.reserve(strTitle.size());
    for (const QChar c : strTitle) {
        const ushort u = c.unicode();
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        shown += c;
    }
    return shown;
}

} // namespace Utils
