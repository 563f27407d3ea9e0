// The keyboard of the main window: Return plays the selected rows, Space
// plays or pauses, Esc gives up a running search, Ctrl+Q ends the program.
// The tab shortcuts are made in WindowMain.cpp.

#include "mainwindow/WindowMain.h"

#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "tabs/Tab.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>

void WindowMain::initKeyboard()
{
    VT_SCOPE("WindowMain::initKeyboard");
    // A text field takes Space as text before a shortcut sees it (it asks
    // for printable keys first), so typing a space never pauses.
    m_pActionPlayPause = new QAction(tr("play or pause"), this);
    m_pActionPlayPause->setShortcut(QKeySequence(Qt::Key_Space));
    m_pActionPlayPause->setShortcutContext(Qt::WindowShortcut);
    connect(m_pActionPlayPause, &QAction::triggered, this, &WindowMain::onPlayPauseKey);
    addAction(m_pActionPlayPause);

    m_pActionCancelSearch = new QAction(tr("cancel search"), this);
    m_pActionCancelSearch->setShortcut(QKeySequence(Qt::Key_Escape));
    m_pActionCancelSearch->setShortcutContext(Qt::WindowShortcut);
    connect(m_pActionCancelSearch, &QAction::triggered, this, &WindowMain::cancelSearch);
    addAction(m_pActionCancelSearch);

    // The window holds Exit too, so Ctrl+Q works wherever the focus is.
    m_ui->actionExit->setShortcut(QKeySequence(tr("Ctrl+Q")));
    m_ui->actionExit->setShortcutContext(Qt::WindowShortcut);
    addAction(m_ui->actionExit);

    addRowShortcuts(m_pTabDownloads);
}

void WindowMain::onPlayPauseKey()
{
    VT_SCOPE("WindowMain::onPlayPauseKey");
    // A button, check box or list box with the focus keeps Space for itself,
    // as keyboard users expect.
    QWidget *focus = QApplication::focusWidget();
    if (auto *button = qobject_cast<QAbstractButton *>(focus)) {
        button->animateClick();
        return;
    }
    if (auto *box = qobject_cast<QComboBox *>(focus)) {
        box->showPopup();
        return;
    }
    on_buttonPlay_clicked();
}

void WindowMain::addRowShortcuts(Tab *pTab)
{
    if (!pTab)
        return;
    // Only while the list itself has the focus: Return in the search field
    // or on a button keeps its own meaning.
    auto *action = new QAction(tr("play selected track"), pTab);
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this, pTab] { playFirstSelected(pTab); });
    pTab->addAction(action);
}

void WindowMain::playFirstSelected(Tab *pTab)
{
    VT_SCOPE("WindowMain::playFirstSelected");
    // The first in the list's order, not in the order the rows were picked.
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < pTab->topLevelItemCount() && !first; ++i)
        if (pTab->topLevelItem(i)->isSelected())
            first = pTab->topLevelItem(i);
    if (!first)
        return;
    pTab->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
    if (pTab->type() == Tab::KindDownloads) {
        // As the row's menu: only a finished file can be played.
        if (static_cast<Task *>(first)->state() == Task::StateComplete)
            m_pTabDownloads->playCurrent();
        return;
    }
    pTab->playSelected();
}

void WindowMain::cancelSearch()
{
    VT_SCOPE("WindowMain::cancelSearch");
    if (TabSearch *pTab = currentTabSearch())
        pTab->cancelSearch();
}
