// The program as its user meets it: started, started again, killed and
// started once more, and started from a folder without plug-ins. Each case
// runs the real binary with its home, temporary files and working folders
// in a temporary directory.

#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const int kStartMsec = 30000;
const QString kActivated = QStringLiteral("--> \"WindowMain::onNeedActivateWindow\"");

QString readLog(const QString &folder)
{
    QFile file(folder + QStringLiteral("/main.dat"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool windowBuilt(const QString &folder)
{
    return readLog(folder).contains(QStringLiteral("<-- \"WindowMain::WindowMain\""));
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private:
    // One run of the program in its own working folder under the case's home.
    std::unique_ptr<QProcess> start(const QString &name, const QString &program = QString())
    {
        const QString folder = m_home->filePath(name);
        QDir().mkpath(folder);
        auto process = std::make_unique<QProcess>();
        process->setProgram(program.isEmpty() ? m_binary : program);
        process->setWorkingDirectory(folder);
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        return process;
    }

    QString folder(const QString &name) const { return m_home->filePath(name); }

    static bool finishedWithZero(QProcess &process, int msec)
    {
        return process.waitForFinished(msec) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QString m_binary;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;
    QList<QProcess *> m_running;

private slots:
    void initTestCase()
    {
        m_binary = qEnvironmentVariable("VELOTUNE_BIN_DIR") + QStringLiteral("/velotune");
        QVERIFY2(QFile::exists(m_binary), qPrintable(m_binary));
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        const QString home = m_home->path();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        // The single-instance guard lives in the temporary folder.
        m_env.insert(QStringLiteral("TMPDIR"), home);
        // Vendor and suggestion requests meet a closed port at once.
        m_env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
        m_env.remove(QStringLiteral("no_proxy"));
        if (m_env.value(QStringLiteral("DISPLAY")).isEmpty())
            m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // This process computes the same guard key as its children, so it
        // can clear what a killed copy leaves behind.
        qputenv("TMPDIR", QFile::encodeName(home));
    }

    void cleanup()
    {
        // Killed copies leave their shared memory in the kernel; attaching
        // and detaching removes it.
        QSharedMemory leftover(SingleInstance::key());
        if (leftover.attach())
            leftover.detach();
        m_home.reset();
    }

    void secondStartActivatesTheFirst()
    {
        const QString firstDir = folder(QStringLiteral("first"));
        auto first = start(QStringLiteral("first"));
        QVERIFY(first->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(firstDir), kStartMsec);

        const QString log = readLog(firstDir);
        QVERIFY(log.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("<< Start Logging >>")));
        QVERIFY(log.contains(QStringLiteral("--> \"WindowMain::WindowMain\"")));
        QVERIFY(log.contains(QStringLiteral("--> \"WindowMain::loadPlugins\"")));

        QElapsedTimer timer;
        timer.start();
        auto second = start(QStringLiteral("second"));
        QVERIFY(finishedWithZero(*second, 10000));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!QFile::exists(folder(QStringLiteral("second")) + QStringLiteral("/main.dat")));

        QTRY_VERIFY_WITH_TIMEOUT(readLog(firstDir).contains(kActivated), 5000);
        QCOMPARE(first->state(), QProcess::Running);
        first->kill();
        QVERIFY(first->waitForFinished(5000));
    }

    void killedCopyDoesNotBlockTheNextStart()
    {
        const QString killedDir = folder(QStringLiteral("killed"));
        const QString nextDir = folder(QStringLiteral("next"));
        auto killed = start(QStringLiteral("killed"));
        QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(killedDir), kStartMsec);
        killed->kill(); // SIGKILL: no clean-up at all
        QVERIFY(killed->waitForFinished(5000));
        QVERIFY(QFile::exists(m_home->filePath(SingleInstance::serverName())));

        auto next = start(QStringLiteral("next"));
        QTRY_VERIFY_WITH_TIMEOUT(windowBuilt(nextDir), kStartMsec);
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(readLog(nextDir).contains(QStringLiteral("Removing stale local server")));

        // And it is a proper first copy: a further start knocks on it.
        auto knocker = start(QStringLiteral("knocker"));
        QVERIFY(finishedWithZero(*knocker, 10000));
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

        auto program = start(QStringLiteral("work"), copy);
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
        QVERIFY(finishedWithZero(*program, 10000));
        QVERIFY(readLog(folder(QStringLiteral("work"))).contains(QStringLiteral("<-- \"WindowMain::postInitialization\"")));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
