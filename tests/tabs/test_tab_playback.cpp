/*
 * Drives TabSearch's playback commands (next, previous, current, selected, and their random forms)
 * and checks what they start by spying on the tab's signals. fill adds rows whose titles are their
 * own indices, so PlayLog can turn each play signal back into a row number, and playingRow reads
 * the row the painter marks as playing. The tests cover ordered moves with and without looping,
 * empty tabs, the arguments a start announces, random draws over one or two rows, moving back and
 * forth through the random history and cutting it short, forgetting the history on a new search,
 * and the rule that Utils::random never returns the current index. initTestCase registers the
 * types that the spies must store and seeds the generator, so the random draws repeat from run to
 * run.
 */
#include "tabs/TabPainter.h"
#include "tabs/TabSearch.h"
#include "tabs/Track.h"
#include "tabs/Utils.h"

#include <QSignalSpy>
#include <QTest>

// Lets Tab pointers travel inside the QVariant arguments that QSignalSpy records, so that
// value<Tab *>() can read them back.
Q_DECLARE_METATYPE(Tab *)

namespace {
// Rows "0", "1", ... of a tab without plug-ins.
void fill(TabSearch &tab, int nRows)
{
    // Row i gets title "i", a duration of 90 + i seconds, a link to port 9 on the loopback
    // address, and id "id<i>". Row 1 therefore lasts 91 seconds, which shows as "01:31".
    for (int i = 0; i < nRows; ++i)
        tab.recordFound(QString(), QString::number(i), 90.0 + i,
                        QStringLiteral("http://127.0.0.1:9/%1").arg(i), QStringLiteral("id%1").arg(i));
}

int playingRow(TabSearch &tab)
{
    QTreeWidgetItem *item = tab.painter()->playingItem();
    // Returns -1 when no row is playing.
    return item ? tab.indexOfTopLevelItem(item) : -1;
}

// The rows started so far, by their title.
class PlayLog
{
public:
    // Both spies connect when the log is built, so only signals emitted after construction are
    // recorded.
    explicit PlayLog(TabSearch &tab)
        : m_play(&tab, &Tab::play)
        , m_started(&tab, &Tab::onStartPlaying)
    {
    }

    QList<int> rows() const
    {
        QList<int> rows;
        for (const auto &args : m_play)
            rows.append(args.at(1).toString().toInt());
        return rows;
    }
    int count() const { return m_play.size(); }
    int startedCount() const { return m_started.size(); }
    const QList<QVariant> &lastPlay() const { return m_play.last(); }
    const QList<QVariant> &lastStarted() const { return m_started.last(); }

private:
    QSignalSpy m_play;
    QSignalSpy m_started;
};
} // namespace

class TestTabPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void orderedPlay_data();
    void orderedPlay();
    void startingARowAnnouncesIt();
    void randomWithOneOrTwoRows();
    void randomHistoryGoesBackAndForth();
    void doubleClickAfterGoingBackDropsNewerHistory();
    void newSearchForgetsThePlayingRowAndHistory();
    void randomNeverRepeatsTheCurrentIndex();
};

void TestTabPlayback::initTestCase()
{
    // QSignalSpy needs these argument types registered in order to store them.
    qRegisterMetaType<Tab *>();
    qRegisterMetaType<NotifyToolTip::TypeNotify>();
    // A fixed seed makes the random draws repeat from run to run.
    Utils::seedRandom(20130109);
}

void TestTabPlayback::orderedPlay_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("playing");   // -1: nothing plays
    QTest::addColumn<int>("current");   // the view's current item, -1: none
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("played");    // -1: nothing is started

    QTest::newRow("next goes down") << 3 << 0 << -1 << false << "next" << 1;
    QTest::newRow("next on the last row stops") << 3 << 2 << -1 << false << "next" << -1;
    QTest::newRow("next on the last row loops") << 3 << 2 << -1 << true << "next" << 0;
    // Without looping, next with nothing playing starts nothing; with looping it starts at row 0.
    QTest::newRow("next with nothing playing") << 3 << -1 << -1 << false << "next" << -1;
    QTest::newRow("next with nothing playing loops") << 3 << -1 << -1 << true << "next" << 0;
    QTest::newRow("previous goes up") << 3 << 2 << -1 << false << "previous" << 1;
    // Previous wraps to the last row even without looping, unlike next.
    QTest::newRow("previous on the first row wraps") << 3 << 0 << -1 << false << "previous" << 2;
    QTest::newRow("previous on the first row wraps, loop") << 3 << 0 << -1 << true << "previous" << 2;
    QTest::newRow("previous with nothing playing") << 3 << -1 << -1 << false << "previous" << 2;
    QTest::newRow("current is the playing row") << 3 << 1 << 2 << false << "current" << 1;
    QTest::newRow("current falls back to the current item") << 3 << -1 << 2 << false << "current" << 2;
    QTest::newRow("current falls back to the first row") << 3 << -1 << -1 << false << "current" << 0;
    // Selected plays the view's current item even while another row is playing.
    QTest::newRow("selected is the current item") << 3 << 0 << 2 << false << "selected" << 2;
    QTest::newRow("selected falls back to the first row") << 3 << 1 << -1 << false << "selected" << 0;
    // An empty tab starts nothing for any operation, looping or not.
    QTest::newRow("empty: next") << 0 << -1 << -1 << true << "next" << -1;
    QTest::newRow("empty: previous") << 0 << -1 << -1 << true << "previous" << -1;
    QTest::newRow("empty: random next") << 0 << -1 << -1 << true << "random next" << -1;
    QTest::newRow("empty: random previous") << 0 << -1 << -1 << true << "random previous" << -1;
    QTest::newRow("empty: current") << 0 << -1 << -1 << false << "current" << -1;
    QTest::newRow("empty: selected") << 0 << -1 << -1 << false << "selected" << -1;
}

void TestTabPlayback::orderedPlay()
{
    QFETCH(int, rows);
    QFETCH(int, playing);
    QFETCH(int, current);
    QFETCH(bool, loop);
    QFETCH(QString, operation);
    QFETCH(int, played);

    TabSearch tab({}, nullptr);
    fill(tab, rows);
    tab.setLoopPlaying(loop);
    if (playing >= 0)
        tab.painter()->setPlayingItem(tab.topLevelItem(playing));
    if (current >= 0)
        tab.setCurrentItem(tab.topLevelItem(current));
    // Built after the setup, so only what the operation itself emits is counted.
    PlayLog log(tab);

    if (operation == QLatin1String("next"))
        tab.playNext(false);
    else if (operation == QLatin1String("previous"))
        tab.playPrevious(false);
    else if (operation == QLatin1String("random next"))
        tab.playNext(true);
    else if (operation == QLatin1String("random previous"))
        tab.playPrevious(true);
    else if (operation == QLatin1String("current"))
        tab.playCurrent();
    else
        tab.playSelected();

    // When nothing starts, neither play nor onStartPlaying is emitted.
    if (played < 0) {
        QCOMPARE(log.count(), 0);
        QCOMPARE(log.startedCount(), 0);
    } else {
        QCOMPARE(log.rows(), QList<int>{played});
        // The started row also becomes the painter's playing item.
        QCOMPARE(playingRow(tab), played);
    }
}

void TestTabPlayback::startingARowAnnouncesIt()
{
    TabSearch tab({}, nullptr);
    fill(tab, 2);
    // 2048 bytes appear as "2.00 KB" in the start notification.
    static_cast<Track *>(tab.topLevelItem(1))->setSize(2048);
    PlayLog log(tab);
    tab.painter()->setPlayingItem(tab.topLevelItem(0));
    tab.playNext(false);

    // The play arguments are artist (empty here), title, duration text, link and the emitting tab.
    const QList<QVariant> &play = log.lastPlay();
    QCOMPARE(play.at(0).toString(), QString());
    QCOMPARE(play.at(1).toString(), QStringLiteral("1"));
    QCOMPARE(play.at(2).toString(), QStringLiteral("01:31"));
    QCOMPARE(play.at(3).toUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/1")));
    QCOMPARE(play.at(4).value<Tab *>(), static_cast<Tab *>(&tab));

    const QList<QVariant> &started = log.lastStarted();
    // The onStartPlaying arguments are the notification type, artist, title and size text.
    QCOMPARE(started.at(0).value<NotifyToolTip::TypeNotify>(), NotifyToolTip::TypePlaying);
    QCOMPARE(started.at(1).toString(), QString());
    QCOMPARE(started.at(2).toString(), QStringLiteral("1"));
    QCOMPARE(started.at(3).toString(), QStringLiteral("2.00 KB"));
}

void TestTabPlayback::randomWithOneOrTwoRows()
{
    TabSearch one({}, nullptr);
    fill(one, 1);
    PlayLog oneLog(one);
    // With one row there is no other row to draw, so both random calls play row 0, which agrees
    // with Utils::random(1, 0) returning 0.
    one.playNext(true);
    one.playNext(true);
    QCOMPARE(oneLog.rows(), QList<int>({0, 0}));

    for (int playing : {0, 1}) {
        TabSearch two({}, nullptr);
        fill(two, 2);
        PlayLog twoLog(two);
        two.painter()->setPlayingItem(two.topLevelItem(playing));
        // With two rows, a random draw must pick the row that is not playing.
        two.playNext(true);
        QCOMPARE(twoLog.rows(), QList<int>{1 - playing});
    }
}

void TestTabPlayback::randomHistoryGoesBackAndForth()
{
    TabSearch tab({}, nullptr);
    fill(tab, 6);
    PlayLog log(tab);

    tab.playNext(true);      // draws A
    tab.playNext(true);      // draws B
    tab.playPrevious(true);  // A from the history
    tab.playPrevious(true);  // nothing behind A: draws X, not recorded
    tab.playNext(true);      // B from the history, no draw

    const QList<int> rows = log.rows();
    // Five plays: two draws, two moves back (the second of them a draw), and one move forward.
    QCOMPARE(rows.size(), 5);
    const int a = rows.at(0), b = rows.at(1), x = rows.at(3);
    QVERIFY(a != b);
    QCOMPARE(rows.at(2), a);
    // X differs from A because Utils::random never returns the current index.
    QVERIFY(x != a);
    // X was not recorded, so the next move forward returns to B.
    QCOMPARE(rows.at(4), b);
}

void TestTabPlayback::doubleClickAfterGoingBackDropsNewerHistory()
{
    TabSearch tab({}, nullptr);
    fill(tab, 8);
    PlayLog log(tab);
    tab.playNext(true);
    tab.playNext(true);
    tab.playNext(true);
    // After three draws and two moves back, the tab is on the first draw again.
    tab.playPrevious(true);
    tab.playPrevious(true);
    const int a = log.rows().at(0);
    QCOMPARE(log.rows().last(), a);

    // d is the lowest row not yet played, so its play can be told apart from any row in the
    // history.
    int d = 0;
    while (log.rows().contains(d))
        ++d;
    // Emitting the view's signal directly acts as a double click on column 0 of row d.
    emit tab.itemDoubleClicked(tab.topLevelItem(d), 0);
    QCOMPARE(log.rows().last(), d);
    QCOMPARE(playingRow(tab), d);

    // The move back goes to A, the entry just before the double-clicked row.
    tab.playPrevious(true);
    QCOMPARE(log.rows().last(), a);
    tab.playNext(true);   // the double-clicked row replaced the newer ones
    QCOMPARE(log.rows().last(), d);
}

void TestTabPlayback::newSearchForgetsThePlayingRowAndHistory()
{
    TabSearch tab({}, nullptr);
    fill(tab, 4);
    tab.playNext(true);
    tab.playNext(true);
    tab.playPrevious(true);
    QVERIFY(tab.painter()->playingItem());

    // A new search clears the rows and the playing item along with the history.
    tab.startSearch(QStringLiteral("another"));
    QCOMPARE(tab.painter()->playingItem(), nullptr);
    QCOMPARE(tab.topLevelItemCount(), 0);
    QTest::qWait(20); // let results be accepted again
    fill(tab, 3);
    PlayLog log(tab);
    tab.playPrevious(true); // no history behind: a draw among the new rows
    tab.playNext(true);     // nothing ahead either: another draw
    // Both moves had to draw, since the history is empty.
    QCOMPARE(log.count(), 2);
    QVERIFY(playingRow(tab) >= 0);
}

void TestTabPlayback::randomNeverRepeatsTheCurrentIndex()
{
    for (int i = 0; i < 200; ++i) {
        // nMax runs from 2 to 6 and nCurrent cycles through every index within it, so each pair is
        // checked several times.
        const int nMax = 2 + i % 5;
        const int nCurrent = i % nMax;
        const int nResult = Utils::random(nMax, nCurrent);
        QVERIFY(nResult >= 0 && nResult < nMax);
        QVERIFY(nResult != nCurrent);
    }
    // With one slot, or none, 0 is returned even though it is the current index or outside the
    // range.
    QCOMPARE(Utils::random(1, 0), 0);
    QCOMPARE(Utils::random(0, -1), 0);
}

QTEST_MAIN(TestTabPlayback)
#include "test_tab_playback.moc"
