// The state kept across runs: player volume, options (download folder, play
// modes, default format), the query of every search tab and the downloads
// list. Loaded once after start-up, saved at Exit and when the session or the
// process is ended from outside.

#include "mainwindow/WindowMain.h"

#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "player/Player.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString keyVolume = QStringLiteral("Volume");
const QString keyDirectory = QStringLiteral("Directory");
const QString keyShuffle = QStringLiteral("Shuffle");
const QString keyRandom = QStringLiteral("Random");
const QString keyDefaultFormat = QStringLiteral("Default format");
const QString keyQueries = QStringLiteral("Queries");
const QString keyQuery = QStringLiteral("Query");
const QString keyId = QStringLiteral("ID");
const QString keyTasks = QStringLiteral("Tasks");

// A damaged store may claim any array size; nobody keeps more rows or tabs
// than this, and reading further would only create empty elements.
const int kMaxArrayElements = 10000;

// Reads a check state; anything that is not one leaves the box as it is.
void loadCheckState(QSettings *settings, const QString &key, QCheckBox *box)
{
    bool ok = false;
    const int value = settings->value(key, int(box->checkState())).toInt(&ok);
    if (ok && value >= Qt::Unchecked && value <= Qt::Checked)
        box->setCheckState(Qt::CheckState(value));
}

// SIGTERM reaches the event loop through a socket pair: the handler only
// writes one byte, the notifier on the other end runs the save.
int s_termFds[2] = {-1, -1};
QSocketNotifier *s_termNotifier = nullptr;

extern "C" void onTerminateSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(s_termFds[0], &byte, sizeof byte);
    (void)written;
}

QSocketNotifier *terminateNotifier()
{
    if (s_termNotifier)
        return s_termNotifier;
    // Close-on-exec: converter processes must not inherit the pair. The
    // handler's end never blocks, however many signals arrive.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_termFds) != 0
        || ::fcntl(s_termFds[0], F_SETFL, ::fcntl(s_termFds[0], F_GETFL) | O_NONBLOCK) != 0) {
        VT_LOG << "Can not watch for SIGTERM";
        return nullptr;
    }
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        VT_LOG << "Can not watch for SIGTERM";
        return nullptr;
    }
    s_termNotifier = new QSocketNotifier(s_termFds[1], QSocketNotifier::Read, qApp);
    return s_termNotifier;
}

} // namespace

// ---- Player ----

void WindowMain::serializePlayer(bool bSave)
{
    VT_SCOPE("WindowMain::serializePlayer");
    if (bSave) {
        m_pSettings->setValue(keyVolume, m_pPlayer->volume());
        m_pSettings->sync();
        return;
    }
    bool ok = false;
    const double volume = m_pSettings->value(keyVolume).toDouble(&ok);
    // Missing, silent or unreadable: full volume, so a first start is heard.
    if (ok && std::isfinite(volume) && volume > 0.0)
        m_pPlayer->setVolume(qMin(volume, 1.0));
    else
        m_pPlayer->setVolume(1.0);
}

// ---- Options ----

void WindowMain::serializeOptions(bool bSave)
{
    VT_SCOPE("WindowMain::serializeOptions");
    if (bSave) {
        m_pSettings->setValue(keyDirectory, downloadsDirectory.absolutePath());
        m_pSettings->setValue(keyShuffle, int(m_ui->checkBoxShuffle->checkState()));
        m_pSettings->setValue(keyRandom, int(m_ui->checkBoxRandom->checkState()));
        m_pSettings->setValue(keyDefaultFormat, m_defaultFormat);
        m_pSettings->sync();
        return;
    }

    const QString current = downloadsDirectory.absolutePath();
    QString folder = m_pSettings->value(keyDirectory, current).toString();
    if (folder.isEmpty())
        folder = current;
    downloadsDirectory.setPath(folder);
    if (!downloadsDirectory.exists() && !downloadsDirectory.mkpath(downloadsDirectory.absolutePath())) {
        // A folder on a disk that is gone: downloads still need a place.
        VT_LOG << "Can not create the download folder: " << folder;
        downloadsDirectory.setPath(current);
        downloadsDirectory.mkpath(current);
    }

    loadCheckState(m_pSettings, keyShuffle, m_ui->checkBoxShuffle);
    loadCheckState(m_pSettings, keyRandom, m_ui->checkBoxRandom);

    QString format = m_pSettings->value(keyDefaultFormat, QStringLiteral("mp3")).toString();
    bool video = false;
    if (!isKnownFormat(format, &video)) {
        format = QStringLiteral("mp3");
        video = false;
    }
    setDefaultFormat(format, video);
}

// ---- Queries ----

void WindowMain::serializeQueries(bool bSave)
{
    VT_SCOPE("WindowMain::serializeQueries");
    TabWidget *tabs = m_ui->tabWidget;
    if (bSave) {
        m_pSettings->remove(keyQueries);
        // The size counts every page, so a tab that never searched keeps its
        // (empty) element even when it is the last one.
        m_pSettings->beginWriteArray(keyQueries, tabs->count());
        for (int i = 0; i < tabs->count(); ++i) {
            m_pSettings->setArrayIndex(i);
            auto *tab = qobject_cast<Tab *>(tabs->widget(i));
            if (!tab || tab->type() != 2)
                continue;
            auto *search = static_cast<TabSearch *>(tab);
            if (search->fresh())
                continue;
            m_pSettings->setValue(keyQuery, search->query());
            m_pSettings->setValue(keyId, search->videoSearch());
        }
        m_pSettings->endArray();
        m_pSettings->sync();
        return;
    }

    const int count = qBound(0, m_pSettings->beginReadArray(keyQueries), kMaxArrayElements);
    for (int i = 0; i < count; ++i) {
        m_pSettings->setArrayIndex(i);
        const QString query = m_pSettings->value(keyQuery).toString();
        if (query.isEmpty())
            continue;
        const bool id = m_pSettings->value(keyId).toBool();
        TabSearch *tab = currentTabSearch();
        if (!tab || !tab->query().isEmpty()) {
            addTabSearch();
            tab = currentTabSearch();
        }
        if (tab)
            tab->startSearch(query, id);
    }
    m_pSettings->endArray();
}

// ---- Tasks ----

void WindowMain::serializeTasks(bool bSave)
{
    VT_SCOPE("WindowMain::serializeTasks");
    if (bSave) {
        const QList<Task *> tasks = m_pTabDownloads->tasks();
        m_pSettings->remove(keyTasks);
        m_pSettings->beginWriteArray(keyTasks, tasks.size());
        for (int i = 0; i < tasks.size(); ++i) {
            const Task *task = tasks.at(i);
            m_pSettings->setArrayIndex(i);
            m_pSettings->setValue(QStringLiteral("Artist"), task->artist());
            m_pSettings->setValue(QStringLiteral("Title"), task->title());
            m_pSettings->setValue(QStringLiteral("Destination"), task->destination());
            m_pSettings->setValue(QStringLiteral("State"), task->state());
            m_pSettings->setValue(QStringLiteral("Url"), task->url());
            m_pSettings->setValue(QStringLiteral("Size"), task->size());
            m_pSettings->setValue(QStringLiteral("Quality"), task->quality());
            m_pSettings->setValue(QStringLiteral("Format"), task->format());
            m_pSettings->setValue(QStringLiteral("Date"), task->date());
        }
        m_pSettings->endArray();
        m_pSettings->sync();
        return;
    }

    const int count = qBound(0, m_pSettings->beginReadArray(keyTasks), kMaxArrayElements);
    for (int i = 0; i < count; ++i) {
        m_pSettings->setArrayIndex(i);
        const QDateTime date = m_pSettings->value(QStringLiteral("Date")).toDateTime();
        const QString format = m_pSettings->value(QStringLiteral("Format")).toString();
        const QString quality = m_pSettings->value(QStringLiteral("Quality")).toString();
        bool ok = false;
        int state = m_pSettings->value(QStringLiteral("State")).toInt(&ok);
        const QUrl url = m_pSettings->value(QStringLiteral("Url")).toUrl();
        const QString destination = m_pSettings->value(QStringLiteral("Destination")).toString();
        const QString title = m_pSettings->value(QStringLiteral("Title")).toString();
        const QString artist = m_pSettings->value(QStringLiteral("Artist")).toString();

        if (destination.isEmpty() && url.isEmpty()) {
            VT_LOG << "Skip empty task element: " << i;
            continue;
        }
        // An unreadable state is treated as finished: restoring then checks
        // whether the file is there and shows the row completed or failed.
        if (!ok || state < Task::StateComplete || state > Task::StateStopped)
            state = Task::StateComplete;
        // A row stored twice would stop the start-up with a duplicate warning.
        if (!format.isEmpty() || !quality.isEmpty()) {
            const Task *listed = m_pTabDownloads->isTaskConteints(title, format, quality);
            if (listed && listed->state() != Task::StateFailed) {
                VT_LOG << "Skip task stored twice: " << title;
                continue;
            }
        }
        // A task that was running when the list was saved comes back waiting
        // and starts again (the downloads tab queues it).
        m_pTabDownloads->addTask(artist, title, destination, url, state, quality, format, date);
    }
    m_pSettings->endArray();
}

// ---- Saving when the run is ended from outside ----

void WindowMain::initStateSaving()
{
    VT_SCOPE("WindowMain::initStateSaving");
    auto saveAll = [this]() {
        if (!m_stateLoaded)
            return;
        serializeTasks(true);
        serializeQueries(true);
        serializeOptions(true);
        serializePlayer(true);
    };

    // Logging out or shutting down: most users never choose Exit.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [saveAll](QSessionManager &) {
        VT_LOG << "Session ends: saving state";
        saveAll();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, saveAll);

    if (QSocketNotifier *notifier = terminateNotifier()) {
        connect(notifier, &QSocketNotifier::activated, this, [this, saveAll]() {
            char byte = 0;
            const ssize_t got = ::read(s_termFds[1], &byte, sizeof byte);
            (void)got;
            VT_LOG << "SIGTERM: saving state and quitting";
            saveAll();
            disconnect(qApp, &QCoreApplication::aboutToQuit, this, nullptr);
            QCoreApplication::exit(0);
        });
    }
}
