// Parts of the main window that are still to be written. Each group moves to
// its own file when it is implemented:
//   download requests       -> WindowMainDownloads.cpp
//   persisted state         -> WindowMainState.cpp
//   menus, tray and chrome  -> WindowMainMenus.cpp / WindowMainChrome.cpp

#include "mainwindow/WindowMain.h"

#include <QCloseEvent>
#include <QResizeEvent>

// ---- Construction steps ----

void WindowMain::initMenus() {}
void WindowMain::initSystemTrayIcon() {}
void WindowMain::initTitleBar() {}

// ---- Downloads area ----

void WindowMain::changeDownloadsView(bool) {}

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
