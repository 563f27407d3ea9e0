// The search session without widgets: what a stop settles and what a new
// request drops, with in-process plug-ins.
#include "FakeSearchPlugin.h"

#include "tabs/SearchSession.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Turns each recordFound emission into title@n from its arguments 1 and 5, the form used by the
// data rows, for example "new 3@1".
QStringList recordTitles(const QSignalSpy &records)
{
    QStringList titles;
    for (const QList<QVariant> &record : records)
        titles << record.at(1).toString() + QLatin1Char('@') + record.at(5).toString();
    return titles;
}

// Sends a lookup by id when kind is "id" and a search by words otherwise. It returns what the
// session returns, which the tests compare with the number of plug-ins asked.
int request(SearchSession &session, const QString &kind, const QString &query)
{
    return kind == QLatin1String("id") ? session.lookUpById(query) : session.search(query);
}
} // namespace

class TestSearchSession : public QObject
{
    Q_OBJECT

private slots:
    // Plug-in numbering, answers, holds and counters are global, so each test starts with none.
    void init() { FakeSearchPlugin::reset(); }

    void answersOfTheReplacedRequestAreDropped_data();
    void answersOfTheReplacedRequestAreDropped();
    void stopSettlesTheRequest_data();
    void stopSettlesTheRequest();
    void lookupGoesOnlyToPluginsThatOfferIt();
    void disabledPluginsAreNotAsked();
};

void TestSearchSession::answersOfTheReplacedRequestAreDropped_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("titles"); // title@plug-in

    // Every pair of kinds expects answers from the new request only: "new" for words and "id:new"
    // for a lookup, from both plug-ins.
    QTest::newRow("words, then words") << "words" << "words" << QStringList{"new 1@0", "new 2@0", "new 3@1"};
    QTest::newRow("words, then by id") << "words" << "id" << QStringList{"new id@0", "new id too@1"};
    QTest::newRow("by id, then words") << "id" << "words" << QStringList{"new 1@0", "new 2@0", "new 3@1"};
}

void TestSearchSession::answersOfTheReplacedRequestAreDropped()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, titles);
    // Both plug-ins answer "old" and "id:old", so whichever kind the first request is, there are
    // stale answers to drop.
    for (int plugin : {0, 1}) {
        const QString tag = QString::number(plugin);
        FakeSearchPlugin::answer(plugin, QStringLiteral("old"), {"old 1 " + tag, "old 2 " + tag});
        FakeSearchPlugin::answer(plugin, QStringLiteral("id:old"), {"old id " + tag});
    }
    FakeSearchPlugin::answer(0, QStringLiteral("new"), {"new 1", "new 2"});
    FakeSearchPlugin::answer(1, QStringLiteral("new"), {"new 3"});
    FakeSearchPlugin::answer(0, QStringLiteral("id:new"), {"new id"});
    FakeSearchPlugin::answer(1, QStringLiteral("id:new"), {"new id too"});

    SearchSession session({&FakeSearchPlugin::create, &FakeSearchPlugin::create});
    QSignalSpy starts(&session, &SearchSession::searchStarted);
    QSignalSpy records(&session, &SearchSession::recordFound);
    QSignalSpy completions(&session, &SearchSession::searchCompleted);
    QSignalSpy stops(&session, &SearchSession::searchStopped);
    QSignalSpy finished(&session, &SearchSession::finished);

    QCOMPARE(request(session, first, QStringLiteral("old")), 2);
    // The first request has sent everything, but the session has not run
    // its event loop yet: its answers wait in the queue.
    QVERIFY(waitWithoutEvents([] { return FakeSearchPlugin::completions() == 2; }, 5000));
    // The second request goes out while both old completions are still waiting in the queue.
    QCOMPARE(request(session, second, QStringLiteral("new")), 2);

    QVERIFY(finished.wait(5000));
    // A short wait lets any late signal of the old request arrive before the counts are checked.
    QTest::qWait(50);
    QCOMPARE(recordTitles(records), titles);
    // Two completions, two starts and two stops mean one of each per plug-in, for the new request
    // only; finished carries the new record count, which is 3 for words and 2 by id.
    QCOMPARE(completions.size(), 2);
    QCOMPARE(starts.size(), 2);
    QCOMPARE(stops.size(), 2);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), titles.size());
    QVERIFY(session.allCompleted());
}

void TestSearchSession::stopSettlesTheRequest_data()
{
    QTest::addColumn<int>("plugins");
    QTest::addColumn<bool>("searching");
    QTest::addColumn<QStringList>("started"); // queries the plug-ins began
    QTest::addColumn<int>("finishes");

    // Both plug-ins share the one worker thread: the second one's request is
    // still queued behind the held first one when the stop comes.
    QTest::newRow("held search") << 1 << true << QStringList{"held"} << 1;
    QTest::newRow("request not taken yet is dropped") << 2 << true << QStringList{"held"} << 1;
    // An idle session has nothing to settle: it sends no finish and no query starts.
    QTest::newRow("idle session") << 2 << false << QStringList{} << 0;
}

void TestSearchSession::stopSettlesTheRequest()
{
    QFETCH(int, plugins);
    QFETCH(bool, searching);
    QFETCH(QStringList, started);
    QFETCH(int, finishes);
    // Plug-in 0 stays held for the later search too, which is why release() comes before that
    // search.
    FakeSearchPlugin::holdCompletion(0);
    FakeSearchPlugin::answer(0, QStringLiteral("again"), {QStringLiteral("again 0")});
    FakeSearchPlugin::answer(1, QStringLiteral("again"), {QStringLiteral("again 1")});

    QList<SearchPluginFactory> factories;
    for (int i = 0; i < plugins; ++i)
        factories << &FakeSearchPlugin::create;
    SearchSession session(factories);
    QSignalSpy finished(&session, &SearchSession::finished);
    QSignalSpy completions(&session, &SearchSession::searchCompleted);
    if (searching) {
        QCOMPARE(session.search(QStringLiteral("held")), plugins);
        // Only one plug-in can have begun, because the held one blocks the shared worker thread.
        QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::startedQueries().size(), 1, 5000);
    }

    session.stop();
    // stop() returns with the worker thread already ended.
    QVERIFY(!session.thread()->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), finishes, 5000);
    QTest::qWait(50);
    // After the wait no further finish has arrived, so a held search is settled by exactly one
    // finish and one completion.
    QCOMPARE(finished.size(), finishes);
    QCOMPARE(completions.size(), finishes);
    QVERIFY(session.allCompleted());
    QCOMPARE(FakeSearchPlugin::startedQueries(), started);

    // The next search finds no old request ahead of it.
    FakeSearchPlugin::release();
    QSignalSpy records(&session, &SearchSession::recordFound);
    // The stopped session accepts a new search; each plug-in must begin "again" and none the
    // dropped "held".
    session.search(QStringLiteral("again"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), finishes + 1, 5000);
    QStringList again;
    for (int i = 0; i < plugins; ++i)
        again << QStringLiteral("again");
    // The queries after those of the stop phase must be one "again" per plug-in.
    QCOMPARE(FakeSearchPlugin::startedQueries().mid(started.size()), again);
    QCOMPARE(records.size(), plugins);

    // The plug-in objects go with the worker thread.
    QVERIFY(session.finish(5000));
    // Every FakeSearchPlugin has been destroyed, leaving the registry empty.
    QCOMPARE(FakeSearchPlugin::instances().size(), 0);
    QCOMPARE(session.pluginCount(), 0);
}

void TestSearchSession::lookupGoesOnlyToPluginsThatOfferIt()
{
    // FakeSearchPlugin numbers only its own instances, so the one at session index 1 is plug-in 0
    // here, while its record reports session index 1.
    FakeSearchPlugin::answer(0, QStringLiteral("id:abcdefghijk"), {QStringLiteral("By id")});
    SearchSession session({&MinimalSearchPlugin::create, &FakeSearchPlugin::create});
    QCOMPARE(session.pluginCount(), 2);
    // MinimalSearchPlugin lacks getLinkById and _fireStartSearch, so the session finds neither in
    // it.
    QVERIFY(!session.offers(0, SearchSession::LinkById));
    QVERIFY(!session.offers(0, SearchSession::StartReport));
    QVERIFY(session.offers(1, SearchSession::LinkById));
    QVERIFY(session.offers(1, SearchSession::StartReport));

    QSignalSpy finished(&session, &SearchSession::finished);
    QSignalSpy records(&session, &SearchSession::recordFound);
    // Only the one plug-in that offers the lookup is asked.
    QCOMPARE(session.lookUpById(QStringLiteral("abcdefghijk")), 1);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).at(5).toInt(), 1);
    QCOMPARE(FakeSearchPlugin::lookedUpIds(), QStringList{"abcdefghijk"});

    // A search by words asks both and ends after both.
    QCOMPARE(session.search(QStringLiteral("words")), 2);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 2);
    // No answers are set for "words", so this search ends with 0 records.
    QCOMPARE(finished.at(1).at(0).toInt(), 0);
}

void TestSearchSession::disabledPluginsAreNotAsked()
{
    FakeSearchPlugin::answer(0, QStringLiteral("words"), {QStringLiteral("from 0")});
    FakeSearchPlugin::answer(1, QStringLiteral("words"), {QStringLiteral("from 1")});
    SearchSession session({&FakeSearchPlugin::create, &FakeSearchPlugin::create});
    QSignalSpy finished(&session, &SearchSession::finished);
    QSignalSpy records(&session, &SearchSession::recordFound);
    session.setEnabled(0, false);
    QVERIFY(!session.isEnabled(0));
    // With plug-in 0 disabled only plug-in 1 is asked, so its "from 1" record is the only one that
    // arrives.
    QCOMPARE(session.search(QStringLiteral("words")), 1);
    QVERIFY(finished.wait(5000));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).at(5).toInt(), 1);
    // The lookup also skips the disabled plug-in.
    QCOMPARE(session.lookUpById(QStringLiteral("abcdefghijk")), 1);
    QVERIFY(finished.wait(5000));

    // None asked: the end is still reported, from the event loop.
    session.setEnabled(1, false);
    QCOMPARE(session.search(QStringLiteral("words")), 0);
    // The count is still 2 right after search() returns, because the third finish has not been
    // sent yet.
    QCOMPARE(finished.size(), 2);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(2).at(0).toInt(), 0);
    // Only plug-in 1's first search was started: lookups are logged separately, and the last
    // search asked no one.
    QCOMPARE(FakeSearchPlugin::startedQueries(), QStringList{"words"});
}

QTEST_GUILESS_MAIN(TestSearchSession)
#include "test_search_session.moc"
