/*
 * Builds a search-result row from a title and a duration. The size and bitrate columns are filled
 * later through the two slots, under a mutex. setResolving marks the row in italics while its
 * stream address is being resolved.
 */
#include "tabs/Track.h"

#include "log/Log.h"
#include "tabs/Utils.h"

#include <QFont>
#include <QMutexLocker>
#include <QTime>

Track::Track(const QString &strArtist, const QString &strTitle, double fDuration, const QUrl &link,
             const QString &videoId, QObject *parent)
    : QObject(parent)
    , QTreeWidgetItem()
    , m_link(link)
    , m_videoId(videoId)
{
    VT_SCOPE("Track::Track");
    Q_UNUSED(strArtist)
    setText(0, Utils::shownTitle(strTitle));
    setText(1, durationText(fDuration));
}

Track::~Track() = default;

QString Track::durationText(double fDuration)
{
    const int nSeconds = int(fDuration); // truncation toward zero
    // The time is formatted with hours and then its first three characters are cut: 125.9 s gives
    // "00:02:05" and then "02:05", and 3725 s gives "01:02:05" and then "02:05".
    return QTime(0, 0, 0).addSecs(nSeconds).toString(QStringLiteral("hh:mm:ss")).mid(3);
}

QString Track::title() const
{
    return text(0);
}

QString Track::duration() const
{
    return text(1);
}

QString Track::size() const
{
    // Columns 2 and 3 are read under the same mutex that setSize and setBitrate take when they
    // write them.
    QMutexLocker locker(&m_mutex);
    return text(2);
}

QString Track::bitrate() const
{
    QMutexLocker locker(&m_mutex);
    return text(3);
}

void Track::setBitrate(int nBitrate)
{
    VT_SCOPE("Track::setBitrate");
    QMutexLocker locker(&m_mutex);
    setText(3, QStringLiteral("%1 kbps").arg(nBitrate));
}

void Track::setSize(qint64 nSize)
{
    VT_SCOPE("Track::setSize");
    QMutexLocker locker(&m_mutex);
    setText(2, Utils::formatSize(nSize));
}

void Track::setPage(const QUrl &page, int plugin)
{
    m_page = page;
    m_plugin = plugin;
}

void Track::setResolving(bool bResolving)
{
    m_resolving = bResolving;
    // Starts from column 0's font so that only italics changes, and applies it to the title and
    // duration columns only; when resolving ends, the tool tip is cleared with an empty string.
    QFont font = QTreeWidgetItem::font(0);
    font.setItalic(bResolving);
    for (int column = 0; column < 2; ++column) {
        setFont(column, font);
        setToolTip(column, bResolving ? QObject::tr("Resolving the stream address...") : QString());
    }
}
