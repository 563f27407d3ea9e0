#pragma once

#include "downloads/PageSource.h"
#include "widgets/NotifyToolTip.h"
#include "plugin_api/ISearchPlugin.h"
#include "widgets/WindowDragger.h"

#include <QDir>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QUrl>

#include <phonon/phononnamespace.h>

class DialogFolderChanger;
class MprisService;
class Player;
class QAction;
class QLocalServer;
class QMenu;
class QSettings;
class QSizeGrip;
class Tab;
class TabDownloads;
class TabSearch;
class WindowMainForm;

// The program's main window and the hub between its parts: the search tabs,
// the downloads tab, the player, the persisted state, menus and tray.
//
// The implementation is split by concern:
//   WindowMain.cpp          construction, tabs, search, start-up, activation, exit
//   WindowMainPlayback.cpp  the play flow, player buttons and events
//   WindowMainDownloads.cpp download requests and the default format
//   WindowMainState.cpp     the persisted state and saving at session end
//   WindowMainMenus.cpp     menus, context menus and their actions
//   WindowMainChrome.cpp    title bar, window buttons, size grip and tray
//   WindowMainKeys.cpp      keyboard: play, pause, cancel a search, quit
class WindowMain : public QMainWindow
{
    Q_OBJECT
public:
    // Loads the search plug-ins from the plug-in folder.
    explicit WindowMain(QWidget *parent = nullptr);
    // Takes these factories instead (none: the window reports that there is
    // no plug-in and exits, as with an empty folder).
    explicit WindowMain(const QList<SearchPluginFactory> &factories, QWidget *parent = nullptr);
    ~WindowMain() override;

    // Restored tabs searching at once, besides the one in view.
    static constexpr int RestoredSearchesAtOnce = 3;

public slots:
    // ---- Download requests ----
    // strHeaders: a JSON object of request headers for the download;
    // source: the page the address was resolved from.
    void addTask(QString strArtist, QString strTitle, QUrl url, QString format, bool bVideoStream,
                 const QString &strHeaders = QString(), const PageSource &source = PageSource());
    // strPage: the pasted page a plug-in resolved, with the height asked
    // for and the headers it named; empty for an address read directly.
    void addTaskFromYoutube(QString strArtist, QString strTitle, QUrl url, QString strDestination,
                            QString sQuality, QString sFormat, QString strHeaders = QString(),
                            QString strPage = QString(), int nMaxHeight = 0);

private slots:
    // ---- Downloads area ----
    void showDownloads(bool bShow);
    void changeDownloadsView(bool bShow);

    // ---- Playback control ----
    void play(bool bNext, bool bFinish);
    void play(bool bNext) { play(bNext, false); }
    void play() { play(false, false); }
    void onTabPlay(QString strArtist, QString strTitle, QString strDuration, QUrl url, Tab *pTab);
    void onTabPause();
    void onPlayerFinished();
    void onPlayerStateChanged(Phonon::State oldState, Phonon::State newState);
    void onPlayerTick();
    void on_toolButtonVolumeOff_clicked();
    void on_toolButtonFull_clicked();
    void on_buttonPlay_clicked();
    void on_buttonPrevious_clicked();
    void on_buttonStop_clicked();
    void on_buttonNext_clicked();
    void on_checkBoxShuffle_stateChanged(int arg1);
    void on_checkBoxRandom_stateChanged(int arg1);

    // ---- Tabs and search ----
    void onTabSearch(QString strQuery);
    void search(QString strQuery);
    void addTabSearch();
    // bShow false: added behind the tab in view (showing each tab of a large
    // store in turn costs time in proportion to the tabs already there).
    TabSearch *newTabSearch(bool bShow);
    void onNewTab(bool);
    void onCloseTab(bool);
    void onTabMiddleClick(int index);
    void on_comboBoxSearch_activated(QString strText);
    void on_toolButtonTabNew_clicked();
    void on_tabWidget_tabCloseRequested(int nIndex);
    void onTabWidgetCurrentChanged(int nIndex);
    void ButtonSearchClicked();
    void on_actionCloseActiveTab_triggered();
    void on_actionCloseOtherTabs_triggered();
    void on_actionNewSearch_triggered();

    // ---- Start-up, activation, exit ----
    void postInitialization();
    void onNeedActivateWindow();
    void on_actionExit_triggered();

    // ---- Context menus, tray and window chrome ----
    void onTabDownloadsCustomContextMenuRequested(QPoint point);
    void onTabSearchCustomContextMenuRequested(QPoint point);
    void on_tabWidget_customContextMenuRequested(QPoint point);
    void onSystemTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onOpenInFolder(bool);
    void onHowToUse(bool);
    void on_toolButtonTitleClose_clicked();
    void on_toolButtonTitleMaximize_clicked();
    void on_toolButtonTitleRestore_clicked();

    // ---- Menu actions ----
    void on_actionDirectoryDownloads_triggered();
    void on_actionDownloadsShow_triggered(bool bChecked);
    void on_actionDownloadsResume_triggered();
    void on_actionDownloadsStop_triggered();
    void on_actionDownloadsRemove_triggered();
    void on_actionForum_triggered();
    void on_actionFAQ_triggered();
    void on_actionAbout_triggered();
    void on_actionTabSearchPlay_triggered();
    void on_actionTabDownloadsPlay_triggered();
    void on_actionTabDownloadsResume_triggered();
    void on_actionTabDownloadsStop_triggered();
    void on_actionTabDownloadsRemove_triggered();
    void on_actionClearHistory_triggered();
    void on_actionTabPlaylistPlay_triggered();

    // ---- Download requests, default format, notifications ----
    void onFrameLinkClicked(QUrl url);
    void onNeedShowNotify(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                          QString strSize);
    void onNewDefaultFormat(bool);
    void setDefaultFormat(QString newFormat, bool isVideo);
    void onDownload(QString format, bool bVideoFormat);
    void onWatchVideo(bool);
    void onDownloadAudioFormat(bool);
    void onDownloadVideoFormat(bool);

protected:
    // ---- Window chrome ----
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- Construction ----
    WindowMain(const QList<SearchPluginFactory> *factories, QWidget *parent);
    void loadPlugins();
    void initGui();
    void initDownloadsArea();
    void initTabShortcuts();
    void initKeyboard();
    // Return or Enter on the rows of this tab plays the first selected one.
    void addRowShortcuts(Tab *pTab);
    void playFirstSelected(Tab *pTab);
    void onPlayPauseKey();
    void cancelSearch();
    // Edit menu: "Send usage statistics".
    void initUsageStatistics();
    void onUsageStatisticsToggled(bool bSend);
    // Tray menu: show or hide the window, play or pause, next.
    void updateTrayMenu();
    void onTrayShowHide();
    void initPlayer();
    void initMenus();
    void initSystemTrayIcon();
    void initTitleBar();
    // Edit menu: "Search sources" and "yt-dlp program...".
    void initSourcesMenu();
    bool sourceChecked(const QString &strSource) const;
    // A search of the tab goes only to the checked sources.
    void applySources(TabSearch *pTab) const;
    void onSearchSourceToggled(bool bChecked);
    void onChooseYtDlpProgram();

    // ---- Tabs ----
    QString generateTabName() const;
    // A page became current; strText is its caption. Called on the tab
    // widget's currentChanged (QTabWidget has no "selected" signal).
    void on_tabWidget_selected(QString strText);
    TabSearch *currentTabSearch() const;

    // ---- Persisted state (true saves, false loads) ----
    void serializePlayer(bool bSave);
    void serializeOptions(bool bSave);
    void serializeQueries(bool bSave);
    // Starts restored searches: the tab in view at once, the others in
    // order while fewer than RestoredSearchesAtOnce tabs are searching.
    void runRestoredSearches();
    void setTabQuery(int nIndex, const QString &strQuery);
    bool m_restoringQueries = false; // the tabs are being made: nothing starts yet
    void serializeTasks(bool bSave);
    // All four, in the order of Exit: tasks, queries, options, volume.
    // Exit, SIGTERM, the end of the session and the end of the event loop
    // all save through here; nothing is saved before the state was read.
    void saveState();
    // The window's place: restored at construction, kept on a visible screen.
    void restoreWindowGeometry();
    void saveWindowGeometry();
    // Saves the state when the session ends or SIGTERM arrives.
    void initStateSaving();

    // ---- Download requests ----
    bool isKnownFormat(const QString &format, bool *pVideo) const;

    WindowMainForm *m_ui = nullptr;

    QString m_defaultFormat;
    QStringList audioFormats;
    QStringList videoFormats;
    QSettings *m_pSettings = nullptr;
    QDir downloadsDirectory;
    QList<SearchPluginFactory> m_factories;
    QStringList m_sourceNames; // of the factories, in their order

    Player *m_pPlayer = nullptr;
    MprisService *m_pMpris = nullptr;
    QSystemTrayIcon *m_pTrayIcon = nullptr;
    TabDownloads *m_pTabDownloads = nullptr;
    NotifyToolTip *m_pNotifier = nullptr;
    DialogFolderChanger *m_pFolderChanger = nullptr;

    // Menus built by initMenus.
    QMenu *m_pTrayMenu = nullptr;
    QMenu *m_pDownloadsRowMenu = nullptr;
    QMenu *m_pSearchRowMenu = nullptr;
    QMenu *m_pTabBarMenu = nullptr;
    QMenu *m_pDefaultFormatMenu = nullptr;
    QMenu *m_pSourcesMenu = nullptr;
    QAction *m_pActionYtDlpProgram = nullptr;
    QMenu *m_pDownloadAsMenu = nullptr;
    QAction *m_pActionWatchVideo = nullptr;
    QAction *m_pActionOpenInFolder = nullptr;
    QAction *m_pActionEndReason = nullptr; // why a failed row failed, atop its menu
    QAction *m_pActionHowToUse = nullptr;

    // Window-wide tab shortcuts.
    QAction *m_pActionNewTab = nullptr;
    QAction *m_pActionCloseTab = nullptr;
    // Keyboard.
    QAction *m_pActionPlayPause = nullptr;
    QAction *m_pActionCancelSearch = nullptr;
    QAction *m_pActionUsageStatistics = nullptr;
    // Tray menu entries before Exit.
    QAction *m_pActionTrayShow = nullptr;
    QAction *m_pActionTrayPlayPause = nullptr;
    QAction *m_pActionTrayNext = nullptr;

    QPointer<Tab> playingTab;
    int playErrorCount = 0;

    QLocalServer *m_pLocalServer = nullptr;

    // The stored state is written back only after it has been read.
    bool m_stateLoaded = false;

    // Window chrome.
    QSize m_menuBarSizeHint;
    QSizeGrip *m_pSizeGrip = nullptr;
    bool m_bMaximized = false;
    WindowDragger m_dragger;
    QRect m_savedGeometry;
};
