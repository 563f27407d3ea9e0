#include "tabs/TabSearch.h"

#include "log/Log.h"
#include "net/Pinger.h"
#include "tabs/CBitrateReader.h"
#include "tabs/TabPainter.h"
#include "tabs/Track.h"
#include "tabs/Utils.h"
#include "tabs/WaitWidget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QResizeEvent>

namespace {
const int kDurationColumnWidth = 100;
} // namespace

TabSearch::TabSearch(const QList<SearchPluginFactory> &factories, QWidget *parent)
    : Tab(parent)
{
    VT_SCOPE("TabSearch::TabSearch");
    m_bitrateReader = new CBitrateReader();
    m_waitWidget = new WaitWidget(this);

    loadPlugins(factories);
    connect(m_bitrateReader, &CBitrateReader::bitrateReaded, this, &TabSearch::onBirateReaderBitrateReaded,
            Qt::QueuedConnection);

    setAllColumnsShowFocus(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDefaultDropAction(Qt::CopyAction);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDragEnabled(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    setColumnCount(2);
    setHeaderLabels({tr("Title"), tr("Duration")});
    header()->setSectionResizeMode(QHeaderView::Fixed);
    resizeSections();

    connect(this, &TabSearch::itemDoubleClicked, this, &TabSearch::onItemDoubleClicked);
    connect(m_waitWidget, &WaitWidget::needStartSearch, this, qOverload<QString>(&TabSearch::startSearch));
    m_waitWidget->showStart();
}

TabSearch::~TabSearch()
{
    VT_SCOPE("TabSearch::~TabSearch");
    stopSearch();
    if (m_bitrateReader->isRunning()) {
        m_bitrateReader->stop();
        m_bitrateReader->wait();
    }
    delete m_bitrateReader;
    m_bitrateReader = nullptr;
    m_painter->setPlayingItem(nullptr);
    m_history.clear();
    m_rowsById.clear();
    clear();
    delete m_waitWidget;
    m_waitWidget = nullptr;
    // The session, destroyed last, deletes the plug-in objects.
}

void TabSearch::loadPlugins(const QList<SearchPluginFactory> &factories)
{
    VT_SCOPE("TabSearch::loadPlugins");
    m_session.loadPlugins(factories);
    // The session has dropped whatever an earlier search still had queued.
    connect(&m_session, &SearchSession::searchStarted, this, &TabSearch::searchStarted);
    connect(&m_session, &SearchSession::searchCompleted, this, &TabSearch::searchCompleted);
    connect(&m_session, &SearchSession::searchError, this, &TabSearch::searchError);
    connect(&m_session, &SearchSession::recordFound, this, &TabSearch::recordFound);
    connect(&m_session, &SearchSession::linkFound, this, &TabSearch::onFindLink);
    connect(&m_session, &SearchSession::linkError, this, &TabSearch::onGetLinkError);
}

void TabSearch::setLoopPlaying(bool bLoop)
{
    m_loopPlaying = bLoop;
}

QString TabSearch::getTabTitleFormSearchQuery(const QString &strQuery)
{
    QString caption = strQuery;
    if (caption.size() <= 10)
        return caption;
    if (caption.size() > 25)
        caption.truncate(25);
    return QStringLiteral("    ") % caption % QStringLiteral("    ");
}

Track *TabSearch::trackById(int nId) const
{
    return m_rowsById.value(nId).data();
}

void TabSearch::startSearch(QString strQuery)
{
    startSearch(strQuery, false);
}

void TabSearch::startSearch(QString strQuery, bool isVideoId)
{
    VT_SCOPE("TabSearch::startSearch");
    if (m_session.isStopping())
        return;

    if (m_waitWidget->isActive())
        m_waitWidget->showWaiting();
    else
        m_waitWidget->activateWaiting();

    m_painter->setPlayingItem(nullptr);
    m_history.clear();
    m_historyPos = -1;
    m_rowsById.clear();
    clear();
    m_titleKeys.clear();
    emit itemsCountChanged(0);

    m_query = strQuery.trimmed();
    m_fresh = false;

    Pinger::instance()->addTask(Pinger::activeSearchUrl(m_query));

    // The session stops the running search before it asks the plug-ins.
    QString videoId;
    if (isVideoId) {
        VT_LOG << "Emit search video by id:" << m_query;
        m_videoSearch = true;
        emit startFindLink(m_query);
        m_session.lookUpById(m_query);
    } else if (getYouTubeVideoId(m_query, &videoId)) {
        VT_LOG << "Emit search video by id:" << strQuery;
        m_videoSearch = true;
        m_query = videoId;
        emit startFindLink(m_query);
        m_session.lookUpById(m_query);
    } else {
        m_videoSearch = false;
        VT_LOG << "Emit search to plugins with term :" << m_query;
        emit search(m_query);
        m_session.search(m_query);
    }
}

bool TabSearch::getYouTubeVideoId(QString link, QString *videoId)
{
    return Utils::youTubeVideoId(link, videoId);
}

void TabSearch::stopSearch()
{
    VT_SCOPE("TabSearch::stopSearch");
    m_session.stop();
}

void TabSearch::onFindLink(QString)
{
}

void TabSearch::onGetLinkError(QString)
{
}

void TabSearch::searchStarted()
{
    VT_SCOPE("TabSearch::searchStarted");
    VT_LOG << "Search started";
}

void TabSearch::searchError(int nErrorCode)
{
    VT_SCOPE("TabSearch::searchError");
    VT_LOG << "Search error:" << nErrorCode;
}

void TabSearch::searchCompleted(int nCount)
{
    VT_SCOPE("TabSearch::searchCompleted");
    VT_LOG << "Search completed. Found" << nCount << "tracks";
    if (m_session.allCompleted() && m_waitWidget->isActive() && nCount == 0)
        m_waitWidget->showTracksNotFound();
}

void TabSearch::recordFound(QString strArtist, QString strTitle, double fTime, QString strLink,
                            QString videoId)
{
    VT_SCOPE("TabSearch::recordFound");
    if (m_waitWidget->isActive())
        m_waitWidget->deactivate();
    appendTrack(strArtist, strTitle, fTime, strLink, videoId);
}

void TabSearch::addTrack(QString strArtist, QString strTitle, qreal fDuration, QString strUrl, QString videoId)
{
    VT_SCOPE("TabSearch::addTrack");
    if (!acceptingResults())
        return;
    if (m_waitWidget->isActive())
        m_waitWidget->deactivate();
    const QString key = strTitle.trimmed().toLower();
    for (const QString &existing : qAsConst(m_titleKeys)) {
        if (titleSimilarity(existing, key) > 90)
            return;
    }
    appendTrack(strArtist, strTitle, fDuration, strUrl, videoId);
}

int TabSearch::titleSimilarity(const QString &strExisting, const QString &strNew)
{
    const bool existingLonger = strExisting.size() >= strNew.size();
    QString rest = existingLonger ? strExisting : strNew;
    const QString &shorter = existingLonger ? strNew : strExisting;
    const int n = rest.size();
    if (n == 0)
        return 100; // two empty titles are the same title
    for (const QChar c : shorter)
        rest.remove(c, Qt::CaseSensitive);
    return int(100.0 - double(rest.size()) * 100.0 / n);
}

void TabSearch::appendTrack(const QString &strArtist, const QString &strTitle, double fTime,
                            const QString &strLink, const QString &videoId)
{
    m_titleKeys.append(strTitle.trimmed().toLower());
    auto *track = new Track(strArtist, strTitle, fTime, QUrl(strLink), videoId, this);
    addTopLevelItem(track);
    emit itemsCountChanged(topLevelItemCount());

    const int nId = ++m_lastRowId;
    m_rowsById.insert(nId, track);
    emit addRecord(nId, strLink, fTime, videoId);
}

void TabSearch::onBirateReaderBitrateReaded(int nId, qint64 nSize, int nBitrate)
{
    VT_SCOPE("TabSearch::onBirateReaderBitrateReaded");
    QMutexLocker locker(&m_resultMutex);
    Track *track = trackById(nId);
    if (!track) {
        VT_LOG << "[DEBUG(GUI);] Track is NULL";
        return;
    }
    track->setBitrate(nBitrate);
    track->setSize(nSize);
}

void TabSearch::resizeSections()
{
    // The viewport's width rather than the widget's: the frame and a vertical
    // scroll bar would otherwise push the duration past the right edge and
    // bring up a horizontal scroll bar.
    header()->resizeSection(0, viewport()->width() - kDurationColumnWidth);
    header()->resizeSection(1, kDurationColumnWidth);
}

void TabSearch::resizeEvent(QResizeEvent *event)
{
    Tab::resizeEvent(event);
    resizeSections();
}

void TabSearch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        event->ignore();
    Tab::keyPressEvent(event);
}
