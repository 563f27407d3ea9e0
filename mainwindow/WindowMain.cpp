/*
 * Builds and runs the main window. It keeps a local server so that a second start can bring this
 * window forward, takes search plugin factories from the caller or loads them, and manages the
 * search tabs, the search box, activation and exit. The constructor sets up the widgets, menus,
 * shortcuts, tray and player in a fixed order, then defers postInitialization to the event loop;
 * that step checks for plugins and restores the stored state before state saving is enabled.
 * newTabSearch makes each tab and wires its signals back to the window, and closing tabs always
 * leaves at least one open.
 */
#include "mainwindow/WindowMain.h"

#include "app/AppPaths.h"
#include "app/PluginLoader.h"
#include "app/SingleInstance.h"
#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "net/Pinger.h"
#include "tabs/CompleterComboBox.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "tabs/WaitWidget.h"
#include "widgets/CustomMsgBox.h"
#include "widgets/DialogFolderChanger.h"
#include "widgets/WebView.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QSettings>
#include <QSizeGrip>
#include <QTimer>
#include <QToolButton>

namespace {
// Captions are "Untitled", "Untitled1", ... up to this many candidates.
const int kMaxUntitled = 1000;
// A query this long no longer fits the caption; it becomes the tool tip too.
const int kToolTipQueryLength = 25;
} // namespace

// A null factory list makes the main constructor load the plugins itself.
WindowMain::WindowMain(QWidget *parent)
    : WindowMain(nullptr, parent)
{
}

// Takes the caller's factories instead, so no plugins are loaded.
WindowMain::WindowMain(const QList<SearchPluginFactory> &factories, QWidget *parent)
    : WindowMain(&factories, parent)
{
}

WindowMain::WindowMain(const QList<SearchPluginFactory> *factories, QWidget *parent)
    : QMainWindow(parent, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint)
    , m_ui(new WindowMainForm)
{
    VT_SCOPE("WindowMain::WindowMain");
    // The settings object is a child of the window and is deleted with it.
    m_pSettings = new QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName(), this);
    downloadsDirectory.setPath(AppPaths::defaultDownloadsFolder(tr("%1/Downloads")));
    m_pLocalServer = new QLocalServer(this);

    QCoreApplication::processEvents();
    // A failed listen is only logged, and start-up goes on.
    if (!SingleInstance::listen(m_pLocalServer)) {
        VT_LOG << "Local server does not listen: " << m_pLocalServer->errorString();
    }
    // Every incoming connection activates this window, whatever it sends.
    connect(m_pLocalServer, &QLocalServer::newConnection, this, &WindowMain::onNeedActivateWindow);

    // The form must exist before the init calls below, which use its widgets.
    m_ui->setupUi(this);
    // Given factories are copied; otherwise loadPlugins gets the factories and the source names
    // from PluginLoader.
    if (factories)
        m_factories = *factories;
    else
        loadPlugins();

    audioFormats << QStringLiteral("mp3") << QStringLiteral("ac3") << QStringLiteral("aac") << QStringLiteral("ogg")
                 << QStringLiteral("wav") << QStringLiteral("wma");
    videoFormats << QStringLiteral("avi") << QStringLiteral("flv") << QStringLiteral("mp4") << QStringLiteral("mpeg")
                 << QStringLiteral("mov") << QStringLiteral("wmv");

    // These steps rely on the form and factories set up above; for example, the first tab made in
    // initGui already gets the factories.
    initGui();
    initMenus();
    initSourcesMenu();
    initUsageStatistics();
    initTabShortcuts();
    initKeyboard();
    initSystemTrayIcon();
    initTitleBar();
    initPlayer();
    restoreWindowGeometry();

    QCoreApplication::processEvents();
    // A zero-delay single shot runs postInitialization once control reaches the event loop, after
    // the constructor has returned.
    QTimer::singleShot(0, this, &WindowMain::postInitialization);
}

WindowMain::~WindowMain()
{
    VT_SCOPE("WindowMain::~WindowMain");
    // The menus and the folder changer are deleted here by hand; the folder changer is made
    // without a parent in initGui.
    delete m_pTrayMenu;
    delete m_pDownloadsRowMenu;
    delete m_pSearchRowMenu;
    delete m_pTabBarMenu;
    // The player is a child of the window and goes with it.
    delete m_pFolderChanger;
    Pinger::destroy();
    delete m_ui;
}

void WindowMain::loadPlugins()
{
    VT_SCOPE("WindowMain::loadPlugins");
    m_factories = PluginLoader::load(this, &m_sourceNames);
}

void WindowMain::initGui()
{
    VT_SCOPE("WindowMain::initGui");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    setMouseTracking(true);
    installEventFilter(this);

    m_ui->placeSeekSlider->setEnabled(false);

    m_pNotifier = NotifyToolTip::instance();
    m_pFolderChanger = new DialogFolderChanger();
    m_pSizeGrip = new QSizeGrip(this);
    m_pSizeGrip->hide(); // the resize event places and shows it

    m_ui->tabWidget->setCornerWidget(m_ui->widgetTabButtons, Qt::TopLeftCorner);
    connect(m_ui->tabWidget, &TabWidget::tabMiddleClick, this, &WindowMain::onTabMiddleClick);
    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &WindowMain::onTabWidgetCurrentChanged);
    // Ensures there is a search tab from the start.
    if (m_ui->tabWidget->count() == 0)
        addTabSearch();

    initDownloadsArea();

    connect(m_ui->comboBoxSearch, &CompleterComboBox::mousePressed, this, &WindowMain::ButtonSearchClicked);

    m_ui->webView->setDelegateLinks(true);
    connect(m_ui->webView, &WebView::linkClicked, this, &WindowMain::onFrameLinkClicked);
    m_ui->webView->hide();
}

void WindowMain::initTabShortcuts()
{
    VT_SCOPE("WindowMain::initTabShortcuts");
    m_pActionNewTab = new QAction(tr("open new search tab"), this);
    m_pActionNewTab->setShortcuts({QKeySequence(tr("Ctrl+T")), QKeySequence(tr("Ctrl+N"))});
    m_pActionNewTab->setShortcutContext(Qt::WindowShortcut);
    connect(m_pActionNewTab, &QAction::triggered, this, &WindowMain::onNewTab);
    addAction(m_pActionNewTab);

    m_pActionCloseTab = new QAction(tr("close current search tab"), this);
    m_pActionCloseTab->setShortcut(QKeySequence(tr("Ctrl+W")));
    m_pActionCloseTab->setShortcutContext(Qt::WindowShortcut);
    connect(m_pActionCloseTab, &QAction::triggered, this, &WindowMain::onCloseTab);
    addAction(m_pActionCloseTab);
}

// ---- Tabs ----

void WindowMain::addTabSearch()
{
    newTabSearch(true);
}

TabSearch *WindowMain::newTabSearch(bool bShow)
{
    VT_SCOPE("WindowMain::addTabSearch");
    // Every tab gets the same factory list, so all tabs search with the same plugins.
    auto *tab = new TabSearch(m_factories, m_ui->tabWidget);
    applySources(tab);
    // The plugin index from the tab is turned into a name through m_sourceNames; an unknown index
    // gives a default-constructed name.
    connect(tab, &TabSearch::downloadResolved, this,
            [this](const QString &strArtist, const QString &strTitle, const QUrl &url, const QString &strFormat,
                   bool bVideo, const QString &strHeaders, const QUrl &page, const QString &videoId, int nPlugin,
                   int nMaxHeight) {
                addTask(strArtist, strTitle, url, strFormat, bVideo, strHeaders,
                        PageSource{page, videoId, m_sourceNames.value(nPlugin), nMaxHeight});
            });
    connect(tab, &TabSearch::customContextMenuRequested, this, &WindowMain::onTabSearchCustomContextMenuRequested);
    connect(tab, &Tab::play, this, &WindowMain::onTabPlay);
    connect(tab, &TabSearch::search, this, &WindowMain::onTabSearch);
    // Each finished search also calls runRestoredSearches, as each tab change does.
    connect(tab, &TabSearch::searchEnded, this, &WindowMain::runRestoredSearches);
    connect(tab, &Tab::onStartPlaying, this, &WindowMain::onNeedShowNotify);
    connect(tab->waitWidget(), &WaitWidget::addTaskFromUrl, this, &WindowMain::addTaskFromYoutube);
    addRowShortcuts(tab);
    // The folder is read when the wait widget asks for it, so a later change of downloadsDirectory
    // is seen.
    tab->waitWidget()->setDownloadFolderSource([this] { return downloadsDirectory.absolutePath(); });
    const int index = m_ui->tabWidget->addTab(tab, generateTabName());
    if (bShow)
        m_ui->tabWidget->setCurrentIndex(index);
    return tab;
}

QString WindowMain::generateTabName() const
{
    const TabWidget *tabs = m_ui->tabWidget;
    auto taken = [tabs](const QString &caption) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption)
                return true;
        }
        return false;
    };

    // The first caption not in use wins: with "Untitled" and "Untitled1" open, the result is
    // "Untitled2". After "Untitled999" the loop stops and that candidate is returned without being
    // checked.
    QString candidate = tr("Untitled");
    for (int n = 1; n < kMaxUntitled; ++n) {
        if (!taken(candidate))
            return candidate;
        candidate = tr("Untitled%1").arg(n);
    }
    return candidate;
}

TabSearch *WindowMain::currentTabSearch() const
{
    auto *tab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget());
    // Null when the current page is not a search tab, such as the downloads tab.
    return tab && tab->type() == Tab::KindSearch ? static_cast<TabSearch *>(tab) : nullptr;
}

void WindowMain::onNewTab(bool)
{
    VT_SCOPE("WindowMain::onNewTab");
    addTabSearch();
}

void WindowMain::on_toolButtonTabNew_clicked()
{
    VT_SCOPE("WindowMain::on_toolButtonTabNew_clicked");
    addTabSearch();
}

void WindowMain::on_actionNewSearch_triggered()
{
    VT_SCOPE("WindowMain::on_actionNewSearch_triggered");
    addTabSearch();
}

void WindowMain::onCloseTab(bool)
{
    VT_SCOPE("WindowMain::onCloseTab");
    on_tabWidget_tabCloseRequested(m_ui->tabWidget->currentIndex());
}

void WindowMain::on_actionCloseActiveTab_triggered()
{
    VT_SCOPE("WindowMain::on_actionCloseActiveTab_triggered");
    on_tabWidget_tabCloseRequested(m_ui->tabWidget->currentIndex());
}

void WindowMain::on_actionCloseOtherTabs_triggered()
{
    VT_SCOPE("WindowMain::on_actionCloseOtherTabs_triggered");
    // Working from the highest index down means a removal never shifts the indices still to visit,
    // and currentIndex() keeps following the page that stays.
    for (int i = m_ui->tabWidget->count() - 1; i >= 0; --i) {
        if (i != m_ui->tabWidget->currentIndex())
            on_tabWidget_tabCloseRequested(i);
    }
}

void WindowMain::onTabMiddleClick(int index)
{
    VT_SCOPE("WindowMain::onTabMiddleClick");
    if (index >= 0)
        on_tabWidget_tabCloseRequested(index);
}

void WindowMain::on_tabWidget_tabCloseRequested(int nIndex)
{
    VT_SCOPE("WindowMain::on_tabWidget_tabCloseRequested");
    QWidget *page = m_ui->tabWidget->widget(nIndex);
    auto *tab = qobject_cast<Tab *>(page);
    // Reparenting to null takes the page out of the tab widget without deleting it.
    if (tab && tab->type() == Tab::KindDownloads) {
        // The downloads tab lives on in the downloads area.
        page->setParent(nullptr);
    } else if (page) {
        m_ui->tabWidget->removeTab(nIndex);
        delete page;
    }
    // At least one tab always remains: closing the last one adds a fresh search tab.
    if (m_ui->tabWidget->count() == 0)
        addTabSearch();
}

void WindowMain::onTabWidgetCurrentChanged(int nIndex)
{
    runRestoredSearches();
    // An index of -1, meaning no tab is left, passes an empty text.
    on_tabWidget_selected(nIndex >= 0 ? m_ui->tabWidget->tabText(nIndex) : QString());
}

void WindowMain::on_tabWidget_selected(QString strText)
{
    VT_SCOPE("WindowMain::on_tabWidget_selected");
    if (m_ui->tabWidget->currentWidget())
        setWindowTitle(QStringLiteral("%1 - %2").arg(QCoreApplication::applicationName(), strText));
    // 8 is the length of "Untitled", so a tab still named that way clears the search box.
    if (strText.left(8) == QLatin1String("Untitled"))
        m_ui->comboBoxSearch->clearText();
}

void WindowMain::onTabSearch(QString strQuery)
{
    VT_SCOPE("WindowMain::onTabSearch");
    // sender() ties the query to the tab that searched rather than the current one; a sender no
    // longer in the tab widget is ignored.
    auto *tab = qobject_cast<QWidget *>(sender());
    const int index = tab ? m_ui->tabWidget->indexOf(tab) : -1;
    if (index < 0)
        return;
    setTabQuery(index, strQuery);
}

void WindowMain::setTabQuery(int nIndex, const QString &strQuery)
{
    m_ui->tabWidget->setTabText(nIndex, TabSearch::getTabTitleFormSearchQuery(strQuery));
    // A query of 25 characters or more, such as one of 30, also becomes the tab's tool tip.
    if (strQuery.length() >= kToolTipQueryLength)
        m_ui->tabWidget->setTabToolTip(nIndex, strQuery);
}

// ---- Search ----

void WindowMain::ButtonSearchClicked()
{
    VT_SCOPE("WindowMain::ButtonSearchClicked");
    const QString text = m_ui->comboBoxSearch->currentText().trimmed();
    if (!text.isEmpty())
        search(text);
}

void WindowMain::on_comboBoxSearch_activated(QString strText)
{
    VT_SCOPE("WindowMain::on_comboBoxSearch_activated");
    search(strText);
}

void WindowMain::search(QString strQuery)
{
    VT_SCOPE("WindowMain::search");
    // Searching from a non-search tab first opens a new search tab, which becomes current, so the
    // call below always has a tab.
    if (!currentTabSearch()) {
        VT_LOG << "Adding TabSearch : " << strQuery;
        addTabSearch();
    }
    currentTabSearch()->startSearch(strQuery, false);
}

// ---- Start-up, activation, exit ----

void WindowMain::postInitialization()
{
    VT_SCOPE("WindowMain::postInitialization");
    // Without plugins the program warns and exits before any state is loaded.
    if (m_factories.isEmpty()) {
        CustomMsgBox box(CustomMsgBox::Warning, this);
        box.setText(tr("There are no search plugins!\nPlease reinstall program"));
        box.exec();
        on_actionExit_triggered();
        return;
    }

    Pinger::instance()->start(QThread::InheritPriority);

    serializePlayer(false);
    serializeOptions(false);
    serializeQueries(false);
    serializeTasks(false);
    m_stateLoaded = true;
    initStateSaving();
}

void WindowMain::onNeedActivateWindow()
{
    VT_SCOPE("WindowMain::onNeedActivateWindow");
    // The connection itself is the whole message.
    while (QLocalSocket *socket = m_pLocalServer->nextPendingConnection())
        socket->deleteLater();
    // Shows, restores and raises the window, so a second start brings this one forward.
    show();
    // Only the minimized flag is cleared, so a maximized window stays maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void WindowMain::on_actionExit_triggered()
{
    VT_SCOPE("WindowMain::on_actionExit_triggered");
    // The state is saved before the about-to-quit handlers are disconnected, so exiting this way
    // never skips the save.
    saveState();
    // Saved just now; the about-to-quit save is for endings that bypass Exit.
    disconnect(qApp, &QCoreApplication::aboutToQuit, this, nullptr);
    // The tray pointer is cleared before exit, so the notifier no longer holds it.
    NotifyToolTip::setTrayIcon(nullptr);
    QCoreApplication::exit(0);
}
