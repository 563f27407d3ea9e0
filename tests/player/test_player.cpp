/*
 * Plays tones from a local tone server through a Player, with SilentAudio installed before
 * QApplication starts, and checks how it starts, ticks, pauses, resumes, stops, replaces a track,
 * finishes, fails and keeps its volume. init builds a fresh Player for each test function and
 * turns every stateChanged into a Transition, reading stateBeforeBuffering() in the slot itself.
 * cleanup deletes that player, so no test sees another test's player or its transitions. The
 * back-end changes state asynchronously, so state checks poll with QTRY macros and time limits
 * instead of being asserted at once.
 */
#include "player/Player.h"
#include "tests/player/SilentAudio.h"
#include "tests/player/ToneServer.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <phonon/AudioOutput>
#include <phonon/MediaObject>


namespace {
// Limit for reaching PlayingState after play(). Starting a stream goes through loading and
// buffering, so this is much longer than the 3 s used for pause and stop.
const int kStartMs = 10000;

// Each state change with what the player reports as the state before the last
// buffering at the moment listeners hear of it.
struct Transition
{
    Phonon::State entered;
    Phonon::State left;
    // Read from the player inside the slot, so it holds the value at the moment of the signal and
    // not after later transitions.
    Phonon::State beforeBuffering;
};
} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_player = new Player(this);
        m_transitions.clear();
        connect(m_player, &Player::stateChanged, this, [this](Phonon::State entered, Phonon::State left) {
            m_transitions.append({entered, left, m_player->stateBeforeBuffering()});
        });
    }

    void cleanup()
    {
        // Deleted here rather than left to its parent, because the test object lives for the whole
        // run; otherwise each test's stream would outlive it.
        delete m_player;
        m_player = nullptr;
    }

    void playsAndTicks()
    {
        // Created before play() so that ticks from the very start are counted.
        QSignalSpy ticks(m_player, &Player::tick);
        m_player->play(m_server.toneUrl(6000));
        // The address is compared as text right after play(), before any state change has arrived.
        QCOMPARE(m_player->currentUrl(), m_server.toneUrl(6000).toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(m_player->currentTime() > 300, 3000);
        // The tone lasts 6000 ms; the reported length may be a little off, so up to 100 ms of
        // difference is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->totalTime() - 6000) < 100, 3000);

        // A fresh start passes through buffering; the player still tells it
        // from a stall.
        const auto firstPlaying = std::find_if(m_transitions.cbegin(), m_transitions.cend(),
                                               [](const Transition &t) { return t.entered == Phonon::PlayingState; });
        QVERIFY(firstPlaying != m_transitions.cend());
        // If the first PlayingState came out of BufferingState, the state before buffering is the
        // real origin. For example, Loading → Buffering → Playing gives Loading. Either way the
        // origin must be a fresh start, never Paused.
        const Phonon::State origin =
            firstPlaying->left == Phonon::BufferingState ? firstPlaying->beforeBuffering : firstPlaying->left;
        QVERIFY2(origin == Phonon::LoadingState || origin == Phonon::StoppedState, qPrintable(QString::number(origin)));
    }

    void pauseResumesAndStopRestarts()
    {
        m_player->play(m_server.toneUrl(8000));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        // Plays past 1200 ms so that a resume from the paused position can be told apart from a
        // restart at zero.
        QTRY_VERIFY_WITH_TIMEOUT(m_player->currentTime() > 1200, 5000);

        QSignalSpy ticks(m_player, &Player::tick);
        m_player->pause();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PausedState, 3000);
        const qint64 pausedAt = m_player->currentTime();
        // Drops any ticks sent while the pause was taking effect, so only ticks during the 800 ms
        // wait are counted.
        ticks.clear();
        QTest::qWait(800);
        QCOMPARE(ticks.count(), 0);
        QVERIFY(qAbs(m_player->currentTime() - pausedAt) < 100);

        // Only transitions after the resume are inspected below.
        m_transitions.clear();
        m_player->play();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_player->currentTime() > pausedAt, 3000);
        // The resume continues from the pause point; up to 100 ms of back-end rounding is allowed.
        QVERIFY(m_player->currentTime() >= pausedAt - 100);
        // A resume that passes through buffering must report Paused as the state before buffering,
        // which is how it differs from the fresh start checked in playsAndTicks.
        for (const Transition &t : qAsConst(m_transitions)) {
            if (t.entered == Phonon::PlayingState && t.left == Phonon::BufferingState)
                QCOMPARE(t.beforeBuffering, Phonon::PausedState);
        }

        m_player->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::StoppedState, 3000);
        m_player->play();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        // After stop(), play() with no address restarts the current track from the beginning, so
        // the position is under 1000 ms once it is playing.
        QVERIFY2(m_player->currentTime() < 1000, qPrintable(QString::number(m_player->currentTime())));
    }

    void newAddressReplacesThePlayingOne()
    {
        m_player->play(m_server.toneUrl(8000));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_player->currentTime() > 1000, 5000);
        // The spy starts after the first track is already playing; cutting that track off with a
        // new address must not count as its end.
        QSignalSpy finished(m_player, &Player::finished);
        m_player->play(m_server.toneUrl(4000));
        QCOMPARE(m_player->currentUrl(), m_server.toneUrl(4000).toString());
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->totalTime() - 4000) < 100, 3000);
        QCOMPARE(finished.count(), 0);
    }

    void endOfTrackFinishesOnce()
    {
        QSignalSpy finished(m_player, &Player::finished);
        m_player->play(m_server.toneUrl(2500));
        // Covers the 2500 ms tone plus the start-up allowance.
        QVERIFY(finished.wait(kStartMs + 3000));
        // Grace period in which a second finished signal would show up if one were sent.
        QTest::qWait(300);
        QCOMPARE(finished.count(), 1);
    }

    // The back-end reports a failed stream as finished and then as an error
    // with an empty text; only the error may come through, or the failure
    // would count as an end of track as well.
    void unreachableStreamIsAnErrorOnly_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("refused") << ToneServer::deadUrl();
        QTest::newRow("not found") << m_server.missingUrl();
    }

    void unreachableStreamIsAnErrorOnly()
    {
        QFETCH(QUrl, url);
        QSignalSpy finished(m_player, &Player::finished);
        m_player->play(url);
        // Searches the recorded transitions instead of polling state(), so an ErrorState that has
        // already been left still counts.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_transitions.cbegin(), m_transitions.cend(),
                                             [](const Transition &t) { return t.entered == Phonon::ErrorState; }),
                                 kStartMs);
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
    }

    void volume()
    {
        // The exact values 0, 0.5 and 1.0 must come back unchanged from both the player and its
        // AudioOutput.
        for (qreal v : {0.0, 0.5, 1.0}) {
            m_player->setVolume(v);
            QCOMPARE(m_player->volume(), v);
            QCOMPARE(m_player->audioOutput()->volume(), v);
        }
        // The player must set the media object's tick interval to 500 ms.
        QCOMPARE(m_player->mediaObject()->tickInterval(), 500);
    }

    // The user's volume outlives a stop (the back-end reports NaN once its
    // output is gone), a volume set while stopped is the one the next start
    // plays at, and a value set comes back exactly, not as the back-end
    // rounded it.
    void volumeSurvivesStopAndRestart()
    {
        m_player->setVolume(0.4);
        m_player->play(m_server.toneUrl(8000));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        // Gives the back-end time to apply and report its own volume before the value is read
        // back.
        QTest::qWait(600);
        QCOMPARE(m_player->volume(), 0.4);
        m_player->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::StoppedState, 3000);
        QTest::qWait(600);
        QCOMPARE(m_player->volume(), 0.4);
        // The output (and with it the slider) is back at it too.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(m_player->audioOutput()->volume() - 0.4) < 0.02,
                                  qPrintable(QString::number(m_player->audioOutput()->volume())), 2000);

        m_player->setVolume(0.5);
        QCOMPARE(m_player->volume(), 0.5);
        m_player->play();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::PlayingState, kStartMs);
        QTest::qWait(600);
        QCOMPARE(m_player->volume(), 0.5);
        QVERIFY2(qAbs(m_player->audioOutput()->volume() - 0.5) < 0.02,
                 qPrintable(QString::number(m_player->audioOutput()->volume())));
        m_player->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), Phonon::StoppedState, 3000);
        QTest::qWait(600);
        QCOMPARE(m_player->volume(), 0.5);

        // Not a number is no volume.
        m_player->setVolume(qQNaN());
        // A NaN is refused, and the previous 0.5 stays.
        QCOMPARE(m_player->volume(), 0.5);
    }

private:
    // One tone server serves every test function, because the test object lives for the whole run.
    ToneServer m_server;
    Player *m_player = nullptr;
    QList<Transition> m_transitions;
};

int main(int argc, char **argv)
{
    QTemporaryDir temp;
    // Installed before QApplication is constructed, into a directory that exists until main
    // returns.
    SilentAudio::install(temp.path());
    QApplication app(argc, argv);
    // Registered so QSignalSpy and queued connections can carry Phonon::State arguments.
    qRegisterMetaType<Phonon::State>("Phonon::State");
    TestPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_player.moc"
