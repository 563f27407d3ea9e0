#pragma once

#include "tests/support/WindowTestEnv.h"

#include "downloads/TabDownloads.h"
#include "mainwindow/WindowMain.h"
#include "player/Player.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "widgets/CustomMsgBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include <functional>

// The program's settings store, as the window sees it.
inline QSettings *newStore()
{
    return new QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

inline void clearStore()
{
    QScopedPointer<QSettings> store(newStore());
    store->clear();
    store->sync();
}

// Reaches the parts of a window the way a user sees them: by object name.
struct WindowParts {
    explicit WindowParts(WindowMain *w)
        : window(w)
    {
    }

    TabWidget *tabs() const { return window->findChild<TabWidget *>(QStringLiteral("tabWidget")); }
    TabDownloads *downloads() const { return window->findChild<TabDownloads *>(); }
    Player *player() const { return window->findChild<Player *>(); }
    QCheckBox *box(const char *name) const { return window->findChild<QCheckBox *>(QLatin1String(name)); }
    QAction *action(const char *name) const { return window->findChild<QAction *>(QLatin1String(name)); }
    QMenu *menu(const char *name) const { return window->findChild<QMenu *>(QLatin1String(name)); }

    QMenu *defaultFormatMenu() const
    {
        for (QMenu *sub : menu("menuEdit")->findChildren<QMenu *>())
            if (sub->title().remove(QLatin1Char('&')) == QLatin1String("Default download format..."))
                return sub;
        return nullptr;
    }

    QStringList checkedDefaultFormats() const
    {
        QStringList checked;
        if (QMenu *formats = defaultFormatMenu())
            for (QAction *entry : formats->actions())
                if (entry->isChecked())
                    checked << entry->data().toString();
        return checked;
    }

    QAction *formatEntry(const QString &format) const
    {
        if (QMenu *formats = defaultFormatMenu())
            for (QAction *entry : formats->actions())
                if (entry->data().toString() == format)
                    return entry;
        return nullptr;
    }

    TabSearch *searchTab(int index) const { return qobject_cast<TabSearch *>(tabs()->widget(index)); }

    // The stored state is read by the first pass of the event loop; loading
    // the options checks exactly one default format.
    bool stateLoaded() const { return checkedDefaultFormats().size() == 1; }

    WindowMain *window;
};

// Answers the next modal dialog of type T with the given function, polling
// for it until the time limit.
template <typename T>
void answerNextModal(std::function<void(T *)> answer, int msecLimit = 10000)
{
    auto *poll = new QTimer(qApp);
    auto *limit = new QTimer(qApp);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, poll, [poll, limit]() {
        poll->deleteLater();
        limit->deleteLater();
    });
    QObject::connect(poll, &QTimer::timeout, poll, [poll, limit, answer]() {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            limit->stop();
            poll->deleteLater();
            limit->deleteLater();
            answer(dialog);
        }
    });
    poll->start(20);
    limit->start(msecLimit);
}

// Notes the program's modal message boxes and closes them, so a test that
// meets an unexpected one fails instead of waiting on it.
class BoxWatcher : public QObject
{
public:
    BoxWatcher()
    {
        connect(&m_poll, &QTimer::timeout, this, [this]() {
            if (auto *box = qobject_cast<CustomMsgBox *>(QApplication::activeModalWidget())) {
                m_texts << box->text();
                m_types << box->type();
                box->hide();
            }
        });
        m_poll.start(20);
    }

    QStringList texts() const { return m_texts; }
    QList<int> types() const { return m_types; }

private:
    QTimer m_poll;
    QStringList m_texts;
    QList<int> m_types;
};
