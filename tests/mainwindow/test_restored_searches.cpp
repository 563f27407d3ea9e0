// Stored queries come back as tabs whose searches run a few at a time, the
// tab in view first, instead of all at once (each search has its own
// threads). A query not searched yet is stored again at Exit.
#include "tests/mainwindow/WaitingSearchPlugin.h"
#include "tests/state/StateTestEnv.h"

#include "mainwindow/StoredState.h"

#include <QtTest>

#include <memory>

namespace {
const int storedCount = 10;

QString queryText(int i)
{
    return QStringLiteral("stored query %1").arg(i);
}
} // namespace

class TestRestoredSearches : public QObject
{
    Q_OBJECT
private:
    QList<TabSearch *> searchTabs() const
    {
        QList<TabSearch *> result;
        TabWidget *tabs = WindowParts(m_window.get()).tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (auto *tab = qobject_cast<TabSearch *>(tabs->widget(i)))
                result << tab;
        return result;
    }
    int countSearching() const
    {
        int n = 0;
        for (TabSearch *tab : searchTabs())
            n += tab->searching() ? 1 : 0;
        return n;
    }
    int countDeferred() const
    {
        int n = 0;
        for (TabSearch *tab : searchTabs())
            n += tab->deferred() ? 1 : 0;
        return n;
    }

    QTemporaryDir m_home;
    std::unique_ptr<WindowMain> m_window;

private slots:
    void initTestCase() { QVERIFY(isolateWindowTest(m_home)); }

    void cleanup() { m_window.reset(); }

    void aFewRunAtATimeAndAllAreKept()
    {
        clearStore();
        {
            QScopedPointer<QSettings> store(newStore());
            QList<StoredState::Query> queries;
            for (int i = 0; i < storedCount; ++i) {
                StoredState::Query query;
                query.searched = true;
                query.text = queryText(i);
                queries << query;
            }
            StoredState::saveQueries(*store, queries);
        }
        m_window = std::make_unique<WindowMain>(QList<SearchPluginFactory>{&WaitingSearchPlugin::create});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(WindowParts(m_window.get()).stateLoaded(), 10000);

        QList<TabSearch *> tabs = searchTabs();
        QCOMPARE(tabs.size(), storedCount);
        for (int i = 0; i < storedCount; ++i)
            QCOMPARE(tabs[i]->query(), queryText(i));
        // The tab in view searches; with it, no more than the limit.
        auto *current = qobject_cast<TabSearch *>(WindowParts(m_window.get()).tabs()->currentWidget());
        QVERIFY(current && current->searching());
        QTRY_COMPARE_WITH_TIMEOUT(countSearching(), int(WindowMain::RestoredSearchesAtOnce), 5000);
        QCOMPARE(countDeferred(), storedCount - WindowMain::RestoredSearchesAtOnce);

        // A search that ends makes room for the next one in order.
        tabs[0]->cancelSearch();
        QTRY_COMPARE_WITH_TIMEOUT(countDeferred(), storedCount - WindowMain::RestoredSearchesAtOnce - 1, 5000);
        QCOMPARE(countSearching(), int(WindowMain::RestoredSearchesAtOnce));
        QVERIFY(tabs[2]->searching());

        // A waiting tab brought into view searches at once.
        TabSearch *waiting = tabs[6];
        QVERIFY(waiting->deferred());
        WindowParts(m_window.get()).tabs()->setCurrentWidget(waiting);
        QVERIFY(waiting->searching());
        QCOMPARE(countSearching(), int(WindowMain::RestoredSearchesAtOnce) + 1);

        // Exit stores every query, the ones still waiting too.
        WindowParts(m_window.get()).action("actionExit")->trigger();
        m_window.reset();
        QScopedPointer<QSettings> store(newStore());
        const QList<StoredState::Query> stored = StoredState::loadQueries(*store);
        QCOMPARE(stored.size(), storedCount);
        for (int i = 0; i < storedCount; ++i)
            QCOMPARE(stored[i].text, queryText(i));
    }
};

QTEST_MAIN(TestRestoredSearches)
#include "test_restored_searches.moc"
