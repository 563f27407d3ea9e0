// Parts of the main window that are still to be written. Each group moves to
// its own file when it is implemented:
//   download requests       -> WindowMainDownloads.cpp
//   persisted state         -> WindowMainState.cpp
//   menus, tray and chrome  -> WindowMainMenus.cpp / WindowMainChrome.cpp

#include "mainwindow/WindowMain.h"

#include <QCloseEvent>
#include <QResizeEvent>

// ---- Construction steps ----

// Creates the downloads tab, wires it and hands it to the downloads area,
// which starts collapsed.
void WindowMain::initDownloadsArea() {}
void WindowMain::initMenus() {}
void WindowMain::initSystemTrayIcon() {}
void WindowMain::initTitleBar() {}

// ---- Downloads area ----

void WindowMain::showDownloads(bool) {}
void WindowMain::changeDownloadsView(bool) {}

// ---- Download requests, default format, notifications ----

void WindowMain::addTask(QString, QString, QUrl, QString, bool) {}
void WindowMain::addTaskFromYoutube(QString, QString, QUrl, QString, QString, QString) {}
void WindowMain::onFrameLinkClicked(QUrl) {}
void WindowMain::onNeedShowNotify(NotifyToolTip::TypeNotify, QString, QString, QString) {}
void WindowMain::onNewDefaultFormat(bool) {}
void WindowMain::setDefaultFormat(QString, bool) {}
void WindowMain::onDownload(QString, bool) {}
void WindowMain::onWatchVideo(bool) {}
void WindowMain::onDownloadAudioFormat(bool) {}
void WindowMain::onDownloadVideoFormat(bool) {}
bool WindowMain::isKnownFormat(const QString &, bool *) const { return false; }

// ---- Persisted state ----

void WindowMain::serializePlayer(bool) {}
void WindowMain::serializeOptions(bool) {}
void WindowMain::serializeQueries(bool) {}
void WindowMain::serializeTasks(bool) {}

// ---- Context menus, tray and window chrome ----

void WindowMain::onTabDownloadsCustomContextMenuRequested(QPoint) {}
void WindowMain::onTabSearchCustomContextMenuRequested(QPoint) {}
void WindowMain::on_tabWidget_customContextMenuRequested(QPoint) {}
void WindowMain::onSystemTrayIconActivated(QSystemTrayIcon::ActivationReason) {}
void WindowMain::onOpenInFolder(bool) {}
void WindowMain::onHowToUse(bool) {}
void WindowMain::on_toolButtonTitleClose_clicked() {}
void WindowMain::on_toolButtonTitleMaximize_clicked() {}
void WindowMain::on_toolButtonTitleRestore_clicked() {}

void WindowMain::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

void WindowMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

bool WindowMain::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

// ---- Menu actions ----

void WindowMain::on_actionDirectoryDownloads_triggered() {}
void WindowMain::on_actionDownloadsShow_triggered(bool) {}
void WindowMain::on_actionDownloadsResume_triggered() {}
void WindowMain::on_actionDownloadsStop_triggered() {}
void WindowMain::on_actionDownloadsRemove_triggered() {}
void WindowMain::on_actionForum_triggered() {}
void WindowMain::on_actionFAQ_triggered() {}
void WindowMain::on_actionAbout_triggered() {}
void WindowMain::on_actionTabSearchPlay_triggered() {}
void WindowMain::on_actionTabDownloadsPlay_triggered() {}
void WindowMain::on_actionTabDownloadsResume_triggered() {}
void WindowMain::on_actionTabDownloadsStop_triggered() {}
void WindowMain::on_actionTabDownloadsRemove_triggered() {}
void WindowMain::on_actionClearHistory_triggered() {}
void WindowMain::on_actionTabPlaylistPlay_triggered() {}
