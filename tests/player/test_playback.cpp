// Playback control of the main window against the sandbox service, with the
// real search plug-in and the real media back-end (sound goes to a null sink).
#include "SandboxFixture.h"
#include "tests/support/WindowTestEnv.h"

#include "log/Log.h"
#include "mainwindow/WindowMain.h"
#include "player/Player.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "tabs/Track.h"
#include "tests/player/SilentAudio.h"
#include "tests/player/ToneServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <phonon/MediaObject>

#include <memory>

namespace {
// Timeouts in milliseconds for a search and for the start of playback.
const int kSearchMs = 30000;
const int kStartMs = 10000;
const QString kQuery = QStringLiteral("Amber Lanterns"); // three working tracks
// Equals the three media ids prepared in initTestCase.
const int kRows = 3;
} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT
private:
    template <typename T>
    T *child(const char *name) const
    {
        // Looked up in the current window, which init replaces before every test.
        return m_window->findChild<T *>(QLatin1String(name));
    }
    TabWidget *tabs() const { return child<TabWidget>("tabWidget"); }
    TabSearch *currentTab() const { return qobject_cast<TabSearch *>(tabs()->currentWidget()); }
    Player *player() const { return m_window->findChild<Player *>(); }
    QLabel *label(const char *name) const { return child<QLabel>(name); }
    QCheckBox *checkBox(const char *name) const { return child<QCheckBox>(name); }
    QUrl rowUrl(TabSearch *tab, int row) const { return static_cast<Track *>(tab->topLevelItem(row))->link(); }

    // Counts of requests the sandbox has recorded under each path; tests compare them before and
    // after an action.
    int feedRequests() const { return m_sandbox.requests(QStringLiteral("/feeds/api/videos")).size(); }
    int playPings() const { return m_sandbox.requests(QStringLiteral("/pings/play.php")).size(); }

    bool searchAndWait(TabSearch *tab, const QString &query = kQuery)
    {
        tab->startSearch(query, false);
        // Succeeds only when exactly kRows rows appear; rows appended later by the test are not
        // counted here.
        return QTest::qWaitFor([tab] { return tab->topLevelItemCount() == kRows; }, kSearchMs);
    }

    void doubleClickRow(TabSearch *tab, int row)
    {
        QTreeWidgetItem *item = tab->topLevelItem(row);
        // Scrolled into view first, so the item's rectangle lies in the viewport and the clicks
        // land on it.
        tab->scrollToItem(item);
        const QPoint at = tab->visualItemRect(item).center();
        // A view takes a double click only on the item its first press hit.
        QTest::mouseClick(tab->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tab->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Rows whose stream addresses no longer answer, added to the tab's
    // current results as if the search had found them.
    void appendDeadRows(TabSearch *tab, int nCount)
    {
        // Each dead row points where connections are refused and gets a two-digit id: i = 3 gives
        // "goneTrack03".
        for (int i = 0; i < nCount; ++i)
            tab->recordFound(QString(), QStringLiteral("Gone %1").arg(i), 12, ToneServer::deadUrl().toString(),
                             QStringLiteral("goneTrack%1").arg(i, 2, 10, QLatin1Char('0')));
    }

    bool waitPlaying() { return QTest::qWaitFor([this] { return player()->state() == Phonon::PlayingState; }, kStartMs); }

    // Lets the playing track run out quickly.
    void seekNearEnd()
    {
        // Needs a known length over 3 s and a seekable stream, then jumps to 1.5 s before the end
        // so the track finishes within seconds.
        QTRY_VERIFY_WITH_TIMEOUT(player()->totalTime() > 3000, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player()->mediaObject()->isSeekable(), 5000);
        player()->mediaObject()->seek(player()->totalTime() - 1500);
    }

    QTemporaryDir m_home;
    SandboxFixture m_sandbox;
    // Serves only while the test spins the event loop, as qWaitFor and the QTRY macros do.
    ToneServer m_tones;
    std::unique_ptr<WindowMain> m_window;

private slots:
    void initTestCase()
    {
        QVERIFY(isolateWindowTest(m_home));
        SilentAudio::install(m_home.path() + QStringLiteral("/config"));
        // Writes to main.dat in the working directory, which doubleClickPlaysAndTicksMoveTheClock
        // reads back.
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), QStringLiteral("main.dat"), false, true, true);
        QVERIFY(m_sandbox.start());
        QVERIFY(m_sandbox.prepareMedia({QStringLiteral("amberLan001"), QStringLiteral("amberLan002"),
                                        QStringLiteral("amberLan003")}));
    }

    void init()
    {
        m_sandbox.reset();
        m_window = std::make_unique<WindowMain>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Both must exist in every fresh window, since every test reaches them through these
        // helpers.
        QVERIFY(player());
        QVERIFY(currentTab());
    }

    // Each test gets a fresh window; destroying it stops playback.
    void cleanup() { m_window.reset(); }

    void doubleClickPlaysAndTicksMoveTheClock()
    {
        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        doubleClickRow(tab, 1);
        QVERIFY(waitPlaying());
        QCOMPARE(player()->currentUrl(), rowUrl(tab, 1).toString());
        QCOMPARE(label("labelTrackArtist")->text(), tab->topLevelItem(1)->text(0));
        // The clock label must reach one second within 4 s of playing.
        QTRY_COMPARE_WITH_TIMEOUT(label("labelTimeCurrent")->text(), QStringLiteral("00:01"), 4000);
        QCOMPARE(label("labelTimeTotal")->text(), QStringLiteral("00:31"));
        // The play button shows the pause image while playing, checked through its style sheet.
        QVERIFY(child<QPushButton>("buttonPlay")->styleSheet().contains(QLatin1String(":/Img/pause.png")));
        QVERIFY(child<QWidget>("placeSeekSlider")->isEnabled());

        // One ping per start, polled for up to 15 s; the query is compared verbatim below.
        QTRY_COMPARE_WITH_TIMEOUT(playPings(), 1, 15000);
        const SandboxRequest ping = m_sandbox.requests(QStringLiteral("/pings/play.php")).first();
        QCOMPARE(ping.query, QStringLiteral("ping=1project=3&version=3.0"));

        QFile log(QStringLiteral("main.dat"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The start of playback must also be logged.
        QVERIFY(log.readAll().contains("Start playing :"));
    }

    void pauseResumesAndStopStartsAgain()
    {
        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        doubleClickRow(tab, 2);
        QVERIFY(waitPlaying());
        // Plays past 1.5 s so a resume near pausedAt can be told apart from a restart at 0.
        QTRY_VERIFY_WITH_TIMEOUT(player()->currentTime() > 1500, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(playPings(), 1, 15000);

        auto *play = child<QPushButton>("buttonPlay");
        play->click();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::PausedState, 3000);
        QVERIFY(play->styleSheet().contains(QLatin1String(":/Img/play.png")));
        const qint64 pausedAt = player()->currentTime();
        play->click();
        QVERIFY(waitPlaying());
        // Allows 100 ms of backward jitter from the paused position.
        QVERIFY(player()->currentTime() >= pausedAt - 100);
        QCOMPARE(player()->currentUrl(), rowUrl(tab, 2).toString());

        child<QPushButton>("buttonStop")->click();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::StoppedState, 3000);
        play->click();
        QVERIFY(waitPlaying());
        // After a stop, play starts over from the beginning, so under one second.
        QVERIFY(player()->currentTime() < 1000);
        QCOMPARE(player()->currentUrl(), rowUrl(tab, 2).toString());
        // A resume is not a new start; starting after a stop is.
        QTRY_COMPARE_WITH_TIMEOUT(playPings(), 2, 15000);
    }

    // Space pauses and resumes the playing track, as the play button does.
    void spacePausesAndResumes()
    {
        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        doubleClickRow(tab, 0);
        QVERIFY(waitPlaying());
        // Key events go to the focused widget of the active window, so the window must be active
        // before the tab takes focus.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::PausedState, 3000);
        QTest::keyClick(tab, Qt::Key_Space);
        QVERIFY(waitPlaying());
        QCOMPARE(player()->currentUrl(), rowUrl(tab, 0).toString());
    }

    void endOfTrackPlaysTheNext_data()
    {
        // checkBoxShuffle is the repeat box: unchecked moves to the next row or stops after the
        // last, partial repeats the same row, checked wraps from the last row to the first.
        QTest::addColumn<Qt::CheckState>("repeat");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("nextRow"); // -1: nothing more plays
        QTest::newRow("repeat off, middle") << Qt::Unchecked << 0 << 1;
        QTest::newRow("repeat off, last") << Qt::Unchecked << kRows - 1 << -1;
        QTest::newRow("repeat partial: same track") << Qt::PartiallyChecked << 1 << 1;
        QTest::newRow("repeat on, last: first") << Qt::Checked << kRows - 1 << 0;
    }

    void endOfTrackPlaysTheNext()
    {
        QFETCH(Qt::CheckState, repeat);
        QFETCH(int, startRow);
        QFETCH(int, nextRow);
        checkBox("checkBoxShuffle")->setCheckState(repeat);
        // Random is cleared so the follow-up row is predictable.
        checkBox("checkBoxRandom")->setCheckState(Qt::Unchecked);

        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        // Fires once for the double click and once more for each automatic follow-up.
        QSignalSpy plays(tab, &Tab::play);
        QSignalSpy finished(player(), &Player::finished);
        doubleClickRow(tab, startRow);
        QVERIFY(waitPlaying());
        seekNearEnd();
        QVERIFY(finished.wait(kStartMs));

        if (nextRow < 0) {
            // With nothing to follow, one second without a second play signal and no playback.
            QTest::qWait(1000);
            QCOMPARE(plays.count(), 1);
            QVERIFY(player()->state() != Phonon::PlayingState);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(plays.count(), 2, 3000);
        // The play signal's fourth argument is the URL of the chosen row.
        QCOMPARE(plays.at(1).at(3).toUrl(), rowUrl(tab, nextRow));
        QVERIFY(waitPlaying());
        QCOMPARE(player()->currentUrl(), rowUrl(tab, nextRow).toString());
    }

    void tenStreamErrorsInARowSearchAgain()
    {
        // Repeat off so the skips run straight through the dead rows.
        checkBox("checkBoxShuffle")->setCheckState(Qt::Unchecked);
        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        // Ten dead rows after the three working ones, at rows 3 to 12.
        appendDeadRows(tab, 10);
        const int searchesBefore = feedRequests();
        QSignalSpy plays(tab, &Tab::play);

        // Starts at the first dead row, index kRows.
        doubleClickRow(tab, kRows);
        // Each error skips to the next row; the tenth searches again instead.
        QTRY_VERIFY_WITH_TIMEOUT(feedRequests() > searchesBefore, kSearchMs);
        // Exactly ten plays: one per dead row, the tenth error searching instead of playing an
        // eleventh row.
        QCOMPARE(plays.count(), 10);
        // The new search replaces the results with the same query's kRows rows, so the dead rows
        // are gone.
        QTRY_COMPARE_WITH_TIMEOUT(tab->topLevelItemCount(), kRows, kSearchMs);
        QCOMPARE(tab->query(), kQuery);
        QVERIFY(player()->state() != Phonon::PlayingState);
    }

    void aGoodStartResetsTheErrorCount()
    {
        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        // Nine dead rows at rows 3 to 11; after the last the skip wraps to row 0.
        appendDeadRows(tab, 9);
        const int searchesBefore = feedRequests();
        QSignalSpy plays(tab, &Tab::play);

        // Nine errors, then the skip wraps to the first (working) row. Twice:
        // without the reset the first error of the second round would be the
        // tenth.
        for (int round = 1; round <= 2; ++round) {
            doubleClickRow(tab, kRows);
            // Each round adds ten plays: nine dead rows plus the wrap to row 0.
            QTRY_COMPARE_WITH_TIMEOUT(plays.count(), 10 * round, kStartMs);
            QCOMPARE(plays.last().at(3).toUrl(), rowUrl(tab, 0));
            QVERIFY(waitPlaying());
            // One ping per successful start, so round r expects r pings.
            QTRY_COMPARE_WITH_TIMEOUT(playPings(), round, 15000);
        }
        // Neither round triggered a new search.
        QCOMPARE(feedRequests(), searchesBefore);
    }

    void volumeButtons()
    {
        child<QToolButton>("toolButtonVolumeOff")->click();
        // The buttons set the volume at once, so no waiting is needed.
        QCOMPARE(player()->volume(), 0.0);
        child<QToolButton>("toolButtonFull")->click();
        QCOMPARE(player()->volume(), 1.0);
    }

    void totalTimeDropsTheHour()
    {
        // 1 h 2 min 5 s of silence; the container states the length, so the
        // back-end knows the total as soon as it starts.
        const QString path = m_home.filePath(QStringLiteral("long.m4a"));
        // Needs ffmpeg on the PATH; 3725 s of silent 8 kHz mono AAC, with +faststart putting the
        // index before the audio data.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"), QStringLiteral("3725"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("8k"),
                      QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
        // Allows a minute for encoding; a non-zero exit code fails the test.
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Served by ToneServer under /files/long.m4a.
        const QUrl url = m_tones.addFile(QStringLiteral("long.m4a"), file.readAll());

        TabSearch *tab = currentTab();
        QVERIFY(searchAndWait(tab));
        // The back-end takes http_proxy as it is (no no_proxy), and the
        // sandbox does not relay to other local ports.
        const QByteArray proxy = qgetenv("http_proxy");
        qunsetenv("http_proxy");
        // The guard puts the variable back when the test returns, including an early return from a
        // failed check.
        auto restoreProxy = qScopeGuard([proxy] { qputenv("http_proxy", proxy); });
        // The row's own duration text differs, so only the player's total
        // can put 02:05 on the label.
        tab->recordFound(QString(), QStringLiteral("Long"), 12, url.toString(), QStringLiteral("longTrack01"));
        // The new row is appended after the search results, at index kRows.
        doubleClickRow(tab, kRows);
        QVERIFY(waitPlaying());
        QCOMPARE(player()->currentUrl(), url.toString());
        // 3725 s is 62:05; the label drops the hour and shows 02:05.
        QTRY_COMPARE_WITH_TIMEOUT(label("labelTimeTotal")->text(), QStringLiteral("02:05"), 4000);
        // totalTime is in milliseconds.
        QCOMPARE(player()->totalTime() / 1000, qint64(3725));
    }

    void playModesAreNeverBothPartial()
    {
        QCheckBox *random = checkBox("checkBoxRandom");
        QCheckBox *repeat = checkBox("checkBoxShuffle");
        // Tried in both orders: making the second box partial turns the first one's partial state
        // into unchecked.
        for (auto [first, second] : {std::pair{random, repeat}, std::pair{repeat, random}}) {
            first->setCheckState(Qt::PartiallyChecked);
            second->setCheckState(Qt::Checked);
            second->setCheckState(Qt::PartiallyChecked);
            QCOMPARE(first->checkState(), Qt::Unchecked);
            QCOMPARE(second->checkState(), Qt::PartiallyChecked);
        }
    }

    // Random over tabs: only tabs with rows are drawn; with none, nothing.
    void randomPicksOnlyATabWithRows()
    {
        QCheckBox *random = checkBox("checkBoxRandom");
        random->setCheckState(Qt::Checked);
        auto *next = child<QPushButton>("buttonNext");

        TabSearch *first = currentTab();
        QSignalSpy firstPlays(first, &Tab::play);
        // With no rows in any tab, Next plays nothing and stays on the first tab.
        next->click();
        QCOMPARE(firstPlays.count(), 0);
        QCOMPARE(tabs()->currentWidget(), first);

        QVERIFY(searchAndWait(first));
        // Two empty tabs are added; only the first holds rows.
        child<QToolButton>("toolButtonTabNew")->click();
        child<QToolButton>("toolButtonTabNew")->click();
        QCOMPARE(tabs()->count(), 3);
        // Four draws: each must pick the first tab and add exactly one play.
        for (int i = 0; i < 4; ++i) {
            next->click();
            QCOMPARE(tabs()->currentWidget(), first);
            QTRY_COMPARE_WITH_TIMEOUT(firstPlays.count(), i + 1, 3000);
        }
        random->setCheckState(Qt::Unchecked);
    }
};

int main(int argc, char **argv)
{
    // A QApplication is needed because the window is a widget; qExec runs init and cleanup around
    // each test function.
    QApplication app(argc, argv);
    TestPlayback test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_playback.moc"
