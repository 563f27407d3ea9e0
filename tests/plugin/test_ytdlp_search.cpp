// The yt-dlp plug-in as the program loads it, driven through a search
// session. Search listings come from the stand-in in tests/support (made from
// the sandbox's catalogue); page resolution runs the real yt-dlp against the
// sandbox's watch pages.
#include "SandboxFixture.h"
#include "app/PluginLoader.h"
#include "plugin_api/SharedSettings.h"
#include "tabs/SearchSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// If VELOTUNE_SOURCE_DIR is unset the result is a relative path, and the executable check in
// initTestCase fails.
QString standIn()
{
    return QDir(qEnvironmentVariable("VELOTUNE_SOURCE_DIR")).filePath(QStringLiteral("tests/support/ytdlp-standin"));
}

// Gone, or a zombie waiting for a parent that is not ours to reap.
bool processGone(qint64 pid)
{
    // Signal 0 only checks whether the process can be signalled; any failure of that check counts
    // as gone.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // A stat file that cannot be opened means the process vanished between the two checks.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The last ')' is used because the command name inside the parentheses may itself contain one;
    // the state letter follows ") ". For example, in "123 (yt-dlp) Z 1" the character two places
    // after ')' is 'Z'.
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Collects every signal one search session emits during a single test; init replaces it with a
// fresh one.
struct Run
{
    struct Page
    {
        QString artist;
        QString title;
        double time = 0;
        QString page;
        QString videoId;
    };
    QList<Page> pages;
    QStringList failures;
    QList<int> errorCodes;
    QStringList hints;
    QList<int> completions;
    int finished = 0;
};
} // namespace

class TestYtDlpSearch : public QObject
{
    Q_OBJECT
private slots:
    // XDG_CONFIG_HOME is set before any QSettings is used, so both this process and the plug-in
    // store their settings inside the temporary folder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings store of this process, and of the plug-in in it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QVERIFY(QFileInfo(standIn()).isExecutable());
        QStringList names;
        const QList<SearchPluginFactory> all = PluginLoader::load(
            &m_owner, QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")), &names);
        QVERIFY(names.contains(QStringLiteral("yt-dlp")));
        // This takes the factory at the same index as the name, so it relies on load filling names
        // in the same order as the returned list.
        m_factory = all.at(names.indexOf(QStringLiteral("yt-dlp")));
        QVERIFY(m_sandbox.start());
    }

    void init()
    {
        // Settings are cleared before each test, so a program path or time limit left by one row
        // cannot leak into the next; sync writes them to disk before the session exists.
        m_sandbox.reset();
        QSettings settings(SharedSettings::organization(), SharedSettings::application());
        settings.clear();
        settings.setValue(SharedSettings::ytDlpProgram(), standIn());
        settings.sync();
        // A new session is made for each test, and every connection is in place before any search,
        // so no early signal is missed.
        m_session.reset(new SearchSession({m_factory}));
        m_run = Run();
        SearchSession *session = m_session.get();
        connect(session, &SearchSession::pageRecordFound, this,
                [this](const QString &artist, const QString &title, double time, const QString &page,
                       const QString &videoId) { m_run.pages.append({artist, title, time, page, videoId}); });
        connect(session, &SearchSession::searchFailed, this,
                [this](const QString &reason) { m_run.failures.append(reason); });
        connect(session, &SearchSession::searchError, this, [this](int code) { m_run.errorCodes.append(code); });
        connect(session, &SearchSession::hint, this, [this](const QString &text) { m_run.hints.append(text); });
        connect(session, &SearchSession::searchCompleted, this, [this](int count) { m_run.completions.append(count); });
        connect(session, &SearchSession::finished, this, [this] { ++m_run.finished; });
    }

    void cleanup()
    {
        // finish must report success within 10 s, otherwise the test fails during cleanup instead
        // of leaving a running process behind.
        if (m_session)
            QVERIFY(m_session->finish(10000));
        m_session.reset();
    }

    // First, while the process has not checked the version yet.
    void hintsOnceAtAnOutdatedVersion()
    {
        // Each search waits for exactly one more finished signal, so the second search starts only
        // after the first has ended.
        for (int i = 0; i < 2; ++i) {
            const int finishedBefore = m_run.finished;
            m_session->search(QStringLiteral("amber lanterns"));
            QTRY_COMPARE_WITH_TIMEOUT(m_run.finished, finishedBefore + 1, 30000);
        }
        // The check follows a search's completion; a new search may cut it
        // short, and the next one checks again.
        QTRY_COMPARE_WITH_TIMEOUT(m_run.hints.size(), 1, 30000);
        m_session->search(QStringLiteral("amber lanterns"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run.finished, 3, 30000);
        // The extra second gives a late, duplicate hint time to arrive before the count is checked
        // again.
        QTest::qWait(1000);
        QCOMPARE(m_run.hints.size(), 1);
        QVERIFY2(m_run.hints.first().contains(QLatin1String("older than 2025.01.01")), qPrintable(m_run.hints.first()));
        QVERIFY(m_run.failures.isEmpty());
    }

    void listsPagesOfTheResults()
    {
        m_session->search(QStringLiteral("amber lanterns"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run.finished, 1, 30000);
        // One completion carrying the record count is emitted, and it must match the number of
        // pageRecordFound signals.
        QCOMPARE(m_run.completions, QList<int>{3});
        QCOMPARE(m_run.pages.size(), 3);
        const QString base = m_sandbox.baseUrl().toString();
        QStringList ids;
        for (const Run::Page &page : qAsConst(m_run.pages)) {
            ids << page.videoId;
            QCOMPARE(page.artist, QStringLiteral("Amber Lanterns"));
            QVERIFY(page.title.startsWith(QLatin1String("Amber Lanterns - ")));
            // Each page URL is the sandbox base followed by /watch?v= and the video id.
            QCOMPARE(page.page, base + QStringLiteral("/watch?v=") + page.videoId);
            QVERIFY(page.time > 0);
        }
        QCOMPARE(ids, (QStringList{"amberLan001", "amberLan002", "amberLan003"}));
        QVERIFY(m_run.failures.isEmpty());
        QVERIFY(m_run.errorCodes.isEmpty());
    }

    void skipsResultsWithoutDuration()
    {
        // The stand-in gives the live-like entry no duration.
        m_session->search(QStringLiteral("noSeconds01"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run.finished, 1, 30000);
        // A search that finds no usable entry still completes, with a count of 0, and is not
        // reported as a failure.
        QCOMPARE(m_run.completions, QList<int>{0});
        QVERIFY(m_run.pages.isEmpty());
        QVERIFY(m_run.failures.isEmpty());
    }

    void faults_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::addColumn<int>("errorCode");
        // Exit status 1 after some listings still counts as a completed search with its two
        // records and no error.
        QTest::newRow("partial results, then exit 1")
            << QString() << "ytdlp:partial tape loop" << 2 << QString() << 0;
        QTest::newRow("lines that are not JSON") << QString() << "ytdlp:junk amber lanterns" << 3 << QString() << 0;
        QTest::newRow("exit 2") << QString() << "ytdlp:exit2 amber" << 0
                                << "yt-dlp failed: yt-dlp: error: no such option: --bogus" << 2;
        QTest::newRow("missing program") << m_dir.filePath(QStringLiteral("no/such/yt-dlp")) << "amber" << 0
                                         << "yt-dlp is not installed" << 1;
        QTest::newRow("not a program") << m_dir.path() << "amber" << 0
                                       << "yt-dlp could not be started: Permission denied" << 1;
    }
    void faults()
    {
        QFETCH(QString, program);
        QFETCH(QString, query);
        QFETCH(int, records);
        QFETCH(QString, failure);
        QFETCH(int, errorCode);
        // The new path is set after the session already exists, so the row expects it to take
        // effect for this search.
        if (!program.isEmpty()) {
            QSettings settings(SharedSettings::organization(), SharedSettings::application());
            settings.setValue(SharedSettings::ytDlpProgram(), program);
        }
        m_session->search(query);
        QTRY_COMPARE_WITH_TIMEOUT(m_run.finished, 1, 30000);
        QCOMPARE(m_run.completions, QList<int>{records});
        QCOMPARE(m_run.pages.size(), records);
        QCOMPARE(m_run.failures, failure.isEmpty() ? QStringList() : QStringList{failure});
        QCOMPARE(m_run.errorCodes, errorCode ? QList<int>{errorCode} : QList<int>());
    }

    // A hung program and the child it started both go, by a stop or by the
    // time limit.
    void hangEndsWithItsChild_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("stop") << true;
        QTest::newRow("time limit") << false;
    }
    void hangEndsWithItsChild()
    {
        QFETCH(bool, byStop);
        // Only the time-limit row sets a 2 s limit, which matches the failure text and error code
        // 3 checked below.
        if (!byStop) {
            QSettings settings(SharedSettings::organization(), SharedSettings::application());
            settings.setValue(SharedSettings::ytDlpSearchLimit(), 2);
        }
        const QString pidFile = m_dir.filePath(QStringLiteral("hang-pids"));
        QFile::remove(pidFile);
        m_session->search(QStringLiteral("ytdlp:hang:") + pidFile + QStringLiteral(" amber"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 15000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> pids = file.readAll().trimmed().split(' ');
        QCOMPARE(pids.size(), 2);
        // Only the first PID is confirmed alive before stopping, so the later checks show that
        // ending the search killed it.
        QVERIFY(!processGone(pids[0].toLongLong()));

        if (byStop) {
            QElapsedTimer timer;
            timer.start();
            m_session->stop();
            // stop must return within 2 s even though the program never finishes by itself.
            QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_run.finished, 1, 10000);
            QCOMPARE(m_run.failures, QStringList{QStringLiteral("yt-dlp did not finish within 2 s")});
            QCOMPARE(m_run.errorCodes, QList<int>{3});
        }
        for (const QByteArray &pid : pids)
            QTRY_VERIFY_WITH_TIMEOUT(processGone(pid.toLongLong()), 5000);
    }

    void resolvesPagesWithTheRealProgram()
    {
        const QString page = m_sandbox.baseUrl().toString() + QStringLiteral("/watch?v=amberLan001");
        QString link;
        QString title;
        QString headers;
        QString failure;
        // Both handlers capture the local strings by reference, and the second resolve below
        // reuses the same failure variable.
        connect(m_session.get(), &SearchSession::linkResolved, this,
                [&](const QString &videoId, const QString &l, const QString &t, double, const QString &h) {
                    QCOMPARE(videoId, QStringLiteral("amberLan001"));
                    link = l;
                    title = t;
                    headers = h;
                });
        connect(m_session.get(), &SearchSession::linkResolveFailed, this,
                [&](const QString &, const QString &reason) { failure = reason; });
        QVERIFY(m_session->resolve(0, QStringLiteral("amberLan001"), page, 0));
        // Waits up to 60 s for whichever signal arrives first, since yt-dlp has to fetch the watch
        // page.
        QTRY_VERIFY_WITH_TIMEOUT(!link.isEmpty() || !failure.isEmpty(), 60000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(link.startsWith(m_sandbox.baseUrl().toString() + QStringLiteral("/videoplayback?")), qPrintable(link));
        QVERIFY(title.contains(QLatin1String("Harbour Lights")));
        QVERIFY(headers.contains(QLatin1String("User-Agent")));

        // An unknown video: the reason names the error yt-dlp gave.
        QVERIFY(m_session->resolve(0, QStringLiteral("noSuchVideo"),
                                   m_sandbox.baseUrl().toString() + QStringLiteral("/watch?v=noSuchVideo"), 0));
        // The reason carries the ERROR line yt-dlp printed, after the "yt-dlp failed: " prefix.
        QTRY_VERIFY_WITH_TIMEOUT(failure.startsWith(QLatin1String("yt-dlp failed: ERROR:")), 60000);
    }

private:
    // Holds the config folder, the working directory and the PID file for the whole test case.
    QTemporaryDir m_dir;
    // Passed to PluginLoader::load as the owner.
    QObject m_owner;
    SearchPluginFactory m_factory = nullptr;
    SandboxFixture m_sandbox;
    // Recreated in init and destroyed in cleanup after finish has returned.
    std::unique_ptr<SearchSession> m_session;
    Run m_run;
};

QTEST_GUILESS_MAIN(TestYtDlpSearch)
#include "test_ytdlp_search.moc"
