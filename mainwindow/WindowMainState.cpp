// The state kept across runs: player volume, options (download folder, play
// modes, default format), the query of every search tab and the downloads
// list. StoredState reads and writes it as data; this file turns the data
// into the window's parts and back. Loaded once after start-up, saved at Exit
// and when the session or the process is ended from outside.

#include "mainwindow/WindowMain.h"

#include "app/PlatformSignals.h"
#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "log/Log.h"
#include "mainwindow/StoredState.h"
#include "mainwindow/WindowMainForm.h"
#include "mainwindow/WindowPlacement.h"
#include "player/Player.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QTabBar>

#include <csignal>

// ---- Player ----

void WindowMain::serializePlayer(bool bSave)
{
    VT_SCOPE("WindowMain::serializePlayer");
    if (bSave)
        StoredState::saveVolume(*m_pSettings, m_pPlayer->volume());
    else
        m_pPlayer->setVolume(StoredState::loadVolume(*m_pSettings));
}

// ---- Options ----

void WindowMain::serializeOptions(bool bSave)
{
    VT_SCOPE("WindowMain::serializeOptions");
    StoredState::Options current;
    current.directory = downloadsDirectory.absolutePath();
    current.shuffle = int(m_ui->checkBoxShuffle->checkState());
    current.random = int(m_ui->checkBoxRandom->checkState());
    current.defaultFormat = m_defaultFormat;
    if (bSave) {
        StoredState::saveOptions(*m_pSettings, current);
        return;
    }

    const StoredState::Options options =
        StoredState::loadOptions(*m_pSettings, current, audioFormats + videoFormats);
    downloadsDirectory.setPath(options.directory);
    m_ui->checkBoxShuffle->setCheckState(Qt::CheckState(options.shuffle));
    m_ui->checkBoxRandom->setCheckState(Qt::CheckState(options.random));
    bool video = false;
    isKnownFormat(options.defaultFormat, &video);
    setDefaultFormat(options.defaultFormat, video);
    if (options.downloadPieceBytes > 0)
        DownloadJob::setDefaultPieceSize(options.downloadPieceBytes);
}

// ---- Queries ----

void WindowMain::serializeQueries(bool bSave)
{
    VT_SCOPE("WindowMain::serializeQueries");
    TabWidget *tabs = m_ui->tabWidget;
    if (bSave) {
        QList<StoredState::Query> pages;
        for (int i = 0; i < tabs->count(); ++i) {
            StoredState::Query page;
            auto *tab = qobject_cast<Tab *>(tabs->widget(i));
            if (tab && tab->type() == Tab::KindSearch) {
                auto *search = static_cast<TabSearch *>(tab);
                page.searched = !search->fresh();
                page.text = search->query();
                page.id = search->videoSearch();
            }
            pages << page;
        }
        StoredState::saveQueries(*m_pSettings, pages);
        return;
    }

    const QList<StoredState::Query> queries = StoredState::loadQueries(*m_pSettings);
    m_restoringQueries = true;
    // Each tab added to a shown tab bar, and each close button, lays out
    // every tab again: a large store would take time in proportion to the
    // square of its size. Hidden and without buttons, the bar is laid out
    // once at the end.
    QTabBar *bar = m_ui->tabWidget->tabBar();
    const bool barShown = bar->isVisible();
    const bool closable = bar->tabsClosable();
    bar->hide();
    bar->setTabsClosable(false);
    TabSearch *last = nullptr;
    for (const StoredState::Query &query : queries) {
        // The empty tab of a fresh window takes the first query.
        TabSearch *tab = currentTabSearch();
        if (!tab || !tab->query().isEmpty() || last)
            tab = newTabSearch(false);
        tab->deferSearch(query.text, query.id);
        setTabQuery(m_ui->tabWidget->indexOf(tab), query.text);
        last = tab;
    }
    // As before: the last restored tab is the one in view.
    if (last)
        m_ui->tabWidget->setCurrentWidget(last);
    bar->setTabsClosable(closable);
    bar->setVisible(barShown);
    m_restoringQueries = false;
    runRestoredSearches();
}

void WindowMain::runRestoredSearches()
{
    if (m_restoringQueries)
        return;
    TabWidget *tabs = m_ui->tabWidget;
    if (TabSearch *current = currentTabSearch())
        current->startDeferredSearch();
    int searching = 0;
    QList<TabSearch *> waiting;
    for (int i = 0; i < tabs->count(); ++i) {
        auto *tab = qobject_cast<Tab *>(tabs->widget(i));
        if (!tab || tab->type() != Tab::KindSearch)
            continue;
        auto *search = static_cast<TabSearch *>(tab);
        if (search->deferred())
            waiting.append(search);
        else if (search->searching())
            ++searching;
    }
    for (TabSearch *tab : qAsConst(waiting)) {
        if (searching >= RestoredSearchesAtOnce)
            break;
        tab->startDeferredSearch();
        ++searching;
    }
}

// ---- Tasks ----

void WindowMain::serializeTasks(bool bSave)
{
    VT_SCOPE("WindowMain::serializeTasks");
    if (bSave) {
        QList<StoredState::Download> rows;
        for (const Task *task : m_pTabDownloads->tasks()) {
            StoredState::Download row;
            row.artist = task->artist();
            row.title = task->title();
            row.destination = task->destination();
            row.state = task->state();
            row.url = task->url();
            row.size = task->size();
            row.quality = task->quality();
            row.format = task->format();
            row.date = task->date();
            row.resume = task->resumePoint();
            row.source = task->pageSource();
            row.reason = task->endReason();
            rows << row;
        }
        StoredState::saveDownloads(*m_pSettings, rows);
        return;
    }

    const QList<StoredState::Download> rows = StoredState::loadDownloads(*m_pSettings);
    for (const StoredState::Download &row : rows) {
        // A row stored twice would stop the start-up with a duplicate warning.
        if (!row.format.isEmpty() || !row.quality.isEmpty()) {
            const Task *listed = m_pTabDownloads->isTaskConteints(row.title, row.format, row.quality);
            if (listed && listed->state() != Task::StateFailed) {
                VT_LOG << "Skip task stored twice: " << row.title;
                continue;
            }
        }
        // A task that was running when the list was saved comes back waiting
        // and starts again (the downloads tab queues it).
        Task *task = m_pTabDownloads->addTask(row.artist, row.title, row.destination, row.url, row.state, row.quality,
                                              row.format, row.date, {}, row.resume, row.source);
        if (task && task->state() == Task::StateFailed && !row.reason.isEmpty())
            task->setEndReason(row.reason);
    }
}

// ---- Saving ----

void WindowMain::saveState()
{
    VT_SCOPE("WindowMain::saveState");
    // Saving before the state was read would overwrite the user's stored
    // tabs and downloads with an empty window's.
    if (!m_stateLoaded)
        return;
    serializeTasks(true);
    serializeQueries(true);
    serializeOptions(true);
    serializePlayer(true);
    saveWindowGeometry();
}

// ---- Window geometry ----

void WindowMain::restoreWindowGeometry()
{
    VT_SCOPE("WindowMain::restoreWindowGeometry");
    const StoredState::Window stored = StoredState::loadWindow(*m_pSettings);
    // The primary screen comes first: a window whose screen is gone goes there.
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect placed = WindowPlacement::fit(stored.geometry, screens, minimumSize());
    if (placed.isNull())
        return;
    VT_LOG << "Window geometry: " << placed;
    setGeometry(placed);
    if (stored.maximized)
        on_toolButtonTitleMaximize_clicked();
}

void WindowMain::saveWindowGeometry()
{
    VT_SCOPE("WindowMain::saveWindowGeometry");
    StoredState::Window window;
    window.maximized = m_bMaximized;
    // Maximized, the size to come back to is the one before.
    window.geometry = m_bMaximized ? m_savedGeometry : geometry();
    StoredState::saveWindow(*m_pSettings, window);
}

void WindowMain::initStateSaving()
{
    VT_SCOPE("WindowMain::initStateSaving");
    // Logging out or shutting down: most users never choose Exit.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        VT_LOG << "Session ends: saving state";
        saveState();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowMain::saveState);

    const bool watched = Platform::onSignals({SIGTERM}, this, [this]() {
        VT_LOG << "SIGTERM: saving state and quitting";
        saveState();
        disconnect(qApp, &QCoreApplication::aboutToQuit, this, nullptr);
        QCoreApplication::exit(0);
    });
    if (!watched) {
        VT_LOG << "Can not watch for SIGTERM";
    }
}
