#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class DialogFolderChanger;
class QMovie;
class WatchPageRequest;

namespace Ui {
class WaitWidget;
}

// The start page that covers a search tab's result list: the query box with
// its two modes (search words / a video's watch-page address), the waiting
// animation while a search runs, and the status texts "Tracks not found" and
// "Bad url".
class WaitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WaitWidget(QWidget *parent);
    ~WaitWidget() override;

    bool isActive() const { return m_active; }
    bool isSearchMode() const { return m_searchMode; }
    void deactivate();
    void showStart();
    void showWaiting();
    void activateWaiting();
    void showTracksNotFound();
    // Like "Tracks not found", with the reason the search failed instead.
    void showSearchFailed(const QString &strReason);

    // Whether an address the watch-page reader cannot read goes on to a
    // plug-in that resolves page addresses (needResolvePage) before "Bad url".
    void setPageResolverAvailable(bool bAvailable) { m_resolverAvailable = bAvailable; }
    // The answer for the address of needResolvePage; an answer for any other
    // address (or after a stop) is dropped.
    // strHeaders: the request headers the plug-in named for the stream.
    void pageResolved(const QString &strAddress, const QString &strTitle, const QString &strUrl,
                      const QString &strHeaders = QString());
    void pageResolveFailed(const QString &strAddress);

    // The hint line under the query box for search mode (true) or video
    // address mode (false).
    static QString hintText(bool bSearchMode);

    // Where the folder chooser for a pasted video's download opens until the
    // user has chosen one here: the program's download folder, read when the
    // chooser opens (it can change at any time).
    void setDownloadFolderSource(std::function<QString()> source) { m_downloadFolder = std::move(source); }

signals:
    void needStartSearch(QString text);
    void needGetInfo(QString sVideo);
    void needSelectDirectoryAndMoveToDowloads(QString sTitle, QString sUrl);
    void needChangeUrlToValid();
    // maxHeight 0: sound only, else the height of the chosen video quality.
    void needResolvePage(QString strAddress, int nMaxHeight);
    // A page resolved by a plug-in adds its address, the height asked for
    // and the headers the plug-in named.
    void addTaskFromUrl(QString strArtist, QString strTitle, QUrl url, QString strDir,
                        QString strQuality, QString strFormat, QString strHeaders = QString(),
                        QString strPage = QString(), int nMaxHeight = 0);

public slots:
    void ComboBoxActivate(QString text);
    void ButtonSearchClicked();
    void changeType();
    void getInfoFromUrl(QString text);
    void selectDirectoryAndMoveToDowloads(QString sTitle, QString sUrl);
    void showBadUrlText();
    void stopGettingVideo();

private slots:
    void checkChangedFormat(int iIndexChanged);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startFromText(const QString &text);
    void onWatchPageFailed();
    void showSearchEnd(const QString &strText);
    void hideControlsForWaiting();
    void stopSuggestions();
    void clearQueryText();
    void applyModeToQueryBox();
    QString queryText() const;

    Ui::WaitWidget *m_ui;
    QMovie *m_movie;
    bool m_active = false;
    bool m_controlsShown = false;
    bool m_searchMode = true;
    // Fetches and reads the watch page of a pasted address.
    WatchPageRequest *m_watchPage;
    // Created without parent: a top-level dialog.
    DialogFolderChanger *m_folderDialog = nullptr;
    QString m_lastFolder;
    bool m_resolverAvailable = false;
    QString m_pageAddress;      // being read by the watch-page reader
    QString m_resolvingAddress; // handed on to a plug-in
    int m_resolvingHeight = 0;
    // The page the plug-in resolved, while its download is being added.
    QString m_resolvedPage;
    QString m_resolvedHeaders;
    std::function<QString()> m_downloadFolder;
};
