// The updater download against each way the vendor's server (or whoever
// answers for it) can serve it: the sandbox's "updater" setting. Every fault
// ends within its limit, and only a whole file with a valid signature is
// kept.
#include "app/UpdateCheck.h"
#include "app/UpdateSignature.h"
#include "app/UpdaterDownload.h"
#include "log/Log.h"
#include "sandbox/UpdaterSigner.h"
#include "tests/support/SandboxFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Only the path is checked on the sandbox side, by the request count at the end of faults.
const QString updaterUrl = QStringLiteral("http://brisklane.example/update/velotune_updater.exe");
// Short limits, so the slow faults end quickly here; the program's own come
// from Limits::forSize().
const UpdaterDownload::Limits testLimits{2000, 3000};
} // namespace

class TestUpdaterDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Logs go to the temporary folder, not to the user's log.
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), m_dir.filePath(QStringLiteral("main.dat")), false,
                                            false, false);
        QVERIFY(m_sandbox.start());
        // The same path serves every row; init removes it so "kept" reflects only the current row.
        m_file = m_dir.filePath(QStringLiteral("Velotune_updater"));
    }

    void init()
    {
        m_sandbox.reset();
        // A file left by a previous row would make the exists check pass falsely.
        QFile::remove(m_file);
    }

    void limitsFollowTheSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("totalMs");
        // The totals fit a 60 s floor and 20 KiB per second: 60*20*1024 bytes takes exactly 60 s,
        // and 10 MiB is 10485760 / 20480 = 512 s, i.e. 512000 ms.
        QTest::newRow("nothing") << qint64(0) << 60000;
        QTest::newRow("small") << qint64(100) << 60000;
        QTest::newRow("a minute at the least rate") << qint64(60 * 20 * 1024) << 60000;
        QTest::newRow("ten MiB") << qint64(10 << 20) << 512000;
        QTest::newRow("largest accepted") << UpdaterDownload::MaxBytes << 13107200;
        // A size beyond MaxBytes gets the same cap as MaxBytes itself.
        QTest::newRow("beyond") << (qint64(1) << 40) << 13107200;
    }

    void limitsFollowTheSize()
    {
        QFETCH(qint64, size);
        QFETCH(int, totalMs);
        const UpdaterDownload::Limits limits = UpdaterDownload::Limits::forSize(size);
        QCOMPARE(limits.totalMs, totalMs);
        // The header limit does not depend on the size.
        QCOMPARE(limits.headersMs, UpdaterDownload::HeadersMs);
    }

    void signatureBesideTheFile_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("signature");
        QTest::newRow("plain") << updaterUrl << updaterUrl + QStringLiteral(".sig");
        // ".sig" goes on the end of the path, before the query.
        QTest::newRow("query kept") << QStringLiteral("http://h.example/u/setup.bin?v=3.1")
                                    << QStringLiteral("http://h.example/u/setup.bin.sig?v=3.1");
        // Percent-encoding is kept as it came, so the comparison uses the fully encoded form.
        QTest::newRow("encoded path") << QStringLiteral("http://h.example/u/new%20setup")
                                      << QStringLiteral("http://h.example/u/new%20setup.sig");
    }

    void signatureBesideTheFile()
    {
        QFETCH(QString, url);
        QFETCH(QString, signature);
        QCOMPARE(UpdaterDownload::signatureUrl(url).toString(QUrl::FullyEncoded), signature);
    }

    // The sandbox signs with the key that builds with tests trust.
    void sandboxKeyIsTrusted()
    {
        // The sandbox's key is the last trusted one, matching the order builtInKeys expects.
        QCOMPARE(UpdateSignature::trustedKeys().last(), QByteArray::fromStdString(sandbox::UpdaterSigner::publicKey()));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("fileAsked");
        // A null reason accepts any text, since contains with an empty string is always true.
        QTest::addColumn<QString>("reason");
        QTest::newRow("signed") << "signed" << true << true << QString();
        // fileAsked false here and for "nolength" shows that a missing signature or size stops the
        // download before the file itself is requested.
        QTest::newRow("unsigned") << "unsigned" << false << false << "no signature";
        QTest::newRow("wrong signature") << "badsig" << false << true << "signature does not match";
        QTest::newRow("cut short") << "truncated" << false << true << QString();
        QTest::newRow("endless, no length") << "endless" << false << true << "more than the announced";
        QTest::newRow("one byte a second") << "trickle" << false << true << "not complete within 3000 ms";
        QTest::newRow("larger than announced") << "oversize" << false << true << "more than the announced";
        QTest::newRow("no size announced") << "nolength" << false << false << "announced no size";
    }

    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, kept);
        QFETCH(bool, fileAsked);
        QFETCH(QString, reason);
        QVERIFY(m_sandbox.setSetting(QStringLiteral("updater"), fault));
        qint64 size = -1;
        // contentSize must succeed for every row, even where the download later rejects the size.
        QVERIFY(UpdateCheck::contentSize(updaterUrl, size));

        UpdaterDownload download;
        QSignalSpy finished(&download, &UpdaterDownload::finished);
        QElapsedTimer timer;
        timer.start();
        download.start(updaterUrl, size, m_file, testLimits, UpdateSignature::trustedKeys());
        // Waits for headers plus total plus 2 s of slack; the next check then demands the end
        // within 2000 + 3000 = 5000 ms itself.
        QVERIFY(finished.wait(testLimits.totalMs + testLimits.headersMs + 2000));
        QVERIFY2(timer.elapsed() < testLimits.totalMs + testLimits.headersMs, qPrintable(QString::number(timer.elapsed())));
        // Exactly one finished signal, whatever the fault.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!download.isRunning());
        QCOMPARE(download.failed(), !kept);
        QVERIFY2(download.reason().contains(reason), qPrintable(download.reason()));
        // The file exists only when kept; every failed row must leave nothing on disk.
        QCOMPARE(QFile::exists(m_file), kept);
        if (kept) {
            QCOMPARE(download.received(), size);
            // A kept updater must be executable by its owner.
            QVERIFY(QFileInfo(m_file).permissions() & QFile::ExeOwner);
        }
        // One GET of the updater for rows that reach the file, none for those stopped earlier.
        QCOMPARE(m_sandbox.requests(QStringLiteral("/update/velotune_updater.exe"), QStringLiteral("GET")).size(),
                 fileAsked ? 1 : 0);
    }

    void cancelEndsAtOnceAndRemovesTheFile()
    {
        QVERIFY(m_sandbox.setSetting(QStringLiteral("updater"), QStringLiteral("trickle")));
        UpdaterDownload download;
        QSignalSpy progress(&download, &UpdaterDownload::progressChanged);
        QSignalSpy finished(&download, &UpdaterDownload::finished);
        // 200 bytes sent at one byte a second keep the download running long enough to cancel it.
        download.start(updaterUrl, 200, m_file, UpdaterDownload::Limits::forSize(200), UpdateSignature::trustedKeys());
        // The first progress report shows the file has been created on disk.
        QVERIFY(progress.wait(5000));
        QVERIFY(QFile::exists(m_file));
        download.cancel();
        // Cancel must finish within a second, far below the trickle's limits.
        QVERIFY(finished.wait(1000));
        QVERIFY(download.failed());
        QVERIFY(download.cancelled());
        QVERIFY(!QFile::exists(m_file));
    }

private:
    QTemporaryDir m_dir;
    SandboxFixture m_sandbox;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestUpdaterDownload)
#include "test_updater_download.moc"
