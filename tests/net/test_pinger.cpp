/*
 * Exercises the Pinger thread against a MiniHttpServer set up as the application's HTTP proxy, so
 * every ping reaches the server with an absolute target and its answer is chosen by host. Each
 * test takes the Pinger singleton in init and records every onResponse signal. In cleanup it stops
 * the thread and destroys the instance, checking that a second destroy finds nothing. Failures are
 * checked through main.dat, the GUI logger's file in a temporary directory. The tests cover queue
 * order, the enabled switch, event addresses, skipped failures, size and time limits and how fast
 * stop() returns.
 */
#include "MiniHttpServer.h"
#include "log/Log.h"
#include "net/Pinger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Everything on the vendor's host is answered; "dead.example" drops the
// connection, "silent.example" never answers and "endless.example" sends
// header lines for ever; "flood.example" sends a body without end and
// "huge.example" one just over the answer limit.
MiniHttpServer::Response answer(const MiniHttpServer::Request &request)
{
    MiniHttpServer::Response response;
    // huge.example's answer announces its size in a Content-Length, while flood.example's chunked
    // body never does; both are expected to fail with the same size error.
    if (request.host == "dead.example")
        response.drop = true;
    else if (request.host == "silent.example")
        response.hang = true;
    else if (request.host == "endless.example")
        response.endlessHeaders = true;
    else if (request.host == "flood.example")
        response.endlessBody = response.chunked = true;
    else if (request.host == "huge.example")
        response.body = QByteArray(Pinger::MaxAnswerBytes + 1, 'h');
    else
        response.body = "ok " + request.path;
    return response;
}
} // namespace

class TestPinger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Lines of the GUI logger go to main.dat in m_dir, which logText() reads back.
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), m_dir.filePath(QStringLiteral("main.dat")), false,
                                            false, false);
        m_server.reset(new MiniHttpServer(answer));
        QVERIFY(m_server->port());
        // Every request the application makes now goes through the server as a proxy, which is why
        // the handler can tell hosts apart and the log shows full URLs.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         m_server->port()));
    }

    void init()
    {
        // Empties the server log and the collected responses, then takes the Pinger instance and
        // records every onResponse as a url and answer pair.
        m_server->clearLog();
        m_responses.clear();
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), QString(), false, false, false);
        m_pinger = Pinger::instance();
        connect(m_pinger, &Pinger::onResponse, this,
                [this](const QString &url, const QString &response) { m_responses.append({url, response}); });
    }

    void cleanup()
    {
        // destroy() is expected to report true for the instance taken in init and false once none
        // is left.
        m_pinger->stop();
        QVERIFY(Pinger::destroy());
        QVERIFY(!Pinger::destroy());
    }

    void pingsGoOutInQueueOrder()
    {
        // Queued before the thread starts, as at start-up.
        const QStringList urls = {QStringLiteral("http://brisklane.example/a"),
                                  QStringLiteral("http://brisklane.example/b"),
                                  QStringLiteral("http://brisklane.example/c")};
        // Added before start(), so all three are queued when the thread begins.
        for (const QString &url : urls)
            m_pinger->addTask(url);
        m_pinger->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_responses.size(), 3, 5000);
        // Through the proxy the log holds absolute URLs, in the order the tasks were added.
        QCOMPARE(m_server->log(), QStringList({QStringLiteral("GET http://brisklane.example/a"),
                                               QStringLiteral("GET http://brisklane.example/b"),
                                               QStringLiteral("GET http://brisklane.example/c")}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_responses[i].first, urls[i]);
            // Answer i is "ok /" plus the letter 'a' + i, echoing the path.
            QCOMPARE(m_responses[i].second, QStringLiteral("ok /") + QChar(QLatin1Char('a' + i)));
        }
    }

    // Usage statistics switched off: what was queued and what comes later
    // stays on the machine; switched on again, pings go out once more.
    void switchedOffSendsNothing()
    {
        m_pinger->addTask(QStringLiteral("http://brisklane.example/queued"));
        // Switched off after one task is queued: neither that task nor the later one may be sent.
        m_pinger->setEnabled(false);
        m_pinger->addTask(QStringLiteral("http://brisklane.example/off"));
        m_pinger->start();
        // Waits past one idle period so the thread has had time to look at its queue.
        QTest::qWait(Pinger::IdleSleepMsec + 500);
        QVERIFY(m_server->log().isEmpty());

        m_pinger->setEnabled(true);
        m_pinger->addTask(QStringLiteral("http://brisklane.example/on"));
        QTRY_COMPARE_WITH_TIMEOUT(m_responses.size(), 1, 5000);
        // Only the ping added after re-enabling goes out; the two from before stay unsent.
        QCOMPARE(m_server->log(), QStringList(QStringLiteral("GET http://brisklane.example/on")));
    }

    void eventAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("onTheWire");
        // The search term is trimmed and its inner space sent as %20.
        QTest::newRow("search") << Pinger::activeSearchUrl(QStringLiteral("  daft punk "))
                                << "GET http://brisklane.example/pings/active.php?project=3&version=3.0&q=daft%20punk";
        QTest::newRow("play") << Pinger::playUrl()
                              << "GET http://brisklane.example/pings/play.php?ping=1project=3&version=3.0";
        QTest::newRow("download") << Pinger::downloadUrl()
                                  << "GET http://brisklane.example/pings/play.php?ping=2project=3&version=3.0";
    }

    void eventAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, onTheWire);
        m_pinger->start();
        m_pinger->addTask(url);
        QTRY_COMPARE_WITH_TIMEOUT(m_responses.size(), 1, 5000);
        QCOMPARE(m_responses[0].first, url);
        QCOMPARE(m_server->log(), QStringList(onTheWire));
    }

    void failedPingIsLoggedAndSkipped_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("withinMsec");
        // logged is the text expected right after the tab and space of the log line; withinMsec
        // leaves room for the reply timeout where the server never answers.
        QTest::newRow("connection dropped") << "http://dead.example/x" << "Reply error: " << 5000;
        QTest::newRow("refused") << "http://127.0.0.1:1/x" << "Reply error: " << 5000;
        QTest::newRow("invalid address") << "http://bad host/" << "Pinger url not valid: " << 5000;
        QTest::newRow("empty address") << "" << "Pinger url not valid: " << 5000;
        // A chunked body without end and a body one byte over MaxAnswerBytes both fail with the
        // same size message.
        QTest::newRow("body without end") << "http://flood.example/x" << "Reply error:  \"answer larger than" << 5000;
        QTest::newRow("answer too large") << "http://huge.example/x" << "Reply error:  \"answer larger than" << 5000;
        QTest::newRow("no answer") << "http://silent.example/x" << "Reply error: " << Pinger::ReplyTimeoutMsec + 5000;
    }

    void failedPingIsLoggedAndSkipped()
    {
        QFETCH(QString, bad);
        QFETCH(QString, logged);
        QFETCH(int, withinMsec);
        // A good task follows the bad one, and it must be the only response, so the failure
        // neither stops the queue nor is retried.
        m_pinger->addTask(bad);
        m_pinger->addTask(QStringLiteral("http://brisklane.example/next"));
        m_pinger->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_responses.size(), 1, withinMsec);
        QCOMPARE(m_responses[0].first, QStringLiteral("http://brisklane.example/next"));
        // The whole log is printed if the check fails.
        QVERIFY2(logText().contains(QStringLiteral("\t ") + logged), qPrintable(logText()));
    }

    // Headers that never end would fill memory while the transfer goes on:
    // at the time limit the connection is closed, not just forgotten.
    void endlessHeadersAreCutOffAtTheLimit()
    {
        // Read first, since the server lives across tests and its count never resets.
        const int closedBefore = m_server->endlessClosed();
        m_pinger->addTask(QStringLiteral("http://endless.example/x"));
        m_pinger->addTask(QStringLiteral("http://brisklane.example/next"));
        QElapsedTimer timer;
        timer.start();
        m_pinger->start();
        // The close is counted on the server side, which shows the Pinger shut the socket and did
        // not just stop reading.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->endlessClosed(), closedBefore + 1, Pinger::ReplyTimeoutMsec + 5000);
        // The close must come within the reply timeout plus 2 s of start.
        QVERIFY2(timer.elapsed() < Pinger::ReplyTimeoutMsec + 2000, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(m_responses.size(), 1, 5000);
        QCOMPARE(m_responses[0].first, QStringLiteral("http://brisklane.example/next"));
        QVERIFY2(logText().contains(QStringLiteral("\t Reply error: ")), qPrintable(logText()));
    }

    void stopWhenIdleIsQuick()
    {
        m_pinger->start();
        m_pinger->addTask(QStringLiteral("http://brisklane.example/one"));
        QTRY_COMPARE_WITH_TIMEOUT(m_responses.size(), 1, 5000);
        // Gives the thread a moment to return to its idle wait after the answer.
        QTest::qWait(50);
        QElapsedTimer timer;
        timer.start();
        m_pinger->stop();
        QVERIFY(m_pinger->isFinished());
        // stop() from idle must return within 1.5 s.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    }

    // An exit must not wait for a server that does not answer.
    void stopDuringAPingIsQuick()
    {
        m_pinger->start();
        m_pinger->addTask(QStringLiteral("http://silent.example/x"));
        // Waits until the server has the request, so stop() meets a ping in flight.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->log().size(), 1, 5000);
        QElapsedTimer timer;
        timer.start();
        m_pinger->stop();
        QVERIFY(m_pinger->isFinished());
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // The abandoned ping is logged as given up.
        QVERIFY2(logText().contains(QStringLiteral("Ping given up")), qPrintable(logText()));
    }

    void stopBeforeStartEndsAtOnce()
    {
        // stop() before start() must make the thread end on its own within 2 s without sending the
        // queued task.
        m_pinger->addTask(QStringLiteral("http://brisklane.example/never"));
        m_pinger->stop();
        m_pinger->start();
        QVERIFY(m_pinger->wait(2000));
        QVERIFY(m_server->log().isEmpty());
    }

private:
    QString logText() const
    {
        QFile file(m_dir.filePath(QStringLiteral("main.dat")));
        // Reads the whole log file each time; a file that cannot be opened reads as empty, so the
        // contains() checks then fail.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QScopedPointer<MiniHttpServer> m_server;
    Pinger *m_pinger = nullptr;
    QList<QPair<QString, QString>> m_responses;
};

QTEST_GUILESS_MAIN(TestPinger)
#include "test_pinger.moc"
