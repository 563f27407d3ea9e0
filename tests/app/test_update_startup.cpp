// The update step as the user meets it: the real program, started behind
// the sandbox, with an updater offered in each way the sandbox can serve
// it. Only the signed one runs (it notes its arguments beside itself); with
// every other the main window appears as usual.

#include "tests/support/ProgramHome.h"
#include "tests/support/SandboxFixture.h"

#include <QtTest>

namespace {
// Allows for a slow start of the real binary; the signed row also uses it as the wait for the
// program to exit.
const int kStartMsec = 30000;
} // namespace

class TestUpdateStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(ProgramHome::binary()), qPrintable(ProgramHome::binary()));
        // The sandbox is started once for all rows; offeredUpdater resets it per row.
        QVERIFY(m_sandbox.start());
    }

    void offeredUpdater_data()
    {
        QTest::addColumn<QString>("updater");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("logged");
        // The logged column is text the program's log must contain, checked after either branch.
        QTest::newRow("signed") << "signed" << true << "Updater started: ";
        QTest::newRow("unsigned") << "unsigned" << false << "unsigned updater";
        QTest::newRow("wrong signature") << "badsig" << false << "updater refused";
        QTest::newRow("cut short") << "truncated" << false << "Check update error: ";
    }

    void offeredUpdater()
    {
        QFETCH(QString, updater);
        QFETCH(bool, runs);
        QFETCH(QString, logged);
        // Reset first so a row does not inherit the previous row's updater setting.
        m_sandbox.reset();
        QVERIFY(m_sandbox.setSetting(QStringLiteral("update"), QStringLiteral("updater")));
        QVERIFY(m_sandbox.setSetting(QStringLiteral("updater"), updater));

        ProgramHome home;
        QVERIFY(home.isValid());
        QProcessEnvironment &env = home.environment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program reaches the update server only through the sandbox's proxy.
        env.insert(QStringLiteral("http_proxy"), m_sandbox.proxyUrl());
        // Where the program saves the updater in this home; the updater writes the ".ran" marker
        // beside itself.
        const QString file = home.filePath(QStringLiteral("Velotune_updater"));
        const QString marker = file + QStringLiteral(".ran");

        auto program = home.start(QStringLiteral("work"));
        QVERIFY(program->waitForStarted(5000));
        const auto log = [&] { return home.log(QStringLiteral("work")); };
        if (runs) {
            // A running updater makes the program exit with 0 without building its main window.
            QVERIFY(ProgramHome::finishedWithZero(*program, kStartMsec));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 5000);
            QFile ran(marker);
            QVERIFY(ran.open(QIODevice::ReadOnly));
            // The arguments the program passed to the updater, one per line.
            QCOMPARE(ran.readAll(), QByteArray("/silent\n/nocancel\n"));
            QVERIFY(!log().contains(QStringLiteral("--> \"WindowMain::WindowMain\"")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("<-- \"WindowMain::WindowMain\"")), kStartMsec);
            QCOMPARE(program->state(), QProcess::Running);
            QVERIFY(log().contains(QStringLiteral("Update not installed; starting normally")));
            // A refused updater leaves neither the file nor the marker behind.
            QVERIFY(!QFile::exists(file));
            QVERIFY(!QFile::exists(marker));
            program->kill();
            QVERIFY(program->waitForFinished(5000));
        }
        QVERIFY2(log().contains(logged), qPrintable(log()));
    }

private:
    SandboxFixture m_sandbox{false};
};

QTEST_GUILESS_MAIN(TestUpdateStartup)
#include "test_update_startup.moc"
