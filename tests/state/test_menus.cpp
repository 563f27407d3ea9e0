// The window's menus and context menus as the user drives them, and the
// window's behaviour without a system tray (the offscreen platform has none).

#include "StateTestEnv.h"

#include "downloads/Task.h"
#include "tabs/CompleterComboBox.h"
#include "tabs/TabSearch.h"
#include "tabs/WaitWidget.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {
// Address that every row built by these tests carries. The added rows append their title to it, so
// each of them gets its own URL.
const QUrl kNowhere(QStringLiteral("http://127.0.0.1:9/stream"));

// The expected enabled state of the five row-menu entries, in this order: Open in folder, Play,
// Resume, Stop, Remove.
struct MenuState {
    bool openInFolder, play, resume, stop, remove;
};
} // namespace
// Registering the struct lets QTest::addColumn and QFETCH carry it as a data column.
Q_DECLARE_METATYPE(MenuState)

// Stands in for the desktop's browser: records the addresses it is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Filled in call order, so the help test can compare the whole sequence in one go.
    QList<QUrl> urls;
public slots:
    // This must stay a slot, because QDesktopServices::setUrlHandler reaches it by the name "open"
    // through the meta-object system.
    void open(const QUrl &url) { urls << url; }
};

// Each test gets a fresh window over an emptied settings store, and that window is destroyed
// afterwards. No row, check or stored choice carries over from one test to the next.
class TestMenus : public QObject
{
    Q_OBJECT
private:
    // Built on each call from the current window, since init replaces m_window for every test.
    WindowParts parts() const { return WindowParts(m_window.get()); }
    TabDownloads *downloads() const { return parts().downloads(); }

    // A row in the given state, as a restored list would show it.
    Task *rowInState(const QString &title, int state)
    {
        // The row is constructed directly with the downloads tab as its parent, skipping addTask.
        // Its file sits under the temporary home, for example Downloads/row.mp3 for the title
        // "row".
        return new Task(QString(), title, m_home.filePath(QStringLiteral("Downloads/") + title + ".mp3"), kNowhere,
                        state, downloads(), QStringLiteral("audio"), QStringLiteral("mp3"));
    }

    Task *addViaTab(const QString &title, int state, const QString &format)
    {
        // Goes through the tab's own addTask with a fixed date and the shared address plus the
        // title as URL. Callers check for a non-null result and read the row back with taskAt.
        return downloads()->addTask(QString(), title, m_home.filePath(QStringLiteral("Downloads/") + title),
                                    QUrl(kNowhere.toString() + title), state, QStringLiteral("audio"), format,
                                    QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
    }

    void select(const QList<Task *> &tasks)
    {
        // Clearing first makes the given rows the whole selection, which the row actions read.
        downloads()->clearSelection();
        for (Task *task : tasks)
            task->setSelected(true);
    }

    QAction *openInFolderAction() const
    {
        // Found by its visible text across every menu of the window. Returns the first match, or
        // null if there is none.
        for (QMenu *menu : m_window->findChildren<QMenu *>())
            for (QAction *action : menu->actions())
                if (action->text() == QLatin1String("Open in folder"))
                    return action;
        return nullptr;
    }

    static QStringList titles(TabDownloads *tab)
    {
        QStringList list;
        // Titles come in the tab's current order, so comparisons check both which rows remain and
        // where the re-added ones landed.
        for (Task *task : tab->tasks())
            list << task->title();
        return list;
    }

    // Temporary home set up once for the whole run; row file paths are built inside it.
    QTemporaryDir m_home;
    std::unique_ptr<WindowMain> m_window;

private slots:
    // The whole case stops if the window environment cannot be isolated inside the temporary home.
    void initTestCase() { QVERIFY(isolateWindowTest(m_home)); }

    void init()
    {
        // Cleared before the window is built, so each test starts from first-start settings, such
        // as mp3 as the single default format.
        clearStore();
        m_window = std::make_unique<WindowMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The stored state is only applied on the event loop's first pass. Until one default
        // format is checked, the menus would still show the unloaded state.
        QTRY_VERIFY_WITH_TIMEOUT(parts().stateLoaded(), 10000);
    }

    void cleanup()
    {
        // A test that fails between opening and closing a context menu leaves the popup up.
        // Closing it here keeps it from satisfying the next test's popup checks.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        m_window.reset();
    }

    void downloadRowMenuFollowsTheTaskState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<MenuState>("enabled");
        // Open in folder and Play are enabled only for a completed row, Resume only for failed and
        // stopped rows, and Stop only for a running one. Remove is enabled in all five states.
        QTest::newRow("completed") << int(Task::StateComplete) << MenuState{true, true, false, false, true};
        QTest::newRow("failed") << int(Task::StateFailed) << MenuState{false, false, true, false, true};
        QTest::newRow("running") << int(Task::StateRunning) << MenuState{false, false, false, true, true};
        QTest::newRow("waiting") << int(Task::StateWaiting) << MenuState{false, false, false, false, true};
        QTest::newRow("stopped") << int(Task::StateStopped) << MenuState{false, false, true, false, true};
    }

    void downloadRowMenuFollowsTheTaskState()
    {
        QFETCH(int, state);
        QFETCH(MenuState, enabled);
        // A completed row opens the menu that a running one left behind.
        Task *other = rowInState(QStringLiteral("other"), state == Task::StateRunning ? Task::StateComplete
                                                                                    : Task::StateRunning);
        Task *task = rowInState(QStringLiteral("row"), state);
        // The menu is opened first over a row in a different state. The second opening must then
        // set every action afresh rather than keep the flags left from the first.
        select({other});
        // Emitted directly with the row's centre, as a right-click on that row would send it.
        emit downloads()->customContextMenuRequested(downloads()->visualItemRect(other).center());
        QVERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->close();

        emit downloads()->customContextMenuRequested(downloads()->visualItemRect(task).center());
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(openInFolderAction()->isEnabled(), enabled.openInFolder);
        QCOMPARE(parts().action("actionTabDownloadsPlay")->isEnabled(), enabled.play);
        QCOMPARE(parts().action("actionTabDownloadsResume")->isEnabled(), enabled.resume);
        QCOMPARE(parts().action("actionTabDownloadsStop")->isEnabled(), enabled.stop);
        QCOMPARE(parts().action("actionTabDownloadsRemove")->isEnabled(), enabled.remove);
        // Open in folder is found by text, so this also checks that the found action really is an
        // entry of this popup.
        QVERIFY(menu->actions().contains(openInFolderAction()));
        menu->close();
    }

    // A failed row's menu says why it failed, above the entries; the one
    // entry is for reading, not choosing.
    void failedRowMenuShowsTheReason()
    {
        Task *task = rowInState(QStringLiteral("row"), Task::StateFailed);
        Task *other = rowInState(QStringLiteral("other"), Task::StateFailed);
        // The ampersand tests escaping: in the action text it must come out doubled so it is not
        // taken as a mnemonic marker.
        task->setEndReason(QStringLiteral("The server answered 404 Not Found & more"));
        select({task});
        // Fetched once and reused for both menus, so the later check sees this same action hidden
        // again.
        auto *reason = m_window->findChild<QAction *>(QStringLiteral("actionTabDownloadsReason"));
        QVERIFY(reason);

        emit downloads()->customContextMenuRequested(downloads()->visualItemRect(task).center());
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The reason must be the very first entry, above the row actions.
        QCOMPARE(menu->actions().first(), reason);
        QVERIFY(reason->isVisible());
        QVERIFY(!reason->isEnabled());
        QCOMPARE(reason->text(), QStringLiteral("Failed: The server answered 404 Not Found && more"));
        QVERIFY(parts().action("actionTabDownloadsResume")->isEnabled());
        menu->close();

        // A failure from before reasons were kept has none to show.
        emit downloads()->customContextMenuRequested(downloads()->visualItemRect(other).center());
        QVERIFY(QApplication::activePopupWidget());
        // The other row has no end reason, so the same action is hidden rather than showing an
        // empty "Failed:" line.
        QVERIFY(!reason->isVisible());
        QApplication::activePopupWidget()->close();
    }

    // The failed row is tried again from its own menu: a new waiting
    // download of the same request at the end of the list.
    void failedRowResumesFromItsMenu()
    {
        QVERIFY(addViaTab(QStringLiteral("failed"), Task::StateFailed, QStringLiteral("ogg")));
        // Held as a QPointer so the test can observe the row being destroyed when it is resumed.
        QPointer<Task> failed = downloads()->taskAt(0);
        failed->setEndReason(QStringLiteral("No answer from the server: Connection refused"));
        rowInState(QStringLiteral("done"), Task::StateComplete);
        select({failed});
        emit downloads()->customContextMenuRequested(downloads()->visualItemRect(failed).center());
        QVERIFY(QApplication::activePopupWidget());
        parts().action("actionTabDownloadsResume")->trigger();
        // Resuming replaces the row: the old Task is destroyed, so the guarded pointer is now
        // null.
        QVERIFY(!failed);
        // The new row goes after "done", even though the failed row came first.
        QCOMPARE(titles(downloads()), (QStringList{"done", "failed"}));
        const Task *again = downloads()->taskAt(1);
        // Either state is accepted, because a waiting download may already have started by the
        // time this check runs.
        QVERIFY(again->state() == Task::StateWaiting || again->state() == Task::StateRunning);
        QCOMPARE(again->format(), QStringLiteral("ogg"));
        // The new row starts without the old failure reason.
        QCOMPARE(again->endReason(), QString());
    }

    void downloadRowMenuNeedsASelectionAndARow()
    {
        Task *task = rowInState(QStringLiteral("row"), Task::StateComplete);
        const QPoint onRow = downloads()->visualItemRect(task).center();
        emit downloads()->customContextMenuRequested(onRow);
        // With nothing selected, even a click right on a row opens no menu.
        QVERIFY(!QApplication::activePopupWidget());

        select({task});
        // A point 40 pixels below the only row's bottom edge hits no row, so no menu opens even
        // though a row is selected.
        const QPoint belowRows(onRow.x(), downloads()->visualItemRect(task).bottom() + 40);
        emit downloads()->customContextMenuRequested(belowRows);
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Stopped and failed rows come back as new waiting downloads at the end of
    // the list, in row order, keeping quality and format.
    void resumeAllReaddsStoppedAndFailedAtTheEnd()
    {
        QVERIFY(addViaTab(QStringLiteral("stopped"), Task::StateStopped, QStringLiteral("ogg")));
        QVERIFY(addViaTab(QStringLiteral("failed"), Task::StateFailed, QStringLiteral("wav")));
        Task *done = rowInState(QStringLiteral("done"), Task::StateComplete);
        QPointer<Task> stopped = downloads()->taskAt(0);
        QPointer<Task> failed = downloads()->taskAt(1);
        // One second back, so a date stamped within the same second as this line still counts as
        // new.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        // This is the window-wide action, not a row action: it acts without any selection.
        parts().action("actionDownloadsResume")->trigger();

        QVERIFY(!stopped && !failed);
        QCOMPARE(titles(downloads()), (QStringList{"done", "stopped", "failed"}));
        // The completed row keeps its place at the top.
        QCOMPARE(downloads()->taskAt(0), done);
        const QStringList formats{"ogg", "wav"};
        for (int row = 1; row <= 2; ++row) {
            const Task *task = downloads()->taskAt(row);
            QVERIFY2(task->state() == Task::StateWaiting || task->state() == Task::StateRunning,
                     qPrintable(QString::number(task->state())));
            QCOMPARE(task->quality(), QStringLiteral("audio"));
            QCOMPARE(task->format(), formats.at(row - 1));
            // Each new row keeps its own URL, the shared address plus its title.
            QCOMPARE(task->url(), QUrl(kNowhere.toString() + task->title()));
            QVERIFY(task->date() >= before);
        }
        QVERIFY(downloads()->isSortingEnabled());
    }

    // The row actions touch only the selected rows whose state allows them.
    void rowActionsActOnSelectedRowsInTheirStates()
    {
        QVERIFY(addViaTab(QStringLiteral("held"), Task::StateStopped, QStringLiteral("mp3")));
        QPointer<Task> held = downloads()->taskAt(0);
        QPointer<Task> done = rowInState(QStringLiteral("done"), Task::StateComplete);
        QPointer<Task> busy = rowInState(QStringLiteral("busy"), Task::StateRunning);
        QPointer<Task> failed = rowInState(QStringLiteral("failed"), Task::StateFailed);

        // Stop reaches only the running row. The completed and failed rows in the same selection
        // keep their states.
        select({busy, done, failed});
        parts().action("actionTabDownloadsStop")->trigger();
        QCOMPARE(busy->state(), int(Task::StateStopped));
        QCOMPARE(done->state(), int(Task::StateComplete));
        QCOMPARE(failed->state(), int(Task::StateFailed));

        select({held, done});
        // Only the stopped row can resume; it is replaced by a new row at the end, while "done" is
        // left alone.
        parts().action("actionTabDownloadsResume")->trigger();
        QVERIFY(!held);
        QCOMPARE(titles(downloads()), (QStringList{"done", "busy", "failed", "held"}));

        select({done, failed});
        // Remove is allowed in any state, so both selected rows go.
        parts().action("actionTabDownloadsRemove")->trigger();
        QVERIFY(!done && !failed);
        QCOMPARE(titles(downloads()), (QStringList{"busy", "held"}));
    }

    void defaultFormatKeepsExactlyOneCheckedAndIsSavedAtOnce()
    {
        QCOMPARE(parts().checkedDefaultFormats(), QStringList{"mp3"});
        // Triggering the entry that is already checked must not uncheck it, or no entry would be
        // left checked.
        parts().formatEntry(QStringLiteral("mp3"))->trigger(); // the checked one again
        QCOMPARE(parts().checkedDefaultFormats(), QStringList{"mp3"});

        parts().formatEntry(QStringLiteral("avi"))->trigger();
        QCOMPARE(parts().checkedDefaultFormats(), QStringList{"avi"});
        QCOMPARE(downloads()->defaultFormat(), QStringLiteral("avi"));
        QVERIFY(downloads()->isDefaultFormatVideo());
        QScopedPointer<QSettings> store(newStore());
        // The choice is in the store at once, without the window being closed.
        QCOMPARE(store->value("Default format").toString(), QStringLiteral("avi"));

        // "Download as..." offers every format, audio first.
        QStringList offered;
        // Menus are matched by title, and separators are skipped so that only format entries with
        // data are compared.
        for (QMenu *menu : m_window->findChildren<QMenu *>())
            if (menu->title() == QLatin1String("Download as..."))
                for (QAction *action : menu->actions())
                    if (!action->isSeparator())
                        offered << action->data().toString();
        QCOMPARE(offered, (QStringList{"mp3", "ac3", "aac", "ogg", "wav", "wma", "avi", "flv", "mp4", "mpeg", "mov",
                                       "wmv"}));
    }

    void helpEntriesOpenTheVendorPages()
    {
        UrlRecorder browser;
        // Every http address the help entries open lands in the recorder instead of a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        parts().action("actionForum")->trigger();
        parts().action("actionFAQ")->trigger();
        for (QAction *action : parts().menu("menuHelp")->actions())
            if (action->text().remove(QLatin1Char('&')) == QLatin1String("How to use"))
                action->trigger();
        // Unset before comparing, so a failed comparison does not leave the recorder registered
        // when it goes out of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(browser.urls, (QList<QUrl>{QUrl("http://brisklane.example/forum"),
                                            QUrl("http://brisklane.example/faq"),
                                            QUrl("http://brisklane.example/how#3-how_to_use")}));

        // The watcher notes the About box and hides it, so the modal dialog cannot block the test.
        BoxWatcher boxes;
        parts().action("actionAbout")->trigger();
        QCOMPARE(boxes.types(), QList<int>{CustomMsgBox::About});
    }

    // A hidden window with no tray icon could never be brought back.
    void closeWithoutTrayMinimizes()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // close() returns false: the close is refused and the window is minimised instead of
        // hidden.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());

        auto *tray = m_window->findChild<QSystemTrayIcon *>();
        QVERIFY(tray);
        // A tray icon object still exists, and a Trigger activation on it brings the window back
        // to normal.
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
    }

    void wheelDoesNotChangeTheSearchText()
    {
        auto *field = m_window->findChild<CompleterComboBox *>(QStringLiteral("comboBoxSearch"));
        field->addItems({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
        field->setCurrentIndex(1);
        const QPoint centre = field->rect().center();
        // 120 is one standard wheel notch in angle-delta units; one step each way must leave
        // "beta" selected.
        for (int delta : {120, -120}) {
            QWheelEvent wheel(centre, field->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &wheel);
            QCOMPARE(field->currentText(), QStringLiteral("beta"));
        }
    }

    // One checkable entry per loaded plug-in, checked at a first start; the
    // choice is stored and a search goes only to checked sources.
    void searchSourcesAreCheckedAndStored()
    {
        auto *menu = m_window->findChild<QMenu *>(QStringLiteral("menuSearchSources"));
        QVERIFY(menu);
        // The test expects exactly one loaded plug-in, named quiet.
        QCOMPARE(menu->actions().size(), 1);
        QAction *quiet = menu->actions().first();
        QCOMPARE(quiet->text(), QStringLiteral("quiet"));
        QVERIFY(quiet->isCheckable());
        QVERIFY(quiet->isChecked());

        // Unchecking the entry writes false under SearchSources/quiet straight away.
        quiet->trigger();
        QScopedPointer<QSettings> store(newStore());
        QCOMPARE(store->value(QStringLiteral("SearchSources/quiet")), QVariant(false));
        auto *tab = m_window->findChild<TabSearch *>();
        QVERIFY(tab);
        tab->startSearch(QStringLiteral("anything"));
        // With no source checked, the search shows this message in the wait widget instead of
        // searching.
        QCOMPARE(tab->waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"))->text(),
                 QStringLiteral("No search source is checked (Edit, Search sources)"));

        // A window built later keeps the choice.
        m_window.reset();
        // The new window is never shown; only its menu, built from the stored false, is read.
        m_window.reset(new WindowMain);
        menu = m_window->findChild<QMenu *>(QStringLiteral("menuSearchSources"));
        QVERIFY(!menu->actions().first()->isChecked());
        menu->actions().first()->trigger();
        // sync lets this older QSettings object see what the new window wrote.
        store->sync();
        QCOMPARE(store->value(QStringLiteral("SearchSources/quiet")), QVariant(true));
    }
};

// QTEST_MAIN builds the application and runs every private slot, with init and cleanup around each
// test. The moc include is needed because Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TestMenus)
#include "test_menus.moc"
