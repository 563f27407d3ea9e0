// The real program, ended from outside: SIGTERM (what a logout or a shutdown
// sends) saves the state like Exit does and ends the program cleanly.

#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestStateProcess : public QObject
{
    Q_OBJECT
private:
    QString storePath() const
    {
        return m_home->filePath(QStringLiteral("config/Brisklane Company/Velotune.conf"));
    }

    QString log() const
    {
        QFile file(m_home->filePath(QStringLiteral("work/main.dat")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString m_binary;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;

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
        QVERIFY(QDir(home).mkpath(QStringLiteral("work")));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        m_env.insert(QStringLiteral("TMPDIR"), home);
        m_env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
        m_env.remove(QStringLiteral("no_proxy"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Same guard key as the child, to clear what a killed copy leaves.
        qputenv("TMPDIR", QFile::encodeName(home));
    }

    void cleanup()
    {
        QSharedMemory leftover(SingleInstance::key());
        if (leftover.attach())
            leftover.detach();
        m_home.reset();
    }

    void sigtermSavesTheStateAndQuits()
    {
        {
            // Values that loading changes, so only a save afterwards can
            // have written the changed ones.
            QSettings store(storePath(), QSettings::IniFormat);
            store.setValue("Volume", 0);
            store.beginWriteArray("Queries", 2);
            store.setArrayIndex(1);
            store.setValue("Query", "kept words");
            store.setValue("ID", false);
            store.endArray();
            store.beginWriteArray("Tasks", 1);
            store.setArrayIndex(0);
            store.setValue("Title", "held");
            store.setValue("State", 4);
            store.setValue("Destination", m_home->filePath("work/Downloads/held.mp3"));
            store.setValue("Url", QUrl("http://127.0.0.1:9/held"));
            store.setValue("Quality", "audio");
            store.setValue("Format", "mp3");
            store.endArray();
            store.sync();
            QCOMPARE(store.status(), QSettings::NoError);
        }

        QProcess program;
        program.setProgram(m_binary);
        program.setWorkingDirectory(m_home->filePath(QStringLiteral("work")));
        program.setProcessEnvironment(m_env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        QVERIFY(program.waitForStarted(5000));
        // The state is loaded when saving at session end is set up.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("<-- \"WindowMain::initStateSaving\"")), 30000);

        program.terminate();
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QSettings store(storePath(), QSettings::IniFormat);
        QCOMPARE(store.value("Volume").toDouble(), 1.0);
        QCOMPARE(store.beginReadArray("Queries"), 1);
        store.setArrayIndex(0);
        QCOMPARE(store.value("Query").toString(), QStringLiteral("kept words"));
        store.endArray();
        QCOMPARE(store.beginReadArray("Tasks"), 1);
        store.setArrayIndex(0);
        QCOMPARE(store.value("Title").toString(), QStringLiteral("held"));
        QCOMPARE(store.value("State").toInt(), 4);
        QVERIFY(store.contains("Size"));
        store.endArray();
    }
};

QTEST_GUILESS_MAIN(TestStateProcess)
#include "test_state_process.moc"
