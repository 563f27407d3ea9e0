// The pings and the update step against the sandbox service, the stand-in
// for the vendor's server that the demo and the program's own tests use.
#include "app/UpdateFlow.h"
#include "app/updaterDlg.h"
#include "net/Pinger.h"
#include "tests/support/SandboxFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class TestNetSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Velotune"));
        QVERIFY(m_sandbox.start());
    }

    void init()
    {
        m_sandbox.reset();
        QFile::remove(updaterDlg::updaterFileName());
    }

    void pingsReachTheServerInOrder()
    {
        Pinger *pinger = Pinger::instance();
        int answered = 0;
        connect(pinger, &Pinger::onResponse, this, [&](const QString &, const QString &response) {
            if (response == QLatin1String("OK"))
                ++answered;
        });
        pinger->addTask(Pinger::activeSearchUrl(QStringLiteral("daft punk")));
        pinger->addTask(Pinger::playUrl());
        pinger->addTask(Pinger::downloadUrl());
        pinger->start();
        QTRY_COMPARE_WITH_TIMEOUT(answered, 3, 10000);
        pinger->stop();
        Pinger::destroy();

        const QList<SandboxRequest> log = m_sandbox.requests();
        QCOMPARE(log.size(), 3);
        const QStringList expected = {
            QStringLiteral("/pings/active.php?project=3&version=3.0&q=daft%20punk"),
            QStringLiteral("/pings/play.php?ping=1project=3&version=3.0"),
            QStringLiteral("/pings/play.php?ping=2project=3&version=3.0"),
        };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(log[i].method, QStringLiteral("GET"));
            QCOMPARE(log[i].host, QStringLiteral("brisklane.example"));
            QCOMPARE(log[i].path + QLatin1Char('?') + log[i].query, expected[i]);
        }
        QCOMPARE(log[0].queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("daft punk"));
    }

    void updateAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("updaterStarted");
        QTest::addColumn<int>("requests");
        QTest::newRow("noupdate") << "noupdate" << false << 1;
        QTest::newRow("noupdate and newline") << "noupdate\n" << false << 1;
        QTest::newRow("empty") << "empty" << false << 1;
        QTest::newRow("other host") << "http://elsewhere.example/update/velotune_updater.exe" << false << 1;
        QTest::newRow("vendor's host") << "updater" << true << 3;
    }

    void updateAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, updaterStarted);
        QFETCH(int, requests);
        QVERIFY(m_sandbox.setSetting(QStringLiteral("update"), answer));
        QWidget splash;
        splash.show();
        QCOMPARE(UpdateFlow::run(&splash), updaterStarted);

        const QList<SandboxRequest> log = m_sandbox.requests();
        QCOMPARE(log.size(), requests);
        QCOMPARE(log[0].path, QStringLiteral("/update/update.php"));
        QCOMPARE(log[0].query, QStringLiteral("product=3&version=3.0"));
        for (const SandboxRequest &request : log)
            QCOMPARE(request.host, QStringLiteral("brisklane.example"));

        const QFileInfo updater(updaterDlg::updaterFileName());
        QCOMPARE(updater.exists(), updaterStarted);
        if (updaterStarted) {
            QCOMPARE(log[1].method, QStringLiteral("HEAD"));
            QCOMPARE(log[2].method, QStringLiteral("GET"));
            QCOMPARE(log[2].path, log[1].path);
            QVERIFY(updater.permissions() & QFile::ExeOwner);
        }
    }

private:
    QTemporaryDir m_dir;
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestNetSandbox)
#include "test_net_sandbox.moc"
