/*
 * Runs the update check, the updater download and the start-up update flow against a local HTTP
 * server set as the application proxy, which plays the vendor's server. What it answers comes from
 * the Vendor settings. init resets them before each test, and rows change them under their lock.
 * Each test then checks the server's request log, the files in a temporary folder that also serves
 * as TMPDIR, and the GUI log written to main.dat. The updater served is a shell script that writes
 * its arguments to args.txt, so whether and how it was started shows in that file. Its ".sig" is
 * produced by UpdaterSigner for the served content unless a row removes or swaps it.
 */
#include "MiniHttpServer.h"
#include "app/UpdateCheck.h"
#include "app/UpdateFlow.h"
#include "app/updaterDlg.h"
#include "log/Log.h"
#include "sandbox/UpdaterSigner.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {
const QString updaterUrl = QStringLiteral("http://brisklane.example/files/updater");
// The log line the check request must leave. updateAnswers expects it alone, and the full flow
// expects it first.
const QString checkRequest = QStringLiteral("GET http://brisklane.example/update/update.php?product=3&version=3.0");

// What the vendor's server answers; set by each test before the requests.
struct Vendor
{
    // The server's answer function reads the fields under this lock while tests write them.
    QMutex lock;
    int checkStatus = 200;
    QByteArray checkBody = "noupdate";
    QByteArray updater;
    QByteArray headLength; // announced by HEAD instead of the real size
    bool noLength = false; // no Content-Length at all
    // When set, the GET of the updater is answered with response.truncate.
    bool dropDownload = false;
    // The updater's ".sig": signed with the test key unless unsigned (404)
    // or replaced.
    bool unsignedUpdater = false;
    // Empty means the answer signs whatever updater is currently served.
    QByteArray signature;
};
} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Velotune"));
        // The GUI logger writes to main.dat, which logText reads back.
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), m_dir.filePath(QStringLiteral("main.dat")), false,
                                            false, false);
        m_server.reset(new MiniHttpServer([this](const MiniHttpServer::Request &request) { return answer(request); }));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         m_server->port()));
        m_argsFile = m_dir.filePath(QStringLiteral("args.txt"));
        // The script prints each argument on its own line: started with /silent and /nocancel, it
        // writes "/silent\n/nocancel\n".
        m_script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + m_argsFile.toLocal8Bit() + "'\n";
    }

    // Runs before each test function and each data row, so no row sees settings, log lines or
    // files left by another.
    void init()
    {
        QMutexLocker locker(&m_vendor.lock);
        m_vendor.checkStatus = 200;
        m_vendor.checkBody = "noupdate";
        m_vendor.updater = m_script;
        m_vendor.headLength.clear();
        m_vendor.noLength = false;
        m_vendor.dropDownload = false;
        m_vendor.unsignedUpdater = false;
        m_vendor.signature.clear();
        // The lock is needed only for the Vendor fields.
        locker.unlock();
        m_server->clearLog();
        QFile::remove(m_argsFile);
        // Later checks that the updater file is absent then speak only for the current row.
        QFile::remove(updaterDlg::updaterFileName());
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), QString(), false, false, false);
    }

    void updateAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("logged");
        QTest::newRow("noupdate") << 200 << QByteArray("noupdate") << false << QString();
        QTest::newRow("noupdate and newline") << 200 << QByteArray("noupdate\n") << false << QString();
        // Even wrapped in markup, a body containing noupdate means none.
        QTest::newRow("noupdate inside") << 200 << QByteArray("<b>noupdate</b>") << false << QString();
        QTest::newRow("empty") << 200 << QByteArray() << false << QString();
        QTest::newRow("vendor's host") << 200 << updaterUrl.toUtf8() << true << QString();
        // Scheme and host are compared without regard to case.
        QTest::newRow("vendor's host, other case") << 200 << QByteArray("HTTP://Brisklane.Example/u") << true << QString();
        const QString foreign = QStringLiteral("Updater address is not on the vendor's host, ignored: ");
        QTest::newRow("other host") << 200 << QByteArray("http://other.example/updater") << false << foreign;
        // The vendor's name at the start of a longer host is refused.
        QTest::newRow("look-alike host") << 200 << QByteArray("http://brisklane.example.evil.example/u") << false << foreign;
        QTest::newRow("other scheme") << 200 << QByteArray("ftp://brisklane.example/updater") << false << foreign;
        QTest::newRow("other port") << 200 << QByteArray("http://brisklane.example:8080/updater") << false << foreign;
        // Refused even though the string ends in the vendor's host.
        QTest::newRow("user info") << 200 << QByteArray("http://a@other.example@brisklane.example/u") << false << foreign;
        // A 500 status means no update, even with a valid address in the body.
        QTest::newRow("server error") << 500 << updaterUrl.toUtf8() << false << QStringLiteral("Check update error: ");
    }

    void updateAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, available);
        QFETCH(QString, logged);
        setVendor(status, body);
        // The marker shows that isUpdateAvailable writes url only when it returns true.
        QString url = QStringLiteral("untouched");
        QCOMPARE(UpdateCheck::isUpdateAvailable(url), available);
        QCOMPARE(url, available ? QString::fromUtf8(body) : QStringLiteral("untouched"));
        // Exactly one request: the check itself.
        QCOMPARE(m_server->log(), QStringList(checkRequest));
        if (!logged.isEmpty())
            QVERIFY2(logText().contains(logged), qPrintable(logText()));
    }

    void sizeQuery()
    {
        qint64 size = -1;
        // HEAD announces the script's length, so the size must match it.
        QVERIFY(UpdateCheck::contentSize(updaterUrl, size));
        QCOMPARE(size, qint64(m_script.size()));
        QCOMPARE(m_server->log(), QStringList(QStringLiteral("HEAD ") + updaterUrl));

        setNoLength();
        size = -1;
        QVERIFY(UpdateCheck::contentSize(updaterUrl, size));
        // Without a Content-Length the query still succeeds, with size 0.
        QCOMPARE(size, qint64(0));

        // Any path other than the known ones falls to the 404 branch of answer.
        QVERIFY(!UpdateCheck::contentSize(QStringLiteral("http://brisklane.example/missing"), size));
        QVERIFY(logText().contains(QStringLiteral("contentSize error: ")));
    }

    // The whole start-up step: check, size, download, start.
    void offeredUpdaterIsDownloadedAndStarted()
    {
        setVendor(200, updaterUrl.toUtf8());
        writeFile(updaterDlg::updaterFileName(), "LEFTOVER FROM AN EARLIER RUN\n");
        QWidget splash;
        splash.show();
        QVERIFY(UpdateFlow::run(&splash));
        // The order matters: the size comes first, then the signature, and only then the updater
        // itself.
        QCOMPARE(m_server->log(), QStringList({checkRequest, QStringLiteral("HEAD ") + updaterUrl,
                                               QStringLiteral("GET ") + updaterUrl + QStringLiteral(".sig"),
                                               QStringLiteral("GET ") + updaterUrl}));
        const QFileInfo info(updaterDlg::updaterFileName());
        QCOMPARE(info.fileName(), QStringLiteral("Velotune_updater"));
        QCOMPARE(info.absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
        // The downloaded updater must be executable by its owner, or it could not be started.
        QVERIFY(info.permissions() & QFile::ExeOwner);
        QCOMPARE(readFile(info.filePath()), m_script);
        // The script runs on its own, so the test waits up to 5 s for it to write its arguments.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_argsFile) && !readFile(m_argsFile).isEmpty(), 5000);
        QCOMPARE(readFile(m_argsFile), QByteArray("/silent\n/nocancel\n"));
    }

    void flowGoesOnToNormalStart_data()
    {
        QTest::addColumn<QByteArray>("checkBody");
        QTest::addColumn<QByteArray>("updater");
        QTest::addColumn<QByteArray>("headLength");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("signature"); // 0 good, 1 none, 2 another file's
        // The number of requests the server must log before the flow gives up.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("logged");
        const QByteArray vendorUrl = updaterUrl.toUtf8();
        QTest::newRow("no update") << QByteArray("noupdate") << m_script << QByteArray() << false << 0 << 1 << QString();
        QTest::newRow("other host") << QByteArray("http://other.example/updater") << m_script << QByteArray() << false
                                    << 0 << 1 << QStringLiteral("not on the vendor's host");
        // The check and the HEAD that fails, nothing more.
        QTest::newRow("size query fails") << QByteArray("http://brisklane.example/missing") << m_script << QByteArray()
                                          << false << 0 << 2 << QStringLiteral("contentSize error: ");
        // HEAD announces 100000 bytes while the GET delivers the short script, so the received
        // size disagrees with the announced one.
        QTest::newRow("short download") << vendorUrl << m_script << QByteArray("100000") << false << 0 << 4
                                        << QStringLiteral("Check update error: ");
        QTest::newRow("broken download") << vendorUrl << m_script << QByteArray() << true << 0 << 4
                                         << QStringLiteral("Check update error: ");
        // Three requests: the flow stops at the missing ".sig" and never fetches the updater.
        QTest::newRow("unsigned") << vendorUrl << m_script << QByteArray() << false << 1 << 3
                                  << QStringLiteral("unsigned updater, no signature");
        QTest::newRow("signature of another file") << vendorUrl << m_script << QByteArray() << false << 2 << 4
                                                   << QStringLiteral("updater refused: signature does not match");
        QTest::newRow("cannot be started") << vendorUrl << QByteArray("not a program\n") << QByteArray() << false << 0
                                           << 4 << QStringLiteral("Cannot start the updater: ");
    }

    void flowGoesOnToNormalStart()
    {
        QFETCH(QByteArray, checkBody);
        QFETCH(QByteArray, updater);
        QFETCH(QByteArray, headLength);
        QFETCH(bool, drop);
        QFETCH(int, signature);
        QFETCH(int, requests);
        QFETCH(QString, logged);
        setVendor(200, checkBody);
        {
            QMutexLocker locker(&m_vendor.lock);
            m_vendor.updater = updater;
            m_vendor.headLength = headLength;
            m_vendor.dropDownload = drop;
            m_vendor.unsignedUpdater = signature == 1;
            if (signature == 2)
                m_vendor.signature = QByteArray::fromStdString(sandbox::UpdaterSigner::sign("#!/bin/sh\n"));
        }
        QWidget splash;
        splash.show();
        // The flow fails, and the splash must stay shown for the normal start.
        QVERIFY(!UpdateFlow::run(&splash));
        QVERIFY(splash.isVisible());
        QCOMPARE(m_server->log().size(), requests);
        for (const QString &line : m_server->log())
            QVERIFY2(line.contains(QLatin1String("brisklane.example/")), qPrintable(line));
        if (!logged.isEmpty())
            QVERIFY2(logText().contains(logged), qPrintable(logText()));
        // Once the flow got past the size query, a refused or broken updater must not stay on
        // disk.
        if (requests > 2 && !logged.startsWith(QLatin1String("Cannot start")))
            QVERIFY(!QFile::exists(updaterDlg::updaterFileName()));
        // Rows with a single request are exempt.
        QVERIFY2(logText().contains(QStringLiteral("starting normally")) || requests < 2, qPrintable(logText()));
        // Nothing ran: the script would have written its arguments.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_argsFile));
    }

    // Without a size nothing bounds the file or the wait: nothing is asked
    // for and nothing is written.
    void downloadWithoutAnnouncedSizeIsRefused()
    {
        setNoLength();
        updaterDlg dialog;
        QSignalSpy finished(&dialog, &updaterDlg::finished);
        // Passing size 0 together with a server that sends no length means no size is known
        // anywhere.
        dialog.startDownload(updaterUrl, 0);
        QVERIFY(finished.wait(5000));
        QVERIFY(dialog.failed());
        QCOMPARE(dialog.progress(), 0);
        QVERIFY(!QFile::exists(dialog.fileName()));
        QVERIFY(!dialog.isVisible());
        // Refused before any request: not even a HEAD reaches the server.
        QVERIFY(m_server->log().isEmpty());
        QVERIFY2(logText().contains(QStringLiteral("announced no size")), qPrintable(logText()));
    }

    void progressReachesTheEnd()
    {
        updaterDlg dialog;
        QVERIFY(dialog.isVisible());
        QSignalSpy finished(&dialog, &updaterDlg::finished);
        // The size matches the real body, so progress reaches exactly 100.
        dialog.startDownload(updaterUrl, m_script.size());
        QVERIFY(finished.wait(5000));
        QVERIFY(!dialog.failed());
        QCOMPARE(dialog.progress(), 100);
        QCOMPARE(dialog.received(), qint64(m_script.size()));
    }

private:
    MiniHttpServer::Response answer(const MiniHttpServer::Request &request)
    {
        QMutexLocker locker(&m_vendor.lock);
        MiniHttpServer::Response response;
        // Any other host gets 502, so a request that strays off the vendor shows up as a failure.
        if (request.host != "brisklane.example") {
            response.status = 502;
        } else if (request.path.startsWith("/update/update.php")) {
            response.status = m_vendor.checkStatus;
            response.body = m_vendor.checkBody;
        } else if (request.path == "/files/updater.sig" && !m_vendor.unsignedUpdater) {
            // By default the signature is computed from the current updater, so rows that change
            // the content still get a valid signature.
            response.body = m_vendor.signature.isEmpty()
                                ? QByteArray::fromStdString(sandbox::UpdaterSigner::sign(m_vendor.updater.toStdString()))
                                : m_vendor.signature;
        } else if (request.path == "/files/updater") {
            response.body = m_vendor.updater;
            response.contentLength = !m_vendor.noLength;
            // Only the GET is truncated, so HEAD still announces the full size.
            response.truncate = m_vendor.dropDownload && request.method == "GET";
            // Only HEAD carries the overriding length, so it disagrees with what the GET delivers.
            if (request.method == "HEAD" && !m_vendor.headLength.isEmpty())
                response.headers.append({"Content-Length", m_vendor.headLength});
        } else {
            response.status = 404;
        }
        return response;
    }

    void setVendor(int status, const QByteArray &body)
    {
        QMutexLocker locker(&m_vendor.lock);
        m_vendor.checkStatus = status;
        m_vendor.checkBody = body;
    }

    void setNoLength()
    {
        QMutexLocker locker(&m_vendor.lock);
        m_vendor.noLength = true;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // Returns an empty array when the file cannot be opened, so logText is empty before any
        // log exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        // On failure QVERIFY returns from this helper only; the calling test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QString logText() const { return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("main.dat")))); }

    QTemporaryDir m_dir;
    QScopedPointer<MiniHttpServer> m_server;
    Vendor m_vendor;
    QString m_argsFile;
    QByteArray m_script;
};

QTEST_MAIN(TestUpdate)
#include "test_update.moc"
