#pragma once

#include "tabs/SearchSession.h"
#include "tabs/Tab.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class CBitrateReader;
class QLabel;
class QKeyEvent;
class QResizeEvent;
class QTreeWidgetItem;
class Track;
class WaitWidget;

// A page of search results. Each tab has its own search session (its own
// plug-in objects from the loaded factories, in its own worker thread); it
// lists the results of one query at a time and decides which row plays next.
class TabSearch : public Tab
{
    Q_OBJECT
public:
    TabSearch(const QList<SearchPluginFactory> &factories, QWidget *parent);
    ~TabSearch() override;

    int type() override { return KindSearch; }
    void setLoopPlaying(bool bLoop) override;

    // The caption of a tab for a query: short queries as they are, longer
    // ones cut to 25 characters and padded with four blanks on each side.
    static QString getTabTitleFormSearchQuery(const QString &strQuery);

    // How alike an existing title key and a new one are, 0..100: the share
    // of the longer text that is made of characters of the shorter one.
    static int titleSimilarity(const QString &strExisting, const QString &strNew);

    QString query() const { return m_query; }
    bool videoSearch() const { return m_videoSearch; }
    bool fresh() const { return m_fresh; }
    // Not every source asked has answered yet.
    bool searching() const { return !m_fresh && !m_deferred && !m_session.allCompleted(); }
    // A restored query waits in its tab until the window starts it, so a
    // large store does not start every search at once.
    void deferSearch(const QString &strQuery, bool isVideoId);
    bool deferred() const { return m_deferred; }
    void startDeferredSearch();
    bool loopPlaying() const { return m_loopPlaying; }
    int pluginCount() const { return m_session.pluginCount(); }
    WaitWidget *waitWidget() const { return m_waitWidget; }
    QThread *searchThread() { return m_session.thread(); }

    // Rows that were added in the current search, by the id addRecord carried.
    Track *trackById(int nId) const;

    // A download of a row known by its page only starts once the plug-in
    // that found it has resolved the page: downloadResolved then carries the
    // stream address.
    struct DownloadRequest
    {
        QString artist;
        QString title;
        QString format;
        bool video = false;
        QUrl page;
        QString videoId;
        int maxHeight = 0;
    };
    void requestDownload(Track *pTrack, const QString &strFormat, bool bVideo, int nMaxHeight);

    // Whether later searches go to the plug-in of that index (the order of
    // the factories); all do at first.
    void setSourceEnabled(int nIndex, bool bEnabled);
    SearchSession *session() { return &m_session; }

    // The notes shown at the bottom of the page: what a plug-in reported
    // beside its rows (a failure, a hint). Cleared by each search.
    QStringList notes() const { return m_notes; }

signals:
    void search(QString strQuery);
    // Every plug-in asked has reported the end of the tab's search.
    void searchEnded();
    void stop();
    void addRecord(int nId, QString strLink, double fDuration, QString videoId);
    void startFindLink(QString strId);
    // page, videoId, nPlugin (its index) and nMaxHeight: what was resolved,
    // kept with the download to renew its address.
    void downloadResolved(QString strArtist, QString strTitle, QUrl url, QString strFormat, bool bVideo,
                          QString strHeaders, QUrl page, QString videoId, int nPlugin, int nMaxHeight);

public slots:
    virtual void searchStarted();
    virtual void searchCompleted(int nCount);
    virtual void recordFound(QString strArtist, QString strTitle, double fTime, QString strLink,
                             QString videoId);
    virtual void searchError(int nErrorCode);
    void pageRecordFound(const QString &strArtist, const QString &strTitle, double fTime, const QString &strPage,
                         const QString &videoId, int nPlugin);
    void searchFailed(const QString &strReason, int nPlugin);
    void addNote(const QString &strNote);

    void playSelected() override;
    void playCurrent() override;
    void playNext(bool bRandom) override;
    void playPrevious(bool bRandom) override;
    void pauseCurrent() override;

    void startSearch(QString strQuery, bool isVideoId);
    void startSearch(QString strQuery);
    bool getYouTubeVideoId(QString link, QString *videoId);
    void stopSearch();
    // The user gave up waiting: the search stops, the rows found so far
    // stay, and a page still waiting says that the search was cancelled.
    void cancelSearch();
    void onFindLink(QString);
    void onGetLinkError(QString);

private slots:
    void addTrack(QString strArtist, QString strTitle, qreal fDuration, QString strUrl, QString videoId);
    void onBirateReaderBitrateReaded(int nId, qint64 nSize, int nBitrate);
    void onItemDoubleClicked(QTreeWidgetItem *pItem, int nColumn);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadPlugins(const QList<SearchPluginFactory> &factories);
    Track *appendTrack(const QString &strArtist, const QString &strTitle, double fTime,
                       const QString &strLink, const QString &videoId);
    void clearNotes();
    void placeNotes();
    // Asks the plug-in that found a row known by its page for its stream
    // address (maxHeight 0: sound only); the row shows that it is being
    // resolved until the answer comes. False when nothing could be asked.
    bool resolveTrack(Track *pTrack, int nMaxHeight);
    void onLinkResolved(const QString &strKey, const QString &strLink, const QString &strTitle, double fDuration,
                        const QString &strHeaders, int nPlugin);
    void onLinkResolveFailed(const QString &strKey, const QString &strReason, int nPlugin);
    void updateResolving(Track *pTrack);
    // A pasted address the watch-page reader could not read.
    void resolvePastedPage(const QString &strAddress, int nMaxHeight);
    bool acceptingResults() const { return m_session.acceptingResults(); }
    void resizeSections();

    Track *trackAt(int nRow) const;
    int playingRow() const;
    void startTrack(Track *pTrack);
    void historyPush(Track *pTrack);
    Track *historyForward();
    Track *historyBack();

    // Declared first so it goes last: the plug-ins are deleted after the rows.
    SearchSession m_session;
    QMutex m_resultMutex;
    CBitrateReader *m_bitrateReader = nullptr;
    WaitWidget *m_waitWidget = nullptr;
    QString m_query;
    bool m_videoSearch = false;
    QStringList m_titleKeys;
    bool m_fresh = true;
    bool m_cancelled = false; // the current search
    bool m_deferred = false;  // m_query waits for startDeferredSearch()
    bool m_loopPlaying = false;
    QList<Track *> m_history;
    int m_historyPos = -1;
    QStringList m_failures; // of the current search
    QPointer<Track> m_pendingPlay; // plays once its stream address is resolved
    // Resolutions asked and not answered yet, by the key the answer carries:
    // the video id and the height asked for.
    struct PendingResolution
    {
        QPointer<Track> track;
        int plugin = -1;
        QList<DownloadRequest> downloads;
    };
    QHash<QString, PendingResolution> m_resolutions;
    QHash<QString, QString> m_pastedPages; // resolution key -> pasted address
    QStringList m_notes;
    QLabel *m_noteLabel = nullptr;

    // Rows of the current search by id; ids are never reused, so a late
    // result for a row of an earlier search finds nothing.
    QHash<int, QPointer<Track>> m_rowsById;
    int m_lastRowId = 0;
};
