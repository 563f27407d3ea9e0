// The velotune-search tool as a user's script runs it: a child process that
// reaches the sandbox through http_proxy.
#include "SandboxFixture.h"
#include "plugin_api/SharedSettings.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
QString toolPath()
{
    return QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("velotune-search"));
}

// A script in the source tree that is stored as the yt-dlp program the tool runs.
QString standIn()
{
    return QDir(qEnvironmentVariable("VELOTUNE_SOURCE_DIR")).filePath(QStringLiteral("tests/support/ytdlp-standin"));
}

// The settings the tool shares with the program: which sources are checked
// and which yt-dlp runs.
void storeSettings(bool builtIn, bool ytDlp, const QString &program)
{
    // Opens the same organization and application store the tool reads. Because XDG_CONFIG_HOME
    // was set in initTestCase, the file lies under m_dir.
    QSettings settings(SharedSettings::organization(), SharedSettings::application());
    // Clears the store so that values from an earlier test or data row cannot reach the next child
    // process.
    settings.clear();
    settings.setValue(SharedSettings::sourceKey(QStringLiteral("kestrel")), builtIn);
    settings.setValue(SharedSettings::sourceKey(QStringLiteral("yt-dlp")), ytDlp);
    settings.setValue(SharedSettings::ytDlpProgram(), program);
    // Writes the settings to disk now, because the child process reads the file as soon as it
    // starts.
    settings.sync();
}

// One result line yields one object. Any line that is not a JSON object makes the whole result
// empty, so later size checks fail instead of matching partly. For example, "{}\nabc\n" gives an
// empty list. Empty lines, such as after the last newline, are skipped.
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

// init runs before every test function and data row, and cleanup runs after it. m_process and
// m_sandbox are reused throughout, so these two slots reset them.
class TestVelotuneSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // This process and the tool it starts share the settings store.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QVERIFY(QFileInfo(toolPath()).isExecutable());
        QVERIFY(m_sandbox.start()); // also sets http_proxy for the children
    }

    void init()
    {
        // Clears what the sandbox recorded, so requests() below sees only the current test's
        // traffic.
        m_sandbox.reset();
        m_process.setWorkingDirectory(m_dir.path()); // where the plug-in's log goes
        m_process.setProgram(toolPath());
        storeSettings(true, false, standIn());
    }

    void cleanup()
    {
        // Kills a tool still running after a check failed mid-test, so the next test can start
        // m_process again.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void printsRecordsThenCompletion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("ids");
        // ids gives the expected videoId values in output order. The last line is always the
        // completion line.
        QTest::newRow("words, default plug-in folder") << QStringList{"amber", "lanterns"}
                                                       << QStringList{"amberLan001", "amberLan002", "amberLan003"};
        QTest::newRow("by id, folder given")
            << QStringList{"--plugins", QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath("plugins"), "--id",
                           "pct100Live1"}
            << QStringList{"pct100Live1"};
        // Nothing found still produces one line, the completion with count 0.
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
        // One line per record plus the completion line. For the first row that is 3 + 1 = 4.
        QCOMPARE(lines.size(), ids.size() + 1);
        for (int i = 0; i < ids.size(); ++i) {
            const QJsonObject record = lines[i];
            // QJsonObject keeps its keys sorted, so this list is alphabetical. It also forbids any
            // extra key.
            QCOMPARE(record.keys(), (QStringList{"artist", "duration", "link", "title", "videoId"}));
            QCOMPARE(record.value(QStringLiteral("videoId")).toString(), ids[i]);
            QVERIFY(record.value(QStringLiteral("duration")).toDouble() > 0);
            QVERIFY(record.value(QStringLiteral("link")).toString().startsWith(m_sandbox.baseUrl().toString()));
        }
        // For the first row this expects {"completed": 3}, the number of records printed above it.
        QCOMPARE(lines.last(), (QJsonObject{{"completed", ids.size()}}));
        // It went through the proxy to the real host names.
        QVERIFY(!m_sandbox.requests(QStringLiteral("/feeds/api/videos")).isEmpty());
        // The sandbox records the host name asked for. gdata.youtube.com shows the tool used the
        // real name and reached the sandbox through http_proxy.
        QCOMPARE(m_sandbox.requests(QStringLiteral("/feeds/api/videos")).first().host, QStringLiteral("gdata.youtube.com"));
        if (!ids.isEmpty())
            QCOMPARE(lines.first().value(QStringLiteral("title")).toString().isEmpty(), false);
    }

    void failsClearly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // m_dir holds only the config folder and logs, so no plug-in is found. Exit code 2 is for
        // a missing plug-in and 1 for wrong arguments.
        QTest::newRow("no plug-in") << QStringList{"--plugins", m_dir.path(), "amber"} << 2 << "no search plug-in";
        QTest::newRow("missing folder") << QStringList{"--plugins", m_dir.filePath("nope"), "amber"} << 2
                                        << "no search plug-in";
        QTest::newRow("no words") << QStringList{} << 1 << "give the words";
        // Giving --id together with words counts as wrong arguments, the same as giving nothing.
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
        // A failed start prints nothing to standard output. The reason goes only to standard
        // error.
        QVERIFY(m_process.readAllStandardOutput().isEmpty());
        const QString error = QString::fromLocal8Bit(m_process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void interruptEndsTheSearch()
    {
        m_process.setArguments({QStringLiteral("fault:stall")});
        m_process.start();
        QVERIFY(m_process.waitForStarted(5000));
        // Polls, while processing events, until exactly one search request has reached the
        // sandbox. This guarantees SIGINT arrives while that search is under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.requests(QStringLiteral("/feeds/api/videos")).size(), 1, 10000);
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(m_process.processId()), SIGINT);
        QVERIFY(m_process.waitForFinished(5000));
        // The timer covers only the time from SIGINT to exit, so a slow start does not count
        // against the 2-second limit.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        // NormalExit with code 130 means the tool caught SIGINT and exited on its own. 130 is the
        // usual 128 plus SIGINT's number 2. It still printed a completion line with count 0.
        QCOMPARE(m_process.exitCode(), 130);
        QCOMPARE(jsonLines(m_process.readAllStandardOutput()), (QList<QJsonObject>{{{"completed", 0}}}));
    }

    // Both sources checked: the built-in plug-in's records carry stream
    // addresses, the yt-dlp plug-in's (through the stand-in) page addresses.
    void printsRecordsOfBothSources()
    {
        storeSettings(true, true, standIn());
        m_process.setArguments({QStringLiteral("--plugins"),
                                QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")),
                                QStringLiteral("amber lanterns")});
        m_process.start();
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitCode(), 0);
        const QList<QJsonObject> lines = jsonLines(m_process.readAllStandardOutput());
        // Three records from each source plus the completion line: 3 + 3 + 1 = 7.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.last(), (QJsonObject{{"completed", 6}}));
        QStringList withLink;
        QStringList withPage;
        for (int i = 0; i < 6; ++i) {
            const QJsonObject record = lines[i];
            // Only records from the yt-dlp plug-in carry "page", so that key decides which source
            // a record came from.
            if (record.contains(QStringLiteral("page"))) {
                QCOMPARE(record.value(QStringLiteral("page")).toString(),
                         m_sandbox.baseUrl().toString() + QStringLiteral("/watch?v=")
                             + record.value(QStringLiteral("videoId")).toString());
                QCOMPARE(record.value(QStringLiteral("artist")).toString(), QStringLiteral("Amber Lanterns"));
                withPage << record.value(QStringLiteral("videoId")).toString();
            } else {
                QVERIFY(record.value(QStringLiteral("link")).toString().startsWith(m_sandbox.baseUrl().toString()));
                withLink << record.value(QStringLiteral("videoId")).toString();
            }
        }
        const QStringList ids{"amberLan001", "amberLan002", "amberLan003"};
        // Comparing lists, not sets, also checks that each source's records keep their order.
        QCOMPARE(withLink, ids);
        QCOMPARE(withPage, ids);
    }

    // A plug-in's failure is a line of its own before the completion; it
    // fails the run only when nothing was found.
    void printsFailures_data()
    {
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("exitCode");
        // With the built-in source off, the yt-dlp failure is the only result, so the run exits
        // with 3. In the last row the built-in source finds three records, so the same failure
        // leaves exit code 0.
        QTest::newRow("alone, exit 2") << false << standIn() << "ytdlp:exit2 amber" << 0
                                       << "yt-dlp failed: yt-dlp: error: no such option: --bogus" << 3;
        QTest::newRow("alone, not installed") << false << m_dir.filePath(QStringLiteral("none/yt-dlp")) << "amber" << 0
                                              << "yt-dlp is not installed" << 3;
        QTest::newRow("beside records") << true << m_dir.filePath(QStringLiteral("none/yt-dlp")) << "amber lanterns"
                                        << 3 << "yt-dlp is not installed" << 0;
    }
    void printsFailures()
    {
        QFETCH(bool, builtIn);
        QFETCH(QString, program);
        QFETCH(QString, words);
        QFETCH(int, records);
        QFETCH(QString, error);
        QFETCH(int, exitCode);
        storeSettings(builtIn, true, program);
        m_process.setArguments({words});
        m_process.start();
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitCode(), exitCode);
        const QList<QJsonObject> lines = jsonLines(m_process.readAllStandardOutput());
        // Records plus the error line plus the completion. For "beside records" that is 3 + 1 + 1
        // = 5.
        QCOMPARE(lines.size(), records + 2);
        // The error line may be anywhere among the records. The check below still puts the
        // completion line last.
        QVERIFY(lines.contains(QJsonObject{{"error", error}}));
        QCOMPARE(lines.last(), (QJsonObject{{"completed", records}}));
    }

    void resolvesPageAddresses_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("sandbox page") << "amberLan002" << 0;
        QTest::newRow("unknown video") << "noSuchVideo" << 3;
    }
    // Through the real yt-dlp: the stand-in hands resolutions on to it.
    void resolvesPageAddresses()
    {
        QFETCH(QString, id);
        QFETCH(int, exitCode);
        storeSettings(true, true, standIn());
        // --resolve takes one page address, here in the sandbox's /watch?v= form.
        m_process.setArguments(
            {QStringLiteral("--resolve"), m_sandbox.baseUrl().toString() + QStringLiteral("/watch?v=") + id});
        m_process.start();
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitCode(), exitCode);
        const QList<QJsonObject> lines = jsonLines(m_process.readAllStandardOutput());
        // A resolution prints exactly one line, either the result or the error, with no completion
        // line after it.
        QCOMPARE(lines.size(), 1);
        if (exitCode == 0) {
            // Sorted keys again. A resolved record has no artist or videoId.
            QCOMPARE(lines[0].keys(), (QStringList{"duration", "link", "title"}));
            QVERIFY(lines[0].value(QStringLiteral("link")).toString().startsWith(m_sandbox.baseUrl().toString()
                                                                                 + QStringLiteral("/videoplayback?")));
            QVERIFY(lines[0].value(QStringLiteral("title")).toString().contains(QLatin1String("Salt and Cedar")));
        } else {
            QVERIFY2(lines[0].value(QStringLiteral("error")).toString().startsWith(QLatin1String("yt-dlp failed:")),
                     qPrintable(lines[0].value(QStringLiteral("error")).toString()));
        }
    }

    // Stops the sandbox once, after the last test. start() ran once in initTestCase.
    void cleanupTestCase() { m_sandbox.stop(); }

private:
    // Holds the shared settings store and the plug-in's log. Members are destroyed in reverse
    // order: m_process, then m_sandbox, then this.
    QTemporaryDir m_dir;
    SandboxFixture m_sandbox;
    QProcess m_process;
};

QTEST_GUILESS_MAIN(TestVelotuneSearch)
#include "test_velotune_search.moc"
