// The real program, ended from outside: SIGTERM (what a logout or a shutdown
// sends) saves the state like Exit does and ends the program cleanly.

#include "tests/support/ProgramHome.h"

#include <QSettings>
#include <QtTest>

class TestStateProcess : public QObject
{
    Q_OBJECT
private:
    // The file the test seeds before starting the program and reads after it ends, opened in INI
    // format like the program's own store.
    QString storePath() const
    {
        return m_home->filePath(QStringLiteral("config/Brisklane Company/Velotune.conf"));
    }

    QString m_binary;
    // Made fresh in init and dropped in cleanup, so each test starts from an empty home and store.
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
        // The offscreen platform lets the window program run without a display.
        m_home->environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void cleanup() { m_home.reset(); }

    void sigtermSavesTheStateAndQuits()
    {
        {
            // Values that loading changes, so only a save afterwards can
            // have written the changed ones.
            QSettings store(storePath(), QSettings::IniFormat);
            // A zero volume loads as 1.0, so reading 1.0 at the end shows a save happened after
            // the load.
            store.setValue("Volume", 0);
            // Two entries with only index 1 filled: the empty one is dropped on load, so a later
            // save writes one entry, which is read back at index 0.
            store.beginWriteArray("Queries", 2);
            store.setArrayIndex(1);
            store.setValue("Query", "kept words");
            store.setValue("ID", false);
            store.endArray();
            store.beginWriteArray("Tasks", 1);
            store.setArrayIndex(0);
            store.setValue("Title", "held");
            store.setValue("State", 4);
            // The task carries no Size key; only a save writes one, which is checked after the
            // program ends.
            store.setValue("Destination", m_home->filePath("work/Downloads/held.mp3"));
            store.setValue("Url", QUrl("http://127.0.0.1:9/held"));
            store.setValue("Quality", "audio");
            store.setValue("Format", "mp3");
            store.endArray();
            // Written out and closed by the end of the scope, so the program finds the seeded file
            // when it starts.
            store.sync();
            QCOMPARE(store.status(), QSettings::NoError);
        }

        auto program = m_home->start(QStringLiteral("work"));
        QVERIFY(program->waitForStarted(5000));
        // The state is loaded when saving at session end is set up.
        QTRY_VERIFY_WITH_TIMEOUT(m_home->log(QStringLiteral("work")).contains(QStringLiteral("<-- \"WindowMain::initStateSaving\"")),
                                 30000);

        // QProcess::terminate sends SIGTERM on Unix; a normal exit with code 0 shows the program
        // handled the signal rather than being killed by it.
        program->terminate();
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);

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
