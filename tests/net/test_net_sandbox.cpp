// The pings and the update step against the sandbox service, the stand-in
// for the vendor's server that the demo and the program's own tests use.
#include "app/UpdateFlow.h"
#include "app/updaterDlg.h"
#include "net/Pinger.h"
#include "tests/support/SandboxFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

// Runs the ping and update code against the sandbox service held by SandboxFixture and checks,
// from its request log, what went over the wire.
class TestNetSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before anything is created: on Unix Qt's temporary path follows TMPDIR, so files put
        // there land in m_dir and are removed with it.
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Velotune"));
        QVERIFY(m_sandbox.start());
    }

    void init()
    {
        // Each test starts from a reset sandbox with neither the updater file nor its ".ran"
        // marker on disk, so the existence checks reflect this test alone.
        m_sandbox.reset();
        QFile::remove(updaterDlg::updaterFileName());
        QFile::remove(updaterDlg::updaterFileName() + QStringLiteral(".ran"));
    }

    void pingsReachTheServerInOrder()
    {
        Pinger *pinger = Pinger::instance();
        int answered = 0;
        // Counts only answers equal to "OK", so three counts mean all three pings were answered.
        connect(pinger, &Pinger::onResponse, this, [&](const QString &, const QString &response) {
            if (response == QLatin1String("OK"))
                ++answered;
        });
        pinger->addTask(Pinger::activeSearchUrl(QStringLiteral("daft punk")));
        pinger->addTask(Pinger::playUrl());
        pinger->addTask(Pinger::downloadUrl());
        pinger->start();
        QTRY_COMPARE_WITH_TIMEOUT(answered, 3, 10000);
        // The Pinger is stopped and its shared instance destroyed before the request log is read.
        pinger->stop();
        Pinger::destroy();

        // The sandbox log must list the three requests in the order the tasks were added.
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
        // The raw query carries %20; fully decoded, the search term comes back with its space.
        QCOMPARE(log[0].queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("daft punk"));
    }

    void updateAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("updater");
        QTest::addColumn<bool>("updaterStarted");
        QTest::addColumn<int>("requests");
        // requests counts what the sandbox saw: 1 is the update query alone. 3 adds a HEAD of the
        // updater and a GET of its .sig file, and 4 also downloads the updater itself.
        QTest::newRow("noupdate") << "noupdate" << "signed" << false << 1;
        QTest::newRow("noupdate and newline") << "noupdate\n" << "signed" << false << 1;
        QTest::newRow("empty") << "empty" << "signed" << false << 1;
        // An updater address on another host is not fetched at all.
        QTest::newRow("other host") << "http://elsewhere.example/update/velotune_updater.exe" << "signed" << false << 1;
        QTest::newRow("vendor's host, signed") << "updater" << "signed" << true << 4;
        // Without a signature the flow stops after the .sig request and never downloads.
        QTest::newRow("unsigned") << "updater" << "unsigned" << false << 3;
        // A bad signature, a short body or more bytes than the HEAD announced each end with no
        // updater kept and nothing started.
        QTest::newRow("wrong signature") << "updater" << "badsig" << false << 4;
        QTest::newRow("cut short") << "updater" << "truncated" << false << 4;
        QTest::newRow("larger than announced") << "updater" << "oversize" << false << 4;
    }

    void updateAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, updater);
        QFETCH(bool, updaterStarted);
        QFETCH(int, requests);
        QVERIFY(m_sandbox.setSetting(QStringLiteral("update"), answer));
        QVERIFY(m_sandbox.setSetting(QStringLiteral("updater"), updater));
        QWidget splash;
        splash.show();
        // run() returns true only when the updater was started.
        QCOMPARE(UpdateFlow::run(&splash), updaterStarted);

        const QList<SandboxRequest> log = m_sandbox.requests();
        QCOMPARE(log.size(), requests);
        // Whatever the answer, the first request is the update query.
        QCOMPARE(log[0].path, QStringLiteral("/update/update.php"));
        QCOMPARE(log[0].query, QStringLiteral("product=3&version=3.0"));
        for (const SandboxRequest &request : log)
            QCOMPARE(request.host, QStringLiteral("brisklane.example"));

        const QFileInfo file(updaterDlg::updaterFileName());
        // The file is kept only when it was started; every refused download is removed.
        QCOMPARE(file.exists(), updaterStarted);
        if (requests > 1) {
            QCOMPARE(log[1].method, QStringLiteral("HEAD"));
            QCOMPARE(log[2].method, QStringLiteral("GET"));
            // The signature comes from the updater's own path plus ".sig", fetched after the HEAD.
            QCOMPARE(log[2].path, log[1].path + QStringLiteral(".sig"));
        }
        if (requests > 3) {
            QCOMPARE(log[3].method, QStringLiteral("GET"));
            QCOMPARE(log[3].path, log[1].path);
        }
        // The stand-in updater notes its arguments beside itself when run.
        const QString marker = updaterDlg::updaterFileName() + QStringLiteral(".ran");
        if (updaterStarted) {
            // The kept updater must be executable by its owner, and the marker must hold the two
            // arguments it was run with, one per line.
            QVERIFY(file.permissions() & QFile::ExeOwner);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 5000);
            QFile ran(marker);
            QVERIFY(ran.open(QIODevice::ReadOnly));
            QCOMPARE(ran.readAll(), QByteArray("/silent\n/nocancel\n"));
        } else {
            // Waits briefly so that an updater started by mistake would have had time to write its
            // marker.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(marker));
        }
    }

    // The dialog's Cancel ends a download that would take long, removes
    // the part received and lets the program start.
    void cancelStartsTheProgram()
    {
        QVERIFY(m_sandbox.setSetting(QStringLiteral("update"), QStringLiteral("updater")));
        QVERIFY(m_sandbox.setSetting(QStringLiteral("updater"), QStringLiteral("trickle")));
        QWidget splash;
        splash.show();
        bool clicked = false;
        QTimer poll;
        // Clicks Cancel once, at the first poll that finds the dialog visible with some bytes
        // received and the partial file on disk.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<updaterDlg *>(widget);
                if (dialog && dialog->isVisible() && dialog->received() > 0 && !clicked) {
                    QVERIFY(QFile::exists(dialog->fileName()));
                    clicked = true;
                    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
                }
            }
        });
        poll.start(50);
        // The program's own limit for this size is a minute.
        QTimer giveUp;
        // Backstop: clicks Cancel after 10 s so a poll that never fires cannot leave the test
        // waiting out the program's minute.
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<updaterDlg *>(widget))
                    dialog->cancelButton()->click();
            }
        });
        giveUp.start(10000);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!UpdateFlow::run(&splash));
        QVERIFY(clicked);
        // Under 8 s shows that the poll's click ended the download, not the 10 s backstop.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        // After Cancel the splash is still shown and the partial updater file is gone.
        QVERIFY(splash.isVisible());
        QVERIFY(!QFile::exists(updaterDlg::updaterFileName()));
    }

private:
    QTemporaryDir m_dir;
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestNetSandbox)
#include "test_net_sandbox.moc"
