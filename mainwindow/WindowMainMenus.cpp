// The menu bar, the context menus of search rows and download rows, and the
// handlers of their actions.

#include "mainwindow/WindowMain.h"

#include "app/Platform.h"
#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "log/Log.h"
#include "mainwindow/StoredState.h"
#include "mainwindow/WindowMainForm.h"
#include "net/Pinger.h"
#include "tabs/CompleterComboBox.h"
#include "tabs/Tab.h"
#include "tabs/TabWidget.h"
#include "widgets/CustomMsgBox.h"
#include "widgets/DialogFolderChanger.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QPointer>

namespace {

// Looking for the lowest visible row: one row's height per step, from just
// above the bottom edge and left of the scroll bar.
const int kRowProbeStep = 17;
// The probe's x position is 20 pixels left of the viewport's right edge, which keeps it off the
// scroll bar.
const int kRowProbeRight = 20;
// Covers 14 × 17 = 238 pixels upward. In a 600 by 400 viewport, probes run from (580, 383) up to
// (580, 162) and stop at the first row found.
const int kRowProbeTries = 14;

// Joins the application's organization domain with the given path and fragment under the http
// scheme. For example, path "/faq" on domain D gives the FAQ page on host D.
QUrl helpPage(const char *pathAndFragment)
{
    return QUrl(QStringLiteral("http://%1%2")
                    .arg(QCoreApplication::organizationDomain(), QLatin1String(pathAndFragment)));
}

// A menu entry shows one line; the row's tool tip holds the whole text. An
// "&" would be read as a shortcut mark.
QString endReasonEntry(const QString &reason)
{
    // Example: a 150-character reason keeps its first 119 characters plus one ellipsis character,
    // exactly 120. A reason of 120 or fewer characters is unchanged.
    const int maxLength = 120;
    // Collapses line breaks and runs of whitespace into single spaces, so a multi-line reason
    // becomes one menu line.
    QString line = reason.simplified();
    if (line.length() > maxLength)
        line = line.left(maxLength - 1) + QChar(0x2026);
    // Doubling "&" after the cut means an ampersand shows as itself. The 120 limit counts the text
    // as shown, not the escaped string.
    return QCoreApplication::translate("WindowMain", "Failed: %1")
        .arg(line.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

bool resumable(const Task *task)
{
    // A null task yields false. Only stopped and failed tasks qualify; running, waiting and
    // complete ones never do.
    return task && (task->state() == Task::StateStopped || task->state() == Task::StateFailed);
}

} // namespace

// Clearing the Help menu does not delete Forum, FAQ or About, because those actions belong to the
// window. They are put back with "How to use" and a separator before About.
void WindowMain::initMenus()
{
    VT_SCOPE("WindowMain::initMenus");
    QMenu *help = m_ui->menuHelp;
    help->clear();
    help->addAction(m_ui->actionForum);
    help->addAction(m_ui->actionFAQ);
    m_pActionHowToUse = help->addAction(tr("&How to use"));
    connect(m_pActionHowToUse, &QAction::triggered, this, &WindowMain::onHowToUse);
    help->addSeparator();
    help->addAction(m_ui->actionAbout);

    // Parented to the window. Its Show entry's text is refreshed by updateTrayMenu each time the
    // menu is about to open.
    m_pTrayMenu = new QMenu(this);
    m_pActionTrayShow = m_pTrayMenu->addAction(tr("Show %1").arg(QCoreApplication::applicationName()));
    connect(m_pActionTrayShow, &QAction::triggered, this, &WindowMain::onTrayShowHide);
    m_pActionTrayPlayPause = m_pTrayMenu->addAction(tr("Play/Pause"));
    // Uses the same handlers as the play and next buttons, so the tray behaves exactly like them.
    connect(m_pActionTrayPlayPause, &QAction::triggered, this, &WindowMain::on_buttonPlay_clicked);
    m_pActionTrayNext = m_pTrayMenu->addAction(tr("Next"));
    connect(m_pActionTrayNext, &QAction::triggered, this, &WindowMain::on_buttonNext_clicked);
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(m_ui->actionExit);
    connect(m_pTrayMenu, &QMenu::aboutToShow, this, &WindowMain::updateTrayMenu);

    m_pSearchRowMenu = new QMenu(this);
    m_pSearchRowMenu->addAction(m_ui->actionTabSearchPlay);
    m_pActionWatchVideo = m_pSearchRowMenu->addAction(tr("Watch video"));
    connect(m_pActionWatchVideo, &QAction::triggered, this, &WindowMain::onWatchVideo);
    // Filled below by addFormats, one entry per audio and video format.
    m_pDownloadAsMenu = m_pSearchRowMenu->addMenu(tr("Download as..."));

    m_pDownloadsRowMenu = new QMenu(this);
    // Shown, not chosen: a failed row's reason, with the actions below it.
    m_pActionEndReason = m_pDownloadsRowMenu->addAction(QString());
    // Named but with no matching slot, and disabled so choosing it does nothing. The downloads row
    // menu reveals it only for failed rows that have a reason.
    m_pActionEndReason->setObjectName(QStringLiteral("actionTabDownloadsReason"));
    m_pActionEndReason->setEnabled(false);
    m_pActionEndReason->setVisible(false);
    m_pDownloadsRowMenu->addSeparator();
    m_pActionOpenInFolder = m_pDownloadsRowMenu->addAction(tr("Open in folder"));
    connect(m_pActionOpenInFolder, &QAction::triggered, this, &WindowMain::onOpenInFolder);
    m_pDownloadsRowMenu->addAction(m_ui->actionTabDownloadsPlay);
    m_pDownloadsRowMenu->addAction(m_ui->actionTabDownloadsResume);
    m_pDownloadsRowMenu->addAction(m_ui->actionTabDownloadsStop);
    m_pDownloadsRowMenu->addAction(m_ui->actionTabDownloadsRemove);

    // Exclusive, so choosing the checked entry again cannot leave none checked.
    m_pDefaultFormatMenu = m_ui->menuEdit->addMenu(tr("Default download &format..."));
    // Parented to the menu, which owns it.
    auto *defaultGroup = new QActionGroup(m_pDefaultFormatMenu);
    defaultGroup->setExclusive(true);
    // Each format gets two actions carrying the format string as data. One is in "Download as..."
    // and calls the given audio or video handler. The other is a checkable entry in the
    // default-format menu, joined to the exclusive group and calling onNewDefaultFormat.
    auto addFormats = [&](const QStringList &formats, void (WindowMain::*onDownload)(bool)) {
        for (const QString &format : formats) {
            QAction *download = m_pDownloadAsMenu->addAction(format);
            download->setData(format);
            connect(download, &QAction::triggered, this, onDownload);

            QAction *choice = m_pDefaultFormatMenu->addAction(format);
            choice->setData(format);
            choice->setCheckable(true);
            defaultGroup->addAction(choice);
            connect(choice, &QAction::triggered, this, &WindowMain::onNewDefaultFormat);
        }
    };
    // Audio formats come first. A separator is then added to both menus, so the two lists are
    // split at the same place before the video formats.
    addFormats(audioFormats, &WindowMain::onDownloadAudioFormat);
    m_pDownloadAsMenu->addSeparator();
    m_pDefaultFormatMenu->addSeparator();
    addFormats(videoFormats, &WindowMain::onDownloadVideoFormat);

    // Built for completeness; the tab bar offers no context menu.
    m_pTabBarMenu = new QMenu(this);
    m_pTabBarMenu->addAction(m_ui->actionCloseActiveTab);
    m_pTabBarMenu->addAction(m_ui->actionCloseOtherTabs);
    m_pTabBarMenu->addSeparator();
    m_pTabBarMenu->addAction(m_ui->actionNewSearch);
    m_pTabBarMenu->addAction(m_ui->actionNewPlaylist);
}

// ---- Tray menu ----

void WindowMain::updateTrayMenu()
{
    // A minimized window counts as hidden, so the entry offers Show for it.
    const bool shown = isVisible() && !isMinimized();
    m_pActionTrayShow->setText(shown ? tr("Hide") : tr("Show %1").arg(QCoreApplication::applicationName()));
}

void WindowMain::onTrayShowHide()
{
    VT_SCOPE("WindowMain::onTrayShowHide");
    // Uses the same test as updateTrayMenu, so the action always matches the label the menu
    // showed.
    if (isVisible() && !isMinimized()) {
        // As the close button: into the tray (or the task bar without one).
        close();
    } else {
        show();
        // Clears only the minimized bit and adds active, keeping the rest. Example:
        // Minimized|Maximized becomes Maximized|Active, so a maximized window comes back
        // maximized.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        raise();
        activateWindow();
    }
    // Refreshes the label right away, in case the menu is reopened without a fresh aboutToShow.
    updateTrayMenu();
}

// ---- Usage statistics ----

void WindowMain::initUsageStatistics()
{
    VT_SCOPE("WindowMain::initUsageStatistics");
    // Read before anything can ping: a restored search would send one.
    const bool send = StoredState::loadUsageStatistics(*m_pSettings);
    // The pinger is configured before the menu entry exists and before any search is restored.
    Pinger::instance()->setEnabled(send);
    m_ui->menuEdit->addSeparator();
    m_pActionUsageStatistics = m_ui->menuEdit->addAction(tr("Send &usage statistics"));
    m_pActionUsageStatistics->setObjectName(QStringLiteral("actionUsageStatistics"));
    m_pActionUsageStatistics->setCheckable(true);
    // Checked before the connection is made, so restoring the stored choice does not fire
    // onUsageStatisticsToggled or save it again.
    m_pActionUsageStatistics->setChecked(send);
    connect(m_pActionUsageStatistics, &QAction::toggled, this, &WindowMain::onUsageStatisticsToggled);
}

void WindowMain::onUsageStatisticsToggled(bool bSend)
{
    VT_SCOPE("WindowMain::onUsageStatisticsToggled");
    VT_LOG << "Send usage statistics: " << bSend;
    Pinger::instance()->setEnabled(bSend);
    // Kept at once: a privacy choice must not wait for Exit.
    StoredState::saveUsageStatistics(*m_pSettings, bSend);
}

// ---- Context menus ----

void WindowMain::onTabSearchCustomContextMenuRequested(QPoint)
{
    VT_SCOPE("WindowMain::onTabSearchCustomContextMenuRequested");
    // qobject_cast yields null when the current page is not a Tab. The menu opens at the cursor
    // rather than at the passed point, and only when rows are selected.
    auto *tab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget());
    if (tab && !tab->selectedItems().isEmpty())
        m_pSearchRowMenu->popup(QCursor::pos());
}

void WindowMain::onTabDownloadsCustomContextMenuRequested(QPoint point)
{
    VT_SCOPE("WindowMain::onTabDownloadsCustomContextMenuRequested");
    // With nothing selected there is nothing for the row actions to act on, so no menu appears.
    if (m_pTabDownloads->selectedItems().isEmpty())
        return;
    // Finds the row under the click, which may differ from the selection. An empty area gives null
    // and only a log line.
    auto *task = static_cast<Task *>(m_pTabDownloads->itemAt(point));
    if (!task) {
        VT_LOG << "Task == NULL!!!";
        return;
    }
    // The menu and its actions are shared by all rows, so every state from the previous popup is
    // reset. Only Remove is enabled, and the reason is hidden before the switch enables what this
    // row's state allows.
    m_pActionOpenInFolder->setEnabled(false);
    m_ui->actionTabDownloadsPlay->setEnabled(false);
    m_ui->actionTabDownloadsResume->setEnabled(false);
    m_ui->actionTabDownloadsStop->setEnabled(false);
    m_ui->actionTabDownloadsRemove->setEnabled(true);
    m_pActionEndReason->setVisible(false);
    // Complete enables open and play, running enables stop, and stopped or failed enable resume.
    // Any other state, such as waiting, leaves only Remove.
    switch (task->state()) {
    case Task::StateComplete:
        m_pActionOpenInFolder->setEnabled(true);
        m_ui->actionTabDownloadsPlay->setEnabled(true);
        break;
    case Task::StateRunning:
        m_ui->actionTabDownloadsStop->setEnabled(true);
        break;
    case Task::StateStopped:
        m_ui->actionTabDownloadsResume->setEnabled(true);
        break;
    case Task::StateFailed:
        // A failure is often passing (the network, a full disk): the row
        // can be tried again from here.
        m_ui->actionTabDownloadsResume->setEnabled(true);
        // An empty reason keeps the entry hidden, so the menu never shows a bare "Failed:" line.
        if (!task->endReason().isEmpty()) {
            m_pActionEndReason->setText(endReasonEntry(task->endReason()));
            m_pActionEndReason->setVisible(true);
        }
        break;
    default:
        break;
    }
    m_pDownloadsRowMenu->popup(QCursor::pos());
}

// Reached by name from the tab widget's custom context-menu signal. It does nothing, so
// right-clicking the tab widget shows no menu.
void WindowMain::on_tabWidget_customContextMenuRequested(QPoint)
{
    VT_SCOPE("WindowMain::on_tabWidget_customContextMenuRequested");
}

// ---- Search-row actions ----

void WindowMain::on_actionTabSearchPlay_triggered()
{
    VT_SCOPE("WindowMain::on_actionTabSearchPlay_triggered");
    // Does nothing when the current page is not a Tab.
    if (auto *tab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget()))
        tab->playSelected();
}

void WindowMain::on_actionTabPlaylistPlay_triggered()
{
    VT_SCOPE("WindowMain::on_actionTabPlaylistPlay_triggered");
    if (auto *tab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget()))
        tab->playCurrent();
}

void WindowMain::on_actionClearHistory_triggered()
{
    VT_SCOPE("WindowMain::on_actionClearHistory_triggered");
    // Empties the search box's list of earlier entries.
    m_ui->comboBoxSearch->clear();
}

// ---- Download-row actions ----

void WindowMain::onOpenInFolder(bool)
{
    VT_SCOPE("WindowMain::onOpenInFolder");
    m_pTabDownloads->browseCurrent();
}

void WindowMain::on_actionTabDownloadsPlay_triggered()
{
    VT_SCOPE("WindowMain::on_actionTabDownloadsPlay_triggered");
    m_pTabDownloads->playCurrent();
}

// Adds each task again as a new waiting task at the end of the list, keeping
// what it downloads, how it converts and what it downloaded so far.
static void resumeTasks(TabDownloads *tabDownloads, const QList<Task *> &tasks)
{
    // The eligible tasks are gathered first under QPointer guards. A task deleted while another is
    // resumed then reads as null, and resumable(null) is false.
    QList<QPointer<Task>> chosen;
    for (Task *task : tasks)
        if (resumable(task))
            chosen << task;
    // qAsConst iterates without detaching the list.
    for (const QPointer<Task> &task : qAsConst(chosen)) {
        // Removing one task may start or drop others; only live ones count.
        if (!resumable(task))
            continue;
        // Each task is checked again just before resuming, since its state may have changed during
        // earlier iterations.
        tabDownloads->resumeTask(task);
    }
}

void WindowMain::on_actionTabDownloadsResume_triggered()
{
    VT_SCOPE("WindowMain::on_actionTabDownloadsResume_triggered");
    resumeTasks(m_pTabDownloads, m_pTabDownloads->selectedTasks());
}

void WindowMain::on_actionDownloadsResume_triggered()
{
    VT_SCOPE("WindowMain::on_actionDownloadsResume_triggered");
    // Sorting is off while the whole list is resumed, so rows are not reordered mid-batch. Turning
    // it back on sorts once at the end.
    m_pTabDownloads->setSortingEnabled(false);
    resumeTasks(m_pTabDownloads, m_pTabDownloads->tasks());
    m_pTabDownloads->setSortingEnabled(true);
}

void WindowMain::on_actionTabDownloadsStop_triggered()
{
    VT_SCOPE("WindowMain::on_actionTabDownloadsStop_triggered");
    // A QPointer snapshot, so tasks deleted while others stop are skipped rather than
    // dereferenced.
    QList<QPointer<Task>> selected;
    for (Task *task : m_pTabDownloads->selectedTasks())
        selected << task;
    for (const QPointer<Task> &task : qAsConst(selected)) {
        // Only running or waiting tasks are stopped; stopped, failed and complete ones are left as
        // they are.
        if (!task || (task->state() != Task::StateRunning && task->state() != Task::StateWaiting))
            continue;
        VT_LOG << "Stop task :" << task->title() << " " << task->url().toString();
        m_pTabDownloads->stopTask(task);
    }
}

void WindowMain::on_actionTabDownloadsRemove_triggered()
{
    VT_SCOPE("WindowMain::on_actionTabDownloadsRemove_triggered");
    // The same guarded snapshot as Stop, because removing one task can delete others before the
    // loop reaches them.
    QList<QPointer<Task>> selected;
    for (Task *task : m_pTabDownloads->selectedTasks())
        selected << task;
    for (const QPointer<Task> &task : qAsConst(selected))
        if (task)
            m_pTabDownloads->removeTask(task);
}

// ---- Downloads menu and area ----

void WindowMain::changeDownloadsView(bool bShow)
{
    VT_SCOPE("WindowMain::changeDownloadsView");
    // Keeps the menu's check mark in step when the view is changed from elsewhere than the menu.
    m_ui->actionDownloadsShow->setChecked(bShow);
    auto *tab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget());
    // On show, the current tab is reset and the downloads list jumps to its bottom row.
    if (bShow) {
        if (tab)
            tab->reset();
        m_pTabDownloads->scrollToBottom();
        return;
    }
    if (!tab)
        return;
    // The tab grows as the area collapses: keep its lowest visible rows at
    // the bottom of the view instead of jumping.
    const QWidget *view = tab->viewport();
    // Starts one row height above the bottom edge. A 600 by 400 viewport gives the point (580,
    // 383).
    QPoint probe(view->width() - kRowProbeRight, view->height() - kRowProbeStep);
    QTreeWidgetItem *found = nullptr;
    for (int i = 0; i < kRowProbeTries && !found; ++i, probe.ry() -= kRowProbeStep)
        found = tab->itemAt(probe);
    // Nothing found in 14 probes, as with an empty or short list, or no row above the found one,
    // leaves the scroll position untouched.
    if (QTreeWidgetItem *above = found ? tab->itemAbove(found) : nullptr)
        tab->scrollToItem(above, QAbstractItemView::PositionAtBottom);
}

void WindowMain::on_actionDownloadsShow_triggered(bool bChecked)
{
    VT_SCOPE("WindowMain::on_actionDownloadsShow_triggered");
    // The checked state is passed straight on, so the menu toggle both shows and hides the area.
    showDownloads(bChecked);
}

void WindowMain::on_actionDownloadsStop_triggered()
{
    VT_SCOPE("WindowMain::on_actionDownloadsStop_triggered");
    m_pTabDownloads->stopAllTasks();
}

void WindowMain::on_actionDownloadsRemove_triggered()
{
    VT_SCOPE("WindowMain::on_actionDownloadsRemove_triggered");
    m_pTabDownloads->removeAllTasks();
}

// ---- Edit menu ----

void WindowMain::on_actionDirectoryDownloads_triggered()
{
    VT_SCOPE("WindowMain::on_actionDirectoryDownloads_triggered");
    VT_LOG << "Current path : " << downloadsDirectory.absolutePath();
    // The dialog opens on the current folder. Cancel returns early and keeps it.
    m_pFolderChanger->setPath(downloadsDirectory.absolutePath());
    if (m_pFolderChanger->exec() != QDialog::Accepted)
        return;
    const QString chosen = m_pFolderChanger->path();
    // Accepting with nothing selected keeps the folder.
    if (chosen.isEmpty())
        return;
    // Only the path is replaced. The value is taken as the dialog returns it.
    downloadsDirectory.setPath(chosen);
    VT_LOG << "New path : " << downloadsDirectory.absolutePath();
}

// ---- Help menu ----

void WindowMain::on_actionForum_triggered()
{
    VT_SCOPE("WindowMain::on_actionForum_triggered");
    Platform::openUrl(helpPage("/forum"));
}

void WindowMain::on_actionFAQ_triggered()
{
    VT_SCOPE("WindowMain::on_actionFAQ_triggered");
    Platform::openUrl(helpPage("/faq"));
}

void WindowMain::onHowToUse(bool)
{
    VT_SCOPE("WindowMain::onHowToUse");
    // The fragment after "#" selects the section within the help page.
    Platform::openUrl(helpPage("/how#3-how_to_use"));
}

void WindowMain::on_actionAbout_triggered()
{
    VT_SCOPE("WindowMain::on_actionAbout_triggered");
    // The About message is shown with the window as its parent.
    CustomMsgBox::showMessage(CustomMsgBox::About, this);
}
