// The program as its user meets it: started, started again, killed and
// started once more, and started from a folder without plug-ins. Each case
// runs the real binary with its home, temporary files and working folders
// in a temporary directory.

#include "tests/support/ProgramHome.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtTest>

namespace {

const int kStartMsec = 30000;
const QString kActivated = QStringLiteral("--> \"WindowMain::onNeedActivateWindow\"");

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private:
    QString readLog(const QString &folder) const { return m_home->log(folder); }
    bool windowBuilt(const QString &folder) const
    {
        return readLog(folder).contains(QStringLiteral("<-- \"WindowMain::WindowMain\""));
    }

    QString m_binary;
    std::unique_ptr<ProgramHome> m_home;

private slots:
    void initTestCase()
    {
        m_binary = ProgramHome::binary();
        QVERIFY2(QFile::exists(m_binary), qPrintable(m_binary));
    }

    void init()
    {
        m_home = std::make_unique<ProgramHome>();
        QVERIFY(m_home->isValid());
        QProcessEnvironment &env = m_home->environment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void cleanup() { m_home.reset(); }

    // The guard belongs to the user and the settings store: a copy given
    // another temporary folder still meets the first, one with a store of its
    // own runs beside it.
    void secondStartActivatesTheFirst_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("knocks");
        QTest::newRow("same environment") << true << QString() << true;
        QTest::newRow("other temporary folder") << true << QStringLiteral("TMPDIR") << true;
        QTest::newRow("no runtime folder, other temporary folder") << false << QStringLiteral("TMPDIR") << true;
        QTest::newRow("other settings store") << true << QStringLiteral("XDG_CONFIG_HOME") << false;
    }

    void secondStartActivatesTheFirst()
    {
        QFETCH(bool, runtimeFolder);
        QFETCH(QString, variable);
        QFETCH(bool, knocks);
        if (!runtimeFolder) {
            m_home->environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
            qunsetenv("XDG_RUNTIME_DIR"); // so cleanup() clears the guard the copies use
        }
        const QString firstDir = QStringLiteral("first");
        auto first = m_home->start(QStringLiteral("first"));
        QVERIFY(first->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(firstDir), kStartMsec);

        const QString log = readLog(firstDir);
        QVERIFY(log.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("<< Start Logging >>")));
        QVERIFY(log.contains(QStringLiteral("--> \"WindowMain::WindowMain\"")));
        QVERIFY(log.contains(QStringLiteral("--> \"WindowMain::loadPlugins\"")));

        if (!variable.isEmpty()) {
            const QString other = m_home->filePath(QStringLiteral("other-") + variable);
            QVERIFY(QDir().mkpath(other));
            m_home->environment().insert(variable, other);
        }
        QElapsedTimer timer;
        timer.start();
        auto second = m_home->start(QStringLiteral("second"));
        if (knocks) {
            QVERIFY(ProgramHome::finishedWithZero(*second, 10000));
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("second/main.dat"))));
            QTRY_VERIFY_WITH_TIMEOUT(readLog(firstDir).contains(kActivated), 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(QStringLiteral("second")), kStartMsec);
            QCOMPARE(second->state(), QProcess::Running);
            QVERIFY(!readLog(firstDir).contains(kActivated));
            second->kill();
            QVERIFY(second->waitForFinished(5000));
            // Its segment outlives it in the kernel; it is keyed on its own store.
            const QByteArray own = qgetenv(qPrintable(variable));
            qputenv(qPrintable(variable), QFile::encodeName(m_home->environment().value(variable)));
            QSharedMemory leftover;
            leftover.setNativeKey(SingleInstance::key());
            qputenv(qPrintable(variable), own);
            if (leftover.attach())
                leftover.detach();
        }
        QCOMPARE(first->state(), QProcess::Running);
        first->kill();
        QVERIFY(first->waitForFinished(5000));
    }

    // The hidden web view and the OpenGL driver are costly to load and not
    // needed to show the window; neither is in the started program.
    void startsWithoutWebEngineOrOpenGlDriver()
    {
        auto program = m_home->start(QStringLiteral("lean"));
        QVERIFY(program->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(QStringLiteral("lean")).contains(QStringLiteral("<-- \"WindowMain::postInitialization\"")),
                                 kStartMsec);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program->processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt5Widgets"));
        for (const char *name : {"libQt5WebKit", "libLLVM", "_dri.so", "libGLX_mesa"})
            QVERIFY2(!mapped.contains(name), name);
        program->kill();
        QVERIFY(program->waitForFinished(5000));
    }

    void killedCopyDoesNotBlockTheNextStart()
    {
        const QString killedDir = QStringLiteral("killed");
        const QString nextDir = QStringLiteral("next");
        auto killed = m_home->start(QStringLiteral("killed"));
        QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(killedDir), kStartMsec);
        killed->kill(); // SIGKILL: no clean-up at all
        QVERIFY(killed->waitForFinished(5000));
        QVERIFY(QFile::exists(SingleInstance::serverName()));

        auto next = m_home->start(QStringLiteral("next"));
        QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(nextDir), kStartMsec);
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(readLog(nextDir).contains(QStringLiteral("Removing stale local server")));

        // And it is a proper first copy: a further start knocks on it.
        auto knocker = m_home->start(QStringLiteral("knocker"));
        QVERIFY(ProgramHome::finishedWithZero(*knocker, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(nextDir).contains(kActivated), 5000);
        next->kill();
        QVERIFY(next->waitForFinished(5000));
    }

    // Copied away from its plug-ins, the program says so and ends with 0
    // once the message is confirmed with the keyboard.
    void withoutPluginsWarnsAndExitsWithZero()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs an X display and xdotool to press the message box's key");
        const QString binDir = m_home->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(binDir));
        const QString copy = binDir + QStringLiteral("/velotune");
        QVERIFY(QFile::copy(m_binary, copy));

        auto program = m_home->start(QStringLiteral("work"), copy);
        QVERIFY(program->waitForStarted(5000));

        QString boxId;
        QElapsedTimer timer;
        timer.start();
        while (boxId.isEmpty() && timer.elapsed() < kStartMsec && program->state() == QProcess::Running) {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--name"), QStringLiteral("^Warning$")});
            search.waitForFinished(5000);
            boxId = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
            if (boxId.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!boxId.isEmpty(), "the warning box did not appear");
        QCOMPARE(program->state(), QProcess::Running);

        QProcess key;
        key.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), boxId,
                                              QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(key.waitForFinished(5000));
        QVERIFY(ProgramHome::finishedWithZero(*program, 10000));
        QVERIFY(readLog(QStringLiteral("work")).contains(QStringLiteral("<-- \"WindowMain::postInitialization\"")));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
