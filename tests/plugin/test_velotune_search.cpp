// The velotune-search tool as a user's script runs it: a child process that
// reaches the sandbox through http_proxy.
#include "SandboxFixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
QString toolPath()
{
    return QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("velotune-search"));
}

QList<QJsonObject> jsonLines(const QByteArray &output)
{
    QList<QJsonObject> objects;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {}; // every line must be an object of its own
        objects << document.object();
    }
    return objects;
}
} // namespace

class TestVelotuneSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(toolPath()).isExecutable());
        QVERIFY(m_sandbox.start()); // also sets http_proxy for the children
    }

    void init()
    {
        m_sandbox.reset();
        m_process.setWorkingDirectory(m_dir.path()); // where the plug-in's log goes
        m_process.setProgram(toolPath());
    }

    void cleanup()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void printsRecordsThenCompletion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("words, default plug-in folder") << QStringList{"amber", "lanterns"}
                                                       << QStringList{"amberLan001", "amberLan002", "amberLan003"};
        QTest::newRow("by id, folder given")
            << QStringList{"--plugins", QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath("plugins"), "--id",
                           "pct100Live1"}
            << QStringList{"pct100Live1"};
        QTest::newRow("nothing found") << QStringList{"no", "such", "thing"} << QStringList{};
    }
    void printsRecordsThenCompletion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, ids);
        m_process.setArguments(arguments);
        m_process.start();
        QVERIFY(m_process.waitForFinished(30000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);

        const QList<QJsonObject> lines = jsonLines(m_process.readAllStandardOutput());
        QCOMPARE(lines.size(), ids.size() + 1);
        for (int i = 0; i < ids.size(); ++i) {
            const QJsonObject record = lines[i];
            QCOMPARE(record.keys(), (QStringList{"artist", "duration", "link", "title", "videoId"}));
            QCOMPARE(record.value(QStringLiteral("videoId")).toString(), ids[i]);
            QVERIFY(record.value(QStringLiteral("duration")).toDouble() > 0);
            QVERIFY(record.value(QStringLiteral("link")).toString().startsWith(m_sandbox.baseUrl().toString()));
        }
        QCOMPARE(lines.last(), (QJsonObject{{"completed", ids.size()}}));
        // It went through the proxy to the real host names.
        QVERIFY(!m_sandbox.requests(QStringLiteral("/feeds/api/videos")).isEmpty());
        QCOMPARE(m_sandbox.requests(QStringLiteral("/feeds/api/videos")).first().host, QStringLiteral("gdata.youtube.com"));
        if (!ids.isEmpty())
            QCOMPARE(lines.first().value(QStringLiteral("title")).toString().isEmpty(), false);
    }

    void failsClearly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no plug-in") << QStringList{"--plugins", m_dir.path(), "amber"} << 2 << "no search plug-in";
        QTest::newRow("missing folder") << QStringList{"--plugins", m_dir.filePath("nope"), "amber"} << 2
                                        << "no search plug-in";
        QTest::newRow("no words") << QStringList{} << 1 << "give the words";
        QTest::newRow("words and id") << QStringList{"--id", "amberLan001", "extra"} << 1 << "give the words";
    }
    void failsClearly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        m_process.setArguments(arguments);
        m_process.start();
        QVERIFY(m_process.waitForFinished(10000));
        QCOMPARE(m_process.exitCode(), exitCode);
        QVERIFY(m_process.readAllStandardOutput().isEmpty());
        const QString error = QString::fromLocal8Bit(m_process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void interruptEndsTheSearch()
    {
        m_process.setArguments({QStringLiteral("fault:stall")});
        m_process.start();
        QVERIFY(m_process.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.requests(QStringLiteral("/feeds/api/videos")).size(), 1, 10000);
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(m_process.processId()), SIGINT);
        QVERIFY(m_process.waitForFinished(5000));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 130);
        QCOMPARE(jsonLines(m_process.readAllStandardOutput()), (QList<QJsonObject>{{{"completed", 0}}}));
    }

    void cleanupTestCase() { m_sandbox.stop(); }

private:
    QTemporaryDir m_dir;
    SandboxFixture m_sandbox;
    QProcess m_process;
};

QTEST_GUILESS_MAIN(TestVelotuneSearch)
#include "test_velotune_search.moc"
