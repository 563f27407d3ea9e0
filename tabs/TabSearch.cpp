/*
 * Runs one search page: it fills a tree of Track rows from the signals of its SearchSession,
 * resolves rows known only by a page into stream addresses, and shows failures and hints as notes
 * at the bottom. startSearch resets every per-search list and then asks the session to search by
 * text or look up a video id. The session's answers reach recordFound, pageRecordFound or
 * addTrack, and each of these goes through appendTrack, which gives the row a new id that
 * addRecord carries and the bitrate reader's answer looks up. Resolution requests are kept in
 * m_resolutions by key, or in m_pastedPages for pasted addresses, until onLinkResolved or
 * onLinkResolveFailed matches the key and the plug-in, releases any queued downloads and plays the
 * row waiting for its address.
 */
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
#include <QLabel>
#include <QMutexLocker>
#include <QResizeEvent>

namespace {
// Fixed width in pixels of the Duration column; the Title column gets the rest of the viewport.
const int kDurationColumnWidth = 100;
} // namespace

TabSearch::TabSearch(const QList<SearchPluginFactory> &factories, QWidget *parent)
    : Tab(parent)
{
    VT_SCOPE("TabSearch::TabSearch");
    m_bitrateReader = new CBitrateReader();
    // Created before loadPlugins, which connects this widget and sets whether it offers the page
    // resolver.
    m_waitWidget = new WaitWidget(this);

    loadPlugins(factories);
    // Queued, so the slot runs in this widget's thread whichever thread emits, and it looks the
    // row up by id under m_resultMutex.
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
    // Column -1 means no sort column, so rows keep their arrival order until the user clicks a
    // header.
    sortByColumn(-1, Qt::AscendingOrder);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    setColumnCount(2);
    setHeaderLabels({tr("Title"), tr("Duration")});
    // Fixed sections: resizeSections sets both widths on every resize.
    header()->setSectionResizeMode(QHeaderView::Fixed);
    resizeSections();

    connect(this, &TabSearch::itemDoubleClicked, this, &TabSearch::onItemDoubleClicked);
    // qOverload picks the one-argument startSearch, because two overloads exist.
    connect(m_waitWidget, &WaitWidget::needStartSearch, this, qOverload<QString>(&TabSearch::startSearch));
    m_waitWidget->showStart();

    // A child drawn over the bottom of the list; it stays hidden until addNote has something to
    // show.
    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("labelSearchNotes"));
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setStyleSheet(QStringLiteral(
        "QLabel#labelSearchNotes { background: #fff6d5; color: #5a4500; padding: 4px; font: 11px \"Arial\"; }"));
    m_noteLabel->hide();
}

TabSearch::~TabSearch()
{
    VT_SCOPE("TabSearch::~TabSearch");
    // The session is stopped before the rows and widgets below are torn down.
    stopSearch();
    // The reader is stopped and waited for before it is deleted, so it is not deleted while
    // running.
    if (m_bitrateReader->isRunning()) {
        m_bitrateReader->stop();
        m_bitrateReader->wait();
    }
    delete m_bitrateReader;
    m_bitrateReader = nullptr;
    // The painter forgets the playing row before clear() deletes the rows, so it holds no pointer
    // to a deleted item.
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
    connect(&m_session, &SearchSession::pageRecordFound, this, &TabSearch::pageRecordFound);
    connect(&m_session, &SearchSession::searchFailed, this, &TabSearch::searchFailed);
    connect(&m_session, &SearchSession::hint, this, [this](const QString &strHint) { addNote(strHint); });
    connect(&m_session, &SearchSession::linkResolved, this, &TabSearch::onLinkResolved);
    connect(&m_session, &SearchSession::linkResolveFailed, this, &TabSearch::onLinkResolveFailed);
    connect(m_waitWidget, &WaitWidget::needResolvePage, this, &TabSearch::resolvePastedPage);
    // The resolver is offered only when the session reports a resolver index of 0 or more;
    // setSourceEnabled repeats this because enabling or disabling a source can change it.
    m_waitWidget->setPageResolverAvailable(m_session.resolver() >= 0);
}

void TabSearch::setLoopPlaying(bool bLoop)
{
    m_loopPlaying = bLoop;
}

QString TabSearch::getTabTitleFormSearchQuery(const QString &strQuery)
{
    // Examples: a 5-character query is returned as it is; one of 11 characters is only padded,
    // giving 19; one of 30 is cut to 25 and padded to 33.
    QString caption = strQuery;
    if (caption.size() <= 10)
        return caption;
    if (caption.size() > 25)
        caption.truncate(25);
    return QStringLiteral("    ") % caption % QStringLiteral("    ");
}

void TabSearch::setSourceEnabled(int nIndex, bool bEnabled)
{
    m_session.setEnabled(nIndex, bEnabled);
    m_waitWidget->setPageResolverAvailable(m_session.resolver() >= 0);
}

void TabSearch::resolvePastedPage(const QString &strAddress, int nMaxHeight)
{
    VT_SCOPE("TabSearch::resolvePastedPage");
    // For height 720 and address A the key is "address:720@A"; the prefix sets these keys apart
    // from the video-id keys of resolutionKey, and onLinkResolved checks m_pastedPages first.
    const QString key = QStringLiteral("address:%1@%2").arg(nMaxHeight).arg(strAddress);
    // Recorded before the request is made; if the session refuses to ask, the entry is removed
    // again and the page is reported as failed.
    m_pastedPages.insert(key, strAddress);
    if (!m_session.resolve(m_session.resolver(), key, strAddress, nMaxHeight)) {
        m_pastedPages.remove(key);
        m_waitWidget->pageResolveFailed(strAddress);
    }
}

Track *TabSearch::trackById(int nId) const
{
    // value() gives a null QPointer for an unknown id, and a QPointer becomes null once its Track
    // is deleted, so an id from an earlier search yields nullptr.
    return m_rowsById.value(nId).data();
}

void TabSearch::startSearch(QString strQuery)
{
    // The one-argument form, used by the wait page, is always a text search.
    startSearch(strQuery, false);
}

void TabSearch::startSearch(QString strQuery, bool isVideoId)
{
    VT_SCOPE("TabSearch::startSearch");
    // Requests that arrive while the session is still stopping are dropped.
    if (m_session.isStopping())
        return;

    if (m_waitWidget->isActive())
        m_waitWidget->showWaiting();
    else
        m_waitWidget->activateWaiting();

    // The painter forgets the playing row before clear() deletes it; the history, ids, title keys,
    // failures and notes all belong to the old rows.
    m_painter->setPlayingItem(nullptr);
    m_history.clear();
    m_historyPos = -1;
    m_rowsById.clear();
    clear();
    m_titleKeys.clear();
    m_failures.clear();
    clearNotes();
    emit itemsCountChanged(0);

    m_query = strQuery.trimmed();
    // With m_fresh false, searching() now follows the session; clearing m_deferred makes a later
    // startDeferredSearch do nothing.
    m_fresh = false;
    m_cancelled = false;
    m_deferred = false;

    Pinger::instance()->addTask(Pinger::activeSearchUrl(m_query));

    // The session stops the running search before it asks the plug-ins.
    QString videoId;
    // There are three cases: the caller says the query is an id; the query parses as a YouTube
    // address, and m_query becomes the bare id; or it is plain text. A result of 0 from the
    // session means no source was asked, and the wait page says so.
    if (isVideoId) {
        VT_LOG << "Emit search video by id:" << m_query;
        m_videoSearch = true;
        emit startFindLink(m_query);
        if (m_session.lookUpById(m_query) == 0)
            m_waitWidget->showSearchFailed(tr("No checked search source can look up a video by its address"));
    } else if (getYouTubeVideoId(m_query, &videoId)) {
        VT_LOG << "Emit search video by id:" << strQuery;
        m_videoSearch = true;
        m_query = videoId;
        emit startFindLink(m_query);
        if (m_session.lookUpById(m_query) == 0)
            m_waitWidget->showSearchFailed(tr("No checked search source can look up a video by its address"));
    } else {
        m_videoSearch = false;
        VT_LOG << "Emit search to plugins with term :" << m_query;
        emit search(m_query);
        if (m_session.search(m_query) == 0)
            m_waitWidget->showSearchFailed(tr("No search source is checked (Edit, Search sources)"));
    }
}

void TabSearch::deferSearch(const QString &strQuery, bool isVideoId)
{
    VT_SCOPE("TabSearch::deferSearch");
    // Kept as stored, so an exit before the search runs stores it again.
    m_query = strQuery.trimmed();
    m_videoSearch = isVideoId;
    m_fresh = false;
    m_deferred = true;
    if (m_waitWidget->isActive())
        m_waitWidget->showWaiting();
    else
        m_waitWidget->activateWaiting();
}

void TabSearch::startDeferredSearch()
{
    // Runs with the stored query and kind, so startSearch trims the query again and clears
    // m_deferred.
    if (m_deferred)
        startSearch(m_query, m_videoSearch);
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

void TabSearch::cancelSearch()
{
    VT_SCOPE("TabSearch::cancelSearch");
    // This only acts while a search is running.
    if (!searching())
        return;
    VT_LOG << "Search cancelled: " << m_query;
    // Makes searchCompleted leave the "cancelled" message in place.
    m_cancelled = true;
    m_session.stop();
    if (m_waitWidget->isActive())
        m_waitWidget->showSearchFailed(tr("Search cancelled"));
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

void TabSearch::searchFailed(const QString &strReason, int nPlugin)
{
    VT_SCOPE("TabSearch::searchFailed");
    VT_LOG << "Search failed, plug-in" << nPlugin << ":" << strReason;
    // A reason that several plug-ins give is kept once.
    if (!m_failures.contains(strReason))
        m_failures.append(strReason);
}

void TabSearch::searchCompleted(int nCount)
{
    VT_SCOPE("TabSearch::searchCompleted");
    VT_LOG << "Search completed. Found" << nCount << "tracks";
    // Each plug-in's completion comes here; only the one that completes the whole session goes on.
    // nCount is the value of that last signal.
    if (!m_session.allCompleted())
        return;
    emit searchEnded();
    // The page already says that the search was cancelled.
    if (m_cancelled)
        return;
    // A failure is never passed off as "nothing found", nor shown instead of
    // the rows that other plug-ins found.
    if (m_waitWidget->isActive()) {
        // Every path that adds a row deactivates the wait page, so a page that is still active
        // means that no row has arrived.
        if (!m_failures.isEmpty())
            m_waitWidget->showSearchFailed(m_failures.join(QLatin1Char('\n')));
        else if (nCount == 0)
            m_waitWidget->showTracksNotFound();
    } else {
        // Rows are shown, so the failures become notes beneath them instead.
        for (const QString &failure : qAsConst(m_failures))
            addNote(failure);
    }
}

void TabSearch::pageRecordFound(const QString &strArtist, const QString &strTitle, double fTime,
                                const QString &strPage, const QString &videoId, int nPlugin)
{
    VT_SCOPE("TabSearch::pageRecordFound");
    if (m_waitWidget->isActive())
        m_waitWidget->deactivate();
    // The row has no link; it keeps its page and the index of the plug-in that found it, and
    // resolveTrack later asks that plug-in.
    appendTrack(strArtist, strTitle, fTime, QString(), videoId)->setPage(QUrl(strPage), nPlugin);
}

namespace {
QString resolutionKey(const QString &videoId, int nMaxHeight)
{
    // Example: id "abc" with height 720 gives "abc@720"; height 0 gives "abc", the sound-only key
    // that onLinkResolved compares with the row's videoId.
    return nMaxHeight > 0 ? videoId % QLatin1Char('@') % QString::number(nMaxHeight) : videoId;
}
} // namespace

bool TabSearch::resolveTrack(Track *pTrack, int nMaxHeight)
{
    VT_SCOPE("TabSearch::resolveTrack");
    const QString key = resolutionKey(pTrack->videoId(), nMaxHeight);
    const auto asked = m_resolutions.find(key);
    // Same key and same plug-in: nothing is asked again; the pending entry is pointed at this row
    // and its answer serves it.
    if (asked != m_resolutions.end() && asked->plugin == pTrack->plugin()) {
        // Asked already (maybe for a row of an earlier search): the answer
        // serves this row too.
        asked->track = pTrack;
        updateResolving(pTrack);
        return true;
    }
    VT_LOG << "Resolve" << key << pTrack->page().toString();
    // When the session refuses, the user gets a note and the caller gets false.
    if (!m_session.resolve(pTrack->plugin(), key, pTrack->page().toString(), nMaxHeight)) {
        addNote(tr("\"%1\" cannot be resolved: its source does not resolve page addresses").arg(pTrack->title()));
        return false;
    }
    // The entry starts with no downloads; requestDownload appends to it right after.
    m_resolutions.insert(key, PendingResolution{pTrack, pTrack->plugin(), {}});
    updateResolving(pTrack);
    return true;
}

void TabSearch::requestDownload(Track *pTrack, const QString &strFormat, bool bVideo, int nMaxHeight)
{
    VT_SCOPE("TabSearch::requestDownload");
    if (!resolveTrack(pTrack, nMaxHeight))
        return;
    // operator[] finds the entry that resolveTrack has just made or reused, so two downloads with
    // the same key share one request and both fire when it is answered.
    m_resolutions[resolutionKey(pTrack->videoId(), nMaxHeight)].downloads.append(
        {pTrack->artist(), pTrack->title(), strFormat, bVideo, pTrack->page(), pTrack->videoId(), nMaxHeight});
}

void TabSearch::updateResolving(Track *pTrack)
{
    bool resolving = false;
    // A row shows that it is resolving while any pending entry still points at it, such as a sound
    // request and a 720 request at the same time.
    for (const PendingResolution &pending : qAsConst(m_resolutions))
        resolving = resolving || pending.track == pTrack;
    pTrack->setResolving(resolving);
}

void TabSearch::onLinkResolved(const QString &strKey, const QString &strLink, const QString &strTitle, double,
                               const QString &strHeaders, int nPlugin)
{
    VT_SCOPE("TabSearch::onLinkResolved");
    // take() removes the pasted entry as it answers the wait page.
    if (m_pastedPages.contains(strKey)) {
        m_waitWidget->pageResolved(m_pastedPages.take(strKey), strTitle, strLink, strHeaders);
        return;
    }
    const auto it = m_resolutions.constFind(strKey);
    // An unknown key, or an answer from a plug-in other than the one asked, is ignored and leaves
    // the entry in place.
    if (it == m_resolutions.constEnd() || it->plugin != nPlugin)
        return;
    // Copied before erase, so updateResolving below no longer counts this entry.
    const PendingResolution pending = *it;
    m_resolutions.erase(it);
    // Downloads asked for go ahead even when a new search took their row.
    for (const DownloadRequest &download : pending.downloads)
        emit downloadResolved(download.artist, download.title, QUrl(strLink), download.format, download.video,
                              strHeaders, download.page, download.videoId, nPlugin, download.maxHeight);
    Track *track = pending.track;
    // The QPointer is null when a new search has deleted the row; its downloads have already been
    // sent.
    if (!track)
        return;
    updateResolving(track);
    // A sound-only address is what the row plays.
    if (strKey == track->videoId()) {
        track->setLink(QUrl(strLink));
        // The row plays only if it is still the one waiting to play; startTrack now finds a link
        // and emits play.
        if (track == m_pendingPlay)
            startTrack(track);
    }
}

void TabSearch::onLinkResolveFailed(const QString &strKey, const QString &strReason, int nPlugin)
{
    VT_SCOPE("TabSearch::onLinkResolveFailed");
    VT_LOG << "Not resolved" << strKey << ":" << strReason;
    if (m_pastedPages.contains(strKey)) {
        m_waitWidget->pageResolveFailed(m_pastedPages.take(strKey));
        return;
    }
    const auto it = m_resolutions.constFind(strKey);
    if (it == m_resolutions.constEnd() || it->plugin != nPlugin)
        return;
    const PendingResolution pending = *it;
    m_resolutions.erase(it);
    Track *track = pending.track;
    // With no row left, each queued download gets its own note.
    if (!track) {
        for (const DownloadRequest &download : pending.downloads)
            addNote(tr("\"%1\" cannot be downloaded: %2").arg(download.title, strReason));
        return;
    }
    updateResolving(track);
    // Only a failed sound-only resolution of the waiting row cancels its playback, and the
    // highlight is cleared only if it is still on that row.
    if (track == m_pendingPlay && strKey == track->videoId()) {
        m_pendingPlay = nullptr;
        if (m_painter->playingItem() == track)
            m_painter->setPlayingItem(nullptr);
    }
    addNote(tr("\"%1\" cannot be played or downloaded: %2").arg(track->title(), strReason));
}

void TabSearch::addNote(const QString &strNote)
{
    VT_SCOPE("TabSearch::addNote");
    VT_LOG << "Note:" << strNote;
    // A note that is already shown is not added again.
    if (m_notes.contains(strNote))
        return;
    m_notes.append(strNote);
    m_noteLabel->setText(m_notes.join(QLatin1Char('\n')));
    // The label is placed before it is shown, and raise() keeps it above the viewport.
    placeNotes();
    m_noteLabel->show();
    m_noteLabel->raise();
}

void TabSearch::clearNotes()
{
    m_notes.clear();
    m_noteLabel->clear();
    m_noteLabel->hide();
}

void TabSearch::placeNotes()
{
    const int width = this->width();
    // With word wrap the label reports its height for the full width, and it is anchored to the
    // bottom: a 400x300 tab and a label 40 high give the geometry (0, 260, 400, 40).
    const int height = m_noteLabel->heightForWidth(width);
    m_noteLabel->setGeometry(0, this->height() - height, width, height);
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
    // Results that come in after the session stops accepting them are dropped.
    if (!acceptingResults())
        return;
    if (m_waitWidget->isActive())
        m_waitWidget->deactivate();
    const QString key = strTitle.trimmed().toLower();
    for (const QString &existing : qAsConst(m_titleKeys)) {
        // A title more than 90 alike to any earlier title key of this search is dropped as a
        // duplicate.
        if (titleSimilarity(existing, key) > 90)
            return;
    }
    appendTrack(strArtist, strTitle, fDuration, strUrl, videoId);
}

int TabSearch::titleSimilarity(const QString &strExisting, const QString &strNew)
{
    const bool existingLonger = strExisting.size() >= strNew.size();
    // rest is a copy of the longer text, or of the existing one when both have the same length, so
    // the removals below leave both arguments unchanged.
    QString rest = existingLonger ? strExisting : strNew;
    const QString &shorter = existingLonger ? strNew : strExisting;
    const int n = rest.size();
    if (n == 0)
        return 100; // two empty titles are the same title
    for (const QChar c : shorter)
        rest.remove(c, Qt::CaseSensitive);
    return int(100.0 - double(rest.size()) * 100.0 / n);
}

Track *TabSearch::appendTrack(const QString &strArtist, const QString &strTitle, double fTime,
                              const QString &strLink, const QString &videoId)
{
    // The key is kept for every row, including rows from recordFound and pageRecordFound, which
    // are not checked against the earlier keys.
    m_titleKeys.append(strTitle.trimmed().toLower());
    auto *track = new Track(strArtist, strTitle, fTime, QUrl(strLink), videoId, this);
    addTopLevelItem(track);
    emit itemsCountChanged(topLevelItemCount());

    // Ids start at 1 and only grow; startSearch does not reset them, so an id from an earlier
    // search is missing from the cleared m_rowsById.
    const int nId = ++m_lastRowId;
    m_rowsById.insert(nId, track);
    emit addRecord(nId, strLink, fTime, videoId);
    return track;
}

void TabSearch::onBirateReaderBitrateReaded(int nId, qint64 nSize, int nBitrate)
{
    VT_SCOPE("TabSearch::onBirateReaderBitrateReaded");
    // The lookup and the updates run under m_resultMutex.
    QMutexLocker locker(&m_resultMutex);
    Track *track = trackById(nId);
    // Null when the id belongs to an earlier search or the row has been deleted.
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
    // The Duration column always keeps its fixed width.
    header()->resizeSection(1, kDurationColumnWidth);
}

void TabSearch::resizeEvent(QResizeEvent *event)
{
    Tab::resizeEvent(event);
    resizeSections();
    // The label is placed again only while it is shown; addNote places it when it next appears.
    if (m_noteLabel && m_noteLabel->isVisible())
        placeNotes();
}

void TabSearch::keyPressEvent(QKeyEvent *event)
{
    // Delete is marked ignored before the base handler runs, so unless that handler accepts it,
    // the key goes on to the parent.
    if (event->key() == Qt::Key_Delete)
        event->ignore();
    Tab::keyPressEvent(event);
}
