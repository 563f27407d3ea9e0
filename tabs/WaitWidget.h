#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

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

    // The hint line under the query box for search mode (true) or video
    // address mode (false).
    static QString hintText(bool bSearchMode);

signals:
    void needStartSearch(QString text);
    void needGetInfo(QString sVideo);
    void needSelectDirectoryAndMoveToDowloads(QString sTitle, QString sUrl);
    void needChangeUrlToValid();
    void addTaskFromUrl(QString strArtist, QString strTitle, QUrl url, QString strDir,
                        QString strQuality, QString strFormat);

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
    DialogFolderChanger *m_folderDialog;
    QString m_lastFolder;
};
