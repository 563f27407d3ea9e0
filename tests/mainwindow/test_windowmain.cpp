/*
 * Drives a real main window through its widgets, actions and keys. It checks how search tabs are
 * named, opened, closed and searched, how the window title and search field follow the selected
 * tab, that a connection to the single-instance server brings the window back, and that Exit ends
 * the event loop with code 0. isolateWindowTest gets a temporary home once, before any window
 * exists. init builds and shows a new WindowMain for each test and cleanup destroys it, so each
 * test starts from a single "Untitled" tab.
 */
#include "tests/support/WindowTestEnv.h"

#include "app/SingleInstance.h"
#include "mainwindow/WindowMain.h"
#include "tabs/CompleterComboBox.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLocalSocket>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include <QtTest>

#include <memory>

class TestWindowMain : public QObject
{
    Q_OBJECT
private:
    // Found by object name on every call, so these helpers return null if the name or type
    // differs. init checks the tab widget and the search field.
    TabWidget *tabs() const { return m_window->findChild<TabWidget *>(QStringLiteral("tabWidget")); }
    CompleterComboBox *searchField() const
    {
        return m_window->findChild<CompleterComboBox *>(QStringLiteral("comboBoxSearch"));
    }
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    // Tab captions in tab order; the tests compare whole lists, so both order and names count.
    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < tabs()->count(); ++i)
            list << tabs()->tabText(i);
        return list;
    }
    void newTabByButton() { m_window->findChild<QToolButton *>(QStringLiteral("toolButtonTabNew"))->click(); }
    // Null when the current page is not a TabSearch.
    TabSearch *currentTab() const { return qobject_cast<TabSearch *>(tabs()->currentWidget()); }

    QTemporaryDir m_home;
    std::unique_ptr<WindowMain> m_window;

private slots:
    void initTestCase() { QVERIFY(isolateWindowTest(m_home)); }

    void init()
    {
        m_window = std::make_unique<WindowMain>();
        m_window->show();
        // Waits only for exposure, not activation. Tests that send shortcuts activate the window
        // themselves first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(tabs());
        QVERIFY(searchField());
    }

    void cleanup() { m_window.reset(); }

    void tabNamesReuseClosedOnes()
    {
        QCOMPARE(captions(), QStringList{"Untitled"});
        newTabByButton();
        newTabByButton();
        QCOMPARE(captions(), (QStringList{"Untitled", "Untitled1", "Untitled2"}));
        QCOMPARE(tabs()->currentIndex(), 2);

        // Emitting the signal does what the tab's close button does. Closing "Untitled1" leaves a
        // gap that the next new tab fills: it gets the lowest free suffix, is appended at the end
        // and becomes current, at index 2.
        emit tabs()->tabCloseRequested(1);
        QCOMPARE(captions(), (QStringList{"Untitled", "Untitled2"}));
        action("actionNewSearch")->trigger();
        QCOMPARE(captions(), (QStringList{"Untitled", "Untitled2", "Untitled1"}));
        QCOMPARE(tabs()->currentIndex(), 2);
    }

    // Every close path ends with at least one fresh search tab.
    void closingTheLastTabOpensAFreshOne_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("middle click") << "middle";
        QTest::newRow("Ctrl+W") << "shortcut";
        QTest::newRow("Close Active Tab") << "action";
    }

    void closingTheLastTabOpensAFreshOne()
    {
        QFETCH(QString, how);
        newTabByButton();
        QCOMPARE(tabs()->count(), 2);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        // Starting from two tabs, the first round closes down to one, and the next two rounds each
        // close the last tab, so the replacement path runs twice.
        for (int round = 0; round < 3; ++round) {
            // Guarded: a new tab may be built where the closed one was.
            QPointer<QWidget> before = tabs()->currentWidget();
            const int index = tabs()->currentIndex();
            if (how == QLatin1String("button"))
                emit tabs()->tabCloseRequested(index);
            else if (how == QLatin1String("middle"))
                emit tabs()->tabMiddleClick(index);
            else if (how == QLatin1String("shortcut"))
                QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
            else
                action("actionCloseActiveTab")->trigger();
            QVERIFY(tabs()->count() >= 1);
            // The closed page must be gone from view: either it was deleted, which nulls the
            // guard, or a different widget is current.
            QVERIFY(before.isNull() || tabs()->currentWidget() != before.data());
        }
        // After all closes only a replacement is left, and it takes the base name again because no
        // other tab holds a name.
        QCOMPARE(captions(), QStringList{"Untitled"});
        QVERIFY(currentTab() && currentTab()->fresh());
    }

    void newTabShortcuts()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_T, Qt::ControlModifier);
        // Sent to the search field's editor, so the new-tab shortcut must work while the focus is
        // in the text field.
        QTest::keyClick(searchField()->lineEdit(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(captions(), (QStringList{"Untitled", "Untitled1", "Untitled2"}));
    }

    void closeOtherTabsKeepsTheCurrentOne()
    {
        for (int i = 0; i < 4; ++i)
            newTabByButton();
        QCOMPARE(tabs()->count(), 5);
        // Index 2 holds "Untitled2"; the kept tab keeps its own caption, as the last comparison
        // shows.
        tabs()->setCurrentIndex(2);
        QWidget *kept = tabs()->currentWidget();
        action("actionCloseOtherTabs")->trigger();
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->currentWidget(), kept);
        QCOMPARE(captions(), QStringList{"Untitled2"});
    }

    void selectingATabSetsTitleAndClearsSearchField()
    {
        newTabByButton();
        searchField()->setEditText(QStringLiteral("typed"));
        // Selecting a tab that has not searched sets the title to "Velotune - " plus its caption
        // and empties the field.
        tabs()->setCurrentIndex(0);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velotune - Untitled"));
        QCOMPARE(searchField()->currentText(), QString());

        // A tab that has searched keeps whatever the field holds.
        currentTab()->startSearch(QStringLiteral("abba"), false);
        // The expected caption comes from the same helper the tab uses. The caption is awaited
        // because the tab text may change after startSearch returns.
        const QString caption = TabSearch::getTabTitleFormSearchQuery(QStringLiteral("abba"));
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->tabText(0), caption, 5000);
        tabs()->setCurrentIndex(1);
        searchField()->setEditText(QStringLiteral("typed"));
        tabs()->setCurrentIndex(0);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velotune - %1").arg(caption));
        QCOMPARE(searchField()->currentText(), QStringLiteral("typed"));
    }

    void searchRunsInTheCurrentTab()
    {
        newTabByButton();
        TabSearch *tab = currentTab();

        // Blanks only: nothing happens.
        searchField()->setEditText(QStringLiteral("   "));
        emit searchField()->mousePressed();
        // Gives queued handlers time to run, so a search started late by the blank text would
        // still be noticed.
        QTest::qWait(50);
        QVERIFY(tab->fresh());

        // Spaces around the words are trimmed in the stored query: "nina simone".
        searchField()->setEditText(QStringLiteral("  nina simone "));
        emit searchField()->mousePressed();
        QCOMPARE(tab->query(), QStringLiteral("nina simone"));
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->tabText(1), TabSearch::getTabTitleFormSearchQuery("nina simone"), 5000);
        QCOMPARE(tabs()->tabToolTip(1), QString());

        // An entry chosen in the field searches again in the same tab.
        const QString longQuery = QStringLiteral("a query of twenty-five ch");
        // Pins the query at 25 characters. At this length the tab gets the full query as its
        // tooltip, while the shorter query above got none.
        QCOMPARE(longQuery.length(), 25);
        searchField()->clearText();
        QTest::keyClicks(searchField()->lineEdit(), longQuery);
        QTest::keyClick(searchField()->lineEdit(), Qt::Key_Return);
        // Return searches in the current tab instead of opening another one.
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(currentTab(), tab);
        QCOMPARE(tab->query(), longQuery);
        QTRY_COMPARE_WITH_TIMEOUT(tabs()->tabToolTip(1), longQuery, 5000);
        QCOMPARE(tabs()->tabText(1), TabSearch::getTabTitleFormSearchQuery(longQuery));
    }

    // A second copy knocking brings the window back, whether it was hidden
    // to the tray or minimized.
    void knockActivatesTheWindow_data()
    {
        QTest::addColumn<bool>("minimize");
        QTest::newRow("hidden") << false;
        QTest::newRow("minimized") << true;
    }

    void knockActivatesTheWindow()
    {
        QFETCH(bool, minimize);
        if (minimize)
            m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
        else
            m_window->hide();
        // Either state counts as away from view, so the same check serves both rows.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible() || m_window->isMinimized(), 2000);

        QLocalSocket socket;
        // Connecting to the single-instance server is the knock; no data is sent.
        socket.connectToServer(SingleInstance::serverName());
        QVERIFY(socket.waitForConnected(3000));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible() && !m_window->isMinimized(), 5000);
    }

    void exitEndsTheLoopWithZero()
    {
        // The zero-delay timer fires only once exec below is running, so Exit ends that loop. The
        // 10-second timer exits with 99, so a missing exit fails the comparison instead of
        // hanging.
        QTimer::singleShot(0, action("actionExit"), &QAction::trigger);
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(TestWindowMain)
#include "test_windowmain.moc"
