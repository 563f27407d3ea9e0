// The player on the session bus (MPRIS 2), driven from a second connection
// as the desktop's player controls would: the real window, search plug-in
// and media back-end against the sandbox, on the private bus the test runs
// under (dbus-run-session).
#include "SandboxFixture.h"
#include "tests/support/WindowTestEnv.h"

#include "log/Log.h"
#include "mainwindow/WindowMain.h"
#include "player/MprisService.h"
#include "player/Player.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "tabs/Track.h"
#include "tests/player/SilentAudio.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// Timeouts in milliseconds: a search may take up to 30 s against the sandbox, a start of playback
// up to 10 s, and each bus call waits up to 5 s for its reply.
const int kSearchMs = 30000;
const int kStartMs = 10000;
const int kCallMs = 5000;
const QString kQuery = QStringLiteral("Amber Lanterns"); // three working tracks
// Equals the three media ids prepared in initTestCase; searchAndWait succeeds only when exactly
// this many rows appear.
const int kRows = 3;
// Object path and interface names fixed by the MPRIS 2 specification; the Properties interface
// carries Get, Set and PropertiesChanged for both MPRIS interfaces.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A variant as it arrives over the bus: maps and paths come as arguments.
QVariantMap toMap(const QVariant &value)
{
    // A QDBusArgument has to be demarshalled with qdbus_cast; any other variant falls back to
    // QVariant's own conversion, which gives an empty map when it cannot convert, e.g. for an
    // invalid variant from a failed Get.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// Same two-way unpacking for xesam:artist, which arrives as a list of strings.
QStringList toArtists(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}

QString trackId(const QVariantMap &metadata)
{
    // mpris:trackid is an object path; inside a demarshalled map it may still be a QDBusArgument
    // or already a QDBusObjectPath, so both are handled, and an absent key gives an empty path
    // string.
    const QVariant id = metadata.value(QStringLiteral("mpris:trackid"));
    if (id.canConvert<QDBusArgument>())
        return qdbus_cast<QDBusObjectPath>(id.value<QDBusArgument>()).path();
    return id.value<QDBusObjectPath>().path();
}
} // namespace

// Notes every PropertiesChanged and Seeked the service sends.
class BusListener : public QObject
{
    Q_OBJECT
public:
    // One entry per PropertiesChanged signal, holding only the properties sent with values, in
    // arrival order.
    QList<QVariantMap> changes; // of the Player interface
    // New absolute positions from Seeked, in microseconds; tests compare the count before and
    // after an action to know whether a seek was announced.
    QList<qlonglong> seeks;

    // The last value announced for a property (invalid: never).
    QVariant last(const QString &name) const
    {
        // Scans newest first, so a property announced several times gives its latest value:
        // Playing then Paused gives Paused.
        for (int i = changes.size() - 1; i >= 0; --i)
            if (changes.at(i).contains(name))
                return changes.at(i).value(name);
        return QVariant();
    }

public slots:
    // The invalidated-properties list is ignored. The parameter types must match the SLOT
    // signature used in init, or QtDBus refuses the connection.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == kPlayer)
            changes << changed;
    }
    void onSeeked(qlonglong position) { seeks << position; }
};

// init builds a fresh window for every test function and cleanup destroys it, so the MPRIS name is
// registered anew each time. m_client is a separate bus connection, so every call travels through
// the bus daemon as an outside controller's would.
class TestMpris : public QObject
{
    Q_OBJECT
private:
    // Looked up on each use because init replaces the window before every test.
    TabWidget *tabs() const { return m_window->findChild<TabWidget *>(QStringLiteral("tabWidget")); }
    TabSearch *currentTab() const { return qobject_cast<TabSearch *>(tabs()->currentWidget()); }
    Player *player() const { return m_window->findChild<Player *>(); }
    // Callers use this only after searchAndWait has filled the tab, so the row exists.
    QUrl rowUrl(int row) const { return static_cast<Track *>(currentTab()->topLevelItem(row))->link(); }

    // The call goes through the bus daemon and back into this process, so
    // the event loop has to run while it waits.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        // Addressed to the well-known name, so the daemon routes it to whichever connection owns
        // that name, here the window's own service in this process.
        QDBusMessage message = QDBusMessage::createMethodCall(MprisService::serviceName(), kPath, interface, method);
        message.setArguments(arguments);
        // asyncCall instead of a blocking call: the service answers on this same thread, so the
        // event loop must keep running until the reply arrives.
        QDBusPendingCall pending = m_client.asyncCall(message, kCallMs);
        // The wait allows one second beyond the call timeout so QtDBus normally delivers its own
        // timeout error first; the synthetic error below is an ErrorMessage, so callers checking
        // for ReplyMessage treat it as failure.
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, kCallMs + 1000))
            return QDBusMessage::createError(QStringLiteral("test.Timeout"), QStringLiteral("no reply"));
        return pending.reply();
    }

    QVariant property(const QString &interface, const QString &name)
    {
        // Properties.Get takes the interface and property name and replies with one variant
        // argument, unwrapped here through QDBusVariant.
        const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
        // Errors, timeouts and empty replies all become an invalid QVariant, which the helpers
        // below turn into an empty string, false, an empty map or 0.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    bool setProperty(const QString &name, const QVariant &value)
    {
        // Set requires its value as a D-Bus variant, hence the QDBusVariant wrapper; all
        // properties set by these tests belong to the Player interface.
        const QDBusMessage reply =
            call(kProperties, QStringLiteral("Set"), {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
        // Reports only that the call succeeded; whether the player took the value is checked
        // separately.
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    QVariantMap metadata() { return toMap(property(kPlayer, QStringLiteral("Metadata"))); }
    // MPRIS positions and lengths are in microseconds, unlike the player's own milliseconds.
    qlonglong position() { return property(kPlayer, QStringLiteral("Position")).toLongLong(); }

    bool searchAndWait()
    {
        TabSearch *tab = currentTab();
        tab->startSearch(kQuery, false);
        return QTest::qWaitFor([tab] { return tab->topLevelItemCount() == kRows; }, kSearchMs);
    }

    // Polls the player object directly, so it does not depend on PropertiesChanged having arrived
    // yet.
    bool waitPlaying() { return QTest::qWaitFor([this] { return player()->state() == Phonon::PlayingState; }, kStartMs); }

    // Starts the first row from the bus and waits until it plays.
    bool playFromTheBus()
    {
        if (!searchAndWait())
            return false;
        // Play with nothing loaded starts the current tab's first row, which the tests confirm
        // against rowUrl(0).
        const QDBusMessage reply = call(kPlayer, QStringLiteral("Play"));
        return reply.type() == QDBusMessage::ReplyMessage && waitPlaying();
    }

    QTemporaryDir m_home;
    SandboxFixture m_sandbox;
    // Built unconnected with an empty name; initTestCase assigns the real connection.
    QDBusConnection m_client{QString()};
    std::unique_ptr<WindowMain> m_window;
    std::unique_ptr<BusListener> m_listener;

private slots:
    void initTestCase()
    {
        QVERIFY(isolateWindowTest(m_home));
        SilentAudio::install(m_home.path() + QStringLiteral("/config"));
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), QStringLiteral("main.dat"), false, true, true);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "this test runs under dbus-run-session");
        // A connection of its own, with its own unique name on the bus, rather than the session
        // bus connection the application uses.
        m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop-controls"));
        QVERIFY(m_client.isConnected());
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
        QDBusConnectionInterface *bus = m_client.interface();
        // Polls for up to 5 s until the service owns its name; the listener connections and any
        // calls made before that would have no owner to reach.
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(MprisService::serviceName()).value(), 5000);

        // A fresh listener per test so changes and seeks start empty.
        m_listener = std::make_unique<BusListener>();
        // QtDBus connects bus signals by their slot's signature only.
        QVERIFY(m_client.connect(MprisService::serviceName(), kPath, kProperties, QStringLiteral("PropertiesChanged"),
                                 m_listener.get(), SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
        // Seeked belongs to the Player interface itself, not to Properties.
        QVERIFY(m_client.connect(MprisService::serviceName(), kPath, kPlayer, QStringLiteral("Seeked"),
                                 m_listener.get(), SLOT(onSeeked(qlonglong))));
    }

    void cleanup()
    {
        // The listener goes first, so nothing emitted while the window tears down reaches it.
        m_listener.reset();
        m_window.reset();
        // The name goes with the window, so the next one can take it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_client.interface()->isServiceRegistered(MprisService::serviceName()).value(), 5000);
    }

    void describesItselfAndRaisesTheWindow()
    {
        QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Velotune"));
        QCOMPARE(property(kRoot, QStringLiteral("CanQuit")).toBool(), true);
        QCOMPARE(property(kRoot, QStringLiteral("CanRaise")).toBool(), true);
        // No TrackList interface is offered, so its properties and methods are not exercised.
        QCOMPARE(property(kRoot, QStringLiteral("HasTrackList")).toBool(), false);
        QVERIFY(property(kRoot, QStringLiteral("DesktopEntry")).toString().endsWith(QLatin1String(".velotune")));
        // The controls are announced available even while stopped with no track; the property name
        // is printed on failure.
        for (const char *name : {"CanControl", "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"})
            QVERIFY2(property(kPlayer, QLatin1String(name)).toBool(), name);
        // Seeking is unavailable until a seekable track plays; seekAndSetPosition waits for it to
        // turn true.
        QCOMPARE(property(kPlayer, QStringLiteral("CanSeek")).toBool(), false);
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(metadata().isEmpty());
        QCOMPARE(position(), 0);

        // Hidden first so that Raise has a visible effect to poll for.
        m_window->hide();
        QCOMPARE(call(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 3000);
    }

    void playPauseStopAndTheirAnnouncements()
    {
        QVERIFY(playFromTheBus());
        QCOMPARE(player()->currentUrl(), rowUrl(0).toString());
        // The announcement reaches the listener asynchronously through the daemon, so it is
        // polled; the direct Get that follows must then agree.
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->last(QStringLiteral("PlaybackStatus")).toString(),
                                  QStringLiteral("Playing"), 3000);
        QCOMPARE(status(), QStringLiteral("Playing"));

        const QVariantMap meta = metadata();
        QVERIFY(trackId(meta).startsWith(QLatin1String("/org/velotune/track/")));
        // The row's title, and its artist as the saved file's tags name it.
        const QString title = currentTab()->topLevelItem(0)->text(0);
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), title);
        // The artist list holds just the text before the first " - " of the row title: a title
        // "Artist - Song" gives ["Artist"].
        QCOMPARE(toArtists(meta.value(QStringLiteral("xesam:artist"))), QStringList{title.section(QStringLiteral(" - "), 0, 0)});
        QCOMPARE(meta.value(QStringLiteral("xesam:url")).toString(), rowUrl(0).toString());
        // As long as the row says ("mm:ss"), in microseconds.
        const QTime rowLength = QTime::fromString(QStringLiteral("00:") + currentTab()->topLevelItem(0)->text(1));
        const qlonglong expected = qlonglong(QTime(0, 0).msecsTo(rowLength)) * 1000;
        QVERIFY(expected > 0);
        auto length = [this] { return metadata().value(QStringLiteral("mpris:length")).toLongLong(); };
        // Allows up to one second of difference between the back-end's length and the row's
        // whole-second text; the failure message prints the reported length.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(length() - expected) < 1000000, qPrintable(QString::number(length())), 5000);
        // The Metadata announced last must describe the same track as a direct Get.
        QCOMPARE(trackId(toMap(m_listener->last(QStringLiteral("Metadata")))), trackId(meta));
        // A position over 0.5 s shows the clock advances while playing.
        QTRY_VERIFY_WITH_TIMEOUT(position() > 500000, 5000);

        QCOMPARE(call(kPlayer, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::PausedState, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->last(QStringLiteral("PlaybackStatus")).toString(),
                                  QStringLiteral("Paused"), 3000);
        // Pausing twice stays paused; playing resumes where it was.
        const qlonglong pausedAt = position();
        call(kPlayer, QStringLiteral("Pause"));
        // A fixed wait, since staying paused gives no state change to poll for.
        QTest::qWait(300);
        QCOMPARE(player()->state(), Phonon::PausedState);
        call(kPlayer, QStringLiteral("Play"));
        QVERIFY(waitPlaying());
        // Allows 0.1 s (100 000 µs) of backward jitter from where it was paused.
        QVERIFY(position() >= pausedAt - 100000);
        QCOMPARE(player()->currentUrl(), rowUrl(0).toString());

        // PlayPause toggles both ways: paused once more, then playing again.
        call(kPlayer, QStringLiteral("PlayPause"));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::PausedState, 3000);
        call(kPlayer, QStringLiteral("PlayPause"));
        QVERIFY(waitPlaying());

        call(kPlayer, QStringLiteral("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::StoppedState, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->last(QStringLiteral("PlaybackStatus")).toString(),
                                  QStringLiteral("Stopped"), 3000);
        QCOMPARE(status(), QStringLiteral("Stopped"));
        // Pausing, resuming and stopping are no seeks.
        QCOMPARE(m_listener->seeks, QList<qlonglong>());
    }

    void nextAndPreviousFollowTheWindowsOrder()
    {
        QVERIFY(playFromTheBus());
        const QString first = trackId(metadata());

        call(kPlayer, QStringLiteral("Next"));
        // Polled with kStartMs because switching includes opening the next stream.
        QTRY_COMPARE_WITH_TIMEOUT(player()->currentUrl(), rowUrl(1).toString(), kStartMs);
        QVERIFY(waitPlaying());
        const QString second = trackId(metadata());
        QVERIFY(second != first);
        // The new track's id must also be announced, not only be readable.
        QTRY_COMPARE_WITH_TIMEOUT(trackId(toMap(m_listener->last(QStringLiteral("Metadata")))), second, 3000);

        call(kPlayer, QStringLiteral("Previous"));
        QTRY_COMPARE_WITH_TIMEOUT(player()->currentUrl(), rowUrl(0).toString(), kStartMs);
        // Back from the first row is the last, as with the window's button.
        call(kPlayer, QStringLiteral("Previous"));
        // With three rows, kRows - 1 is row 2.
        QTRY_COMPARE_WITH_TIMEOUT(player()->currentUrl(), rowUrl(kRows - 1).toString(), kStartMs);
        // Shows the wrap landed on a row other than row 1.
        QVERIFY(trackId(metadata()) != second);
    }

    void seekAndSetPosition()
    {
        QVERIFY(playFromTheBus());
        // Both the readable value and its announcement must turn true before seeking.
        QTRY_VERIFY_WITH_TIMEOUT(property(kPlayer, QStringLiteral("CanSeek")).toBool(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->last(QStringLiteral("CanSeek")).toBool(), 3000);

        // Seek takes an offset from the current position in microseconds: 10 s forward.
        call(kPlayer, QStringLiteral("Seek"), {qlonglong(10000000)});
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->seeks.size(), 1, 3000);
        // Seeked reports the new absolute position, so starting from a positive position it is at
        // least 10 s.
        QVERIFY(m_listener->seeks.first() >= 10000000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 10000000, 3000);

        const QDBusObjectPath id(trackId(metadata()));
        // SetPosition takes the current track's id and an absolute position; 20 s must be
        // announced exactly.
        call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(id), qlonglong(20000000)});
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->seeks.size(), 2, 3000);
        QCOMPARE(m_listener->seeks.at(1), qlonglong(20000000));
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 20000000, 3000);

        // Another track's id, a position past the end or before the start:
        // nothing moves.
        const QList<QVariantList> ignored = {
            {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/velotune/track/999999"))), qlonglong(2000000)},
            {QVariant::fromValue(id), qlonglong(600000000)},
            {QVariant::fromValue(id), qlonglong(-1)}};
        // Each ignored call still gets a normal reply; only the absence of a third Seeked and the
        // unchanged position show it was ignored.
        for (const QVariantList &arguments : ignored)
            QCOMPARE(call(kPlayer, QStringLiteral("SetPosition"), arguments).type(), QDBusMessage::ReplyMessage);
        // A fixed half second gives any wrongly applied seek time to be announced before the count
        // is checked.
        QTest::qWait(500);
        QCOMPARE(m_listener->seeks.size(), 2);
        QVERIFY(position() >= 20000000);

        // Back past the start is the start.
        call(kPlayer, QStringLiteral("Seek"), {qlonglong(-60000000)});
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->seeks.size(), 3, 3000);
        // From about 20 s, going back 60 s clamps to 0, announced as exactly 0.
        QCOMPARE(m_listener->seeks.at(2), qlonglong(0));
        QTRY_VERIFY_WITH_TIMEOUT(position() < 5000000, 3000);
        // Clamping stays on the same track rather than moving to the previous one.
        QCOMPARE(player()->currentUrl(), rowUrl(0).toString());

        // A seek in the window (its slider moves the player) is announced
        // too, once the player has moved.
        QTest::qWait(1500);
        // The player's seek takes milliseconds, so 12000 is 12 s, expected in Seeked as about 12
        // 000 000 µs within 1.5 s.
        player()->seek(12000);
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->seeks.size(), 4, 3000);
        QVERIFY2(qAbs(m_listener->seeks.at(3) - 12000000) < 1500000, qPrintable(QString::number(m_listener->seeks.at(3))));

        // Past the end is the next track.
        call(kPlayer, QStringLiteral("Seek"), {qlonglong(60000000)});
        // From about 12 s, 60 s forward passes the end, which moves playback to row 1.
        QTRY_COMPARE_WITH_TIMEOUT(player()->currentUrl(), rowUrl(1).toString(), kStartMs);
    }

    void volumeIsTheUsersBothWays()
    {
        // 0.25 must reach the player and also come back as an announcement.
        QVERIFY(setProperty(QStringLiteral("Volume"), 0.25));
        QTRY_COMPARE_WITH_TIMEOUT(player()->volume(), 0.25, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->last(QStringLiteral("Volume")).toDouble(), 0.25, 3000);

        // A change made in the window must be announced on the bus as well.
        m_window->findChild<QToolButton *>(QStringLiteral("toolButtonFull"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->last(QStringLiteral("Volume")).toDouble(), 1.0, 3000);
        // Both out-of-range values are accepted calls; only the final result is checked, and it
        // ends at 0.0 after -1.0.
        QVERIFY(setProperty(QStringLiteral("Volume"), 7.0));
        QVERIFY(setProperty(QStringLiteral("Volume"), -1.0));
        QTRY_COMPARE_WITH_TIMEOUT(player()->volume(), 0.0, 3000);

        // A stop tears the back-end's output down (it then reports NaN); the
        // bus keeps reporting the user's volume.
        QVERIFY(setProperty(QStringLiteral("Volume"), 0.5));
        QVERIFY(playFromTheBus());
        call(kPlayer, QStringLiteral("Stop"));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), Phonon::StoppedState, 3000);
        // Lets the teardown after the stop settle before reading the volume over the bus.
        QTest::qWait(300);
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.5);
    }

    // No bus (or a dead one): the service says so and the window plays on.
    void withoutABusNothingIsExported()
    {
        QDBusConnection dead =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("dead-bus"));
        QVERIFY(!dead.isConnected());
        // A second service on the window's player with default controls and no parent, destroyed
        // at the end of this test.
        MprisService service(player(), MprisService::Controls(), nullptr);
        // Registration on a disconnected bus fails and leaves no bus name.
        QVERIFY(!service.registerOn(dead));
        QVERIFY(service.busName().isEmpty());
        // Metadata is still built without a bus: "01:02" is 62 s, 62 000 000 µs, and the artist is
        // the part before " - ".
        service.setTrack(QString(), QStringLiteral("Artist - Song"), QStringLiteral("01:02"), QUrl());
        QCOMPARE(service.metadata().value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{QStringLiteral("Artist")});
        QCOMPARE(service.metadata().value(QStringLiteral("mpris:length")).toLongLong(), qlonglong(62000000));
        // Drops the named dead connection; afterwards the window's own service must still answer.
        QDBusConnection::disconnectFromBus(QStringLiteral("dead-bus"));
        QVERIFY(playFromTheBus());
    }
};

int main(int argc, char **argv)
{
    // A QApplication is needed because the window is a widget; qExec runs init and cleanup around
    // each test function.
    QApplication app(argc, argv);
    TestMpris test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mpris.moc"
