/*
 * Holds the pointers and private build steps behind the main window's form. Every public pointer
 * starts null and is filled only by setupUi. The widgets are owned through Qt parenting to the
 * window, not by this struct. The window reaches its widgets through these fields after setup.
 */
#pragma once

class CompleterComboBox;
class QAction;
class QCheckBox;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolButton;
class WebView;
class QWidget;
class TabWidget;

// The main window's widget tree and actions, built in code. Every object
// carries its name, and setupUi() ends with connectSlotsByName, so the
// window's "on_<object>_<signal>" slots are connected as with a designer form.
class WindowMainForm
{
public:
    // Call once per window before reading any field. Afterwards every pointer below is non-null.
    void setupUi(QMainWindow *window);

    // Parent of nearly all row widgets, so it must be created before the row helpers run.
    QWidget *centralWidget = nullptr;

    QWidget *widgetTitleBar = nullptr;
    QLabel *labelTitleBarCaption = nullptr;
    QLabel *labelTitleBarSpacer = nullptr;

    QWidget *widgetTitleButtons = nullptr;
    QToolButton *toolButtonTitleClose = nullptr;
    QToolButton *toolButtonTitleMaximize = nullptr;
    QToolButton *toolButtonTitleRestore = nullptr;

    QWidget *widgetMain = nullptr;
    QPushButton *buttonPrevious = nullptr;
    QPushButton *buttonPlay = nullptr;
    QPushButton *buttonStop = nullptr;
    QPushButton *buttonNext = nullptr;
    QToolButton *toolButtonVolumeOff = nullptr;
    // An empty fixed-size widget in the player row.
    QWidget *placeVolumeSlider = nullptr;
    QToolButton *toolButtonFull = nullptr;
    QWidget *widgetTrackInfo = nullptr;
    QLabel *labelTimeCurrent = nullptr;
    QLabel *labelTimeTotal = nullptr;
    // An empty widget taking spare width between the two time labels.
    QWidget *placeSeekSlider = nullptr;
    QLabel *labelTrackArtist = nullptr;
    CompleterComboBox *comboBoxSearch = nullptr;

    QWidget *widgetTabButtons = nullptr;
    QToolButton *toolButtonTabNew = nullptr;
    // Its custom context-menu policy routes right-clicks to a window slot by name.
    TabWidget *tabWidget = nullptr;

    QWidget *widget_downloads = nullptr;
    // Held at one pixel high in the layout.
    WebView *webView = nullptr;

    QWidget *widgetStatus = nullptr;
    QCheckBox *checkBoxShuffle = nullptr;
    QCheckBox *checkBoxRandom = nullptr;

    QMenuBar *menuBar = nullptr;
    QMenu *menuFile = nullptr;
    QMenu *menuEdit = nullptr;
    QMenu *menuDownloads = nullptr;
    QMenu *menuHelp = nullptr;

    // Actions are parented to the window; most have no menu place in the form itself.
    QAction *actionExit = nullptr;
    QAction *actionDirectoryDownloads = nullptr;
    QAction *actionDownloadsShow = nullptr;
    QAction *actionDownloadsResume = nullptr;
    QAction *actionDownloadsStop = nullptr;
    QAction *actionDownloadsRemove = nullptr;
    QAction *actionForum = nullptr;
    QAction *actionFAQ = nullptr;
    QAction *actionAbout = nullptr;
    QAction *actionTabSearchPlay = nullptr;
    QAction *actionTabDownloadsPlay = nullptr;
    QAction *actionTabDownloadsResume = nullptr;
    QAction *actionTabDownloadsStop = nullptr;
    QAction *actionTabDownloadsRemove = nullptr;
    QAction *actionClearHistory = nullptr;
    QAction *actionTabPlaylistPlay = nullptr;
    QAction *actionDownload = nullptr;
    QAction *actionRemove = nullptr;
    QAction *actionBuyAtITunes = nullptr;
    QAction *actionCloseActiveTab = nullptr;
    QAction *actionCloseOtherTabs = nullptr;
    QAction *actionNewSearch = nullptr;
    QAction *actionNewPlaylist = nullptr;

private:
    // Each helper parents its widgets to centralWidget and fills only its own fields; setupUi
    // places the results in the column.
    void setupTitleRow(QMainWindow *window);
    void setupPlayerRow();
    void setupTabs();
    void setupStatusRow();
    void setupActionsAndMenus(QMainWindow *window);
};
