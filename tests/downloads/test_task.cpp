/*
 * Exercises Task, the download row that lives in a QTreeWidget, against a local StreamServer whose
 * routes serve a fixed buffer, redirect, drop the connection, answer empty or stall. initTestCase
 * builds the media and the routes once for the whole run. init gives each test function and data
 * row a fresh temporary folder and tree and zeroes Task's running counter, and cleanup destroys
 * the tree and then requires that counter to be zero. Each test starts tasks through newTask and
 * polls their state with QTRY macros. It then checks the state, tree columns 2 and 3, the end
 * reason, the server's GET counts and which files remain in the folder.
 */
#include "MediaProbe.h"
#include "TestMedia.h"
#include "StreamServer.h"

#include "downloads/Task.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plainDownloadCompletes();
    void redirectIsFollowedOnce();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void conversion_data();
    void conversion();
    void stoppingDeletesPartialFile();
    void deletingUnfinishedTaskDeletesItsFile();
    void restoredStates_data();
    void restoredStates();

private:
    Task *newTask(const QString &path, const QString &name, const QString &quality = QString(),
                  const QString &format = QString());
    QStringList leftovers() const;

    // One server for the whole run, with routes added before listen; getCount keeps counting
    // across tests, so tests compare differences rather than absolute counts.
    StreamServer m_server;
    // Bytes of a three-second AAC tone made by ffmpeg, served at /audio as input for conversion.
    QByteArray m_audio;
    // 700 KiB of random bytes served by /plain, /drop and /stall; a completed plain download must
    // match them byte for byte.
    QByteArray m_plain;
    QTemporaryDir m_media;
    // Replaced in init before every test function and every data row, so leftovers() sees only the
    // current test's files.
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<QTreeWidget> m_tree;
};

void TestTask::initTestCase()
{
    // Proxies are switched off so the tasks' requests reach the local server directly.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_media.isValid());
    QString error;
    const QString audio = m_media.filePath(QStringLiteral("tone.m4a"));
    // The lavfi sine source gives a 440 Hz tone for 3 seconds encoded as AAC; if ffmpeg fails, the
    // whole test case stops with ffmpeg's error text.
    QVERIFY2(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", audio}, &error),
             qPrintable(error));
    m_audio = readAll(audio);
    m_plain = randomBytes(700 * 1024);
    QVERIFY(!m_audio.isEmpty());

    m_server.addRoute("/plain", StreamServer::Serve, m_plain);
    m_server.addRoute("/audio", StreamServer::Serve, m_audio);
    m_server.addRoute("/moved", StreamServer::Redirect, {}, "/plain");
    // /moved-twice points at /moved, so it takes two hops; redirectIsFollowedOnce expects it to
    // fail.
    m_server.addRoute("/moved-twice", StreamServer::Redirect, {}, "/moved");
    m_server.addRoute("/drop", StreamServer::Drop, m_plain);
    m_server.addRoute("/empty", StreamServer::EmptyBody);
    m_server.addRoute("/stall", StreamServer::Stall, m_plain);
    QVERIFY(m_server.listen());
}

void TestTask::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_tree.reset(new QTreeWidget);
    // Tests read column 2, which holds the requested format, and column 3, which holds the status
    // text.
    m_tree->setColumnCount(4);
    // Zeroed per test so a count left by an earlier failing test cannot break the check in
    // cleanup.
    Task::resetRunningCount();
}

void TestTask::cleanup()
{
    m_tree.reset();
    QCOMPARE(Task::runningCount(), 0);
}

Task *TestTask::newTask(const QString &path, const QString &name, const QString &quality, const QString &format)
{
    // Every task starts as StateWaiting with its destination under this test's folder, so nothing
    // is fetched until run() is called.
    return new Task(QStringLiteral("Artist"), QStringLiteral("Title"), m_dir->filePath(name), m_server.url(path),
                    Task::StateWaiting, m_tree.data(), quality, format);
}

QStringList TestTask::leftovers() const
{
    // Hidden files are listed too, so a hidden partial or intermediate file also counts as a
    // leftover.
    return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
}

void TestTask::plainDownloadCompletes()
{
    Task *task = newTask("/plain", "plain.bin");
    QSignalSpy finished(task, SIGNAL(finished()));
    task->run();
    // run() switches the state at once; the transfer finishes later in the event loop, hence the
    // QTRY poll that follows.
    QCOMPARE(task->state(), int(Task::StateRunning));
    QCOMPARE(Task::runningCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(task->state(), int(Task::StateComplete), 10000);
    QCOMPARE(finished.count(), 1);
    QVERIFY(readAll(task->destination()) == m_plain);
    QCOMPARE(task->size(), Utils::formatSize(m_plain.size()));
    QCOMPARE(task->progress(), 100);
    // Without a requested format column 2 stays empty, and a success leaves the end reason empty.
    QCOMPARE(task->text(2), QString());
    QCOMPARE(task->text(3), QStringLiteral("Completed"));
    QCOMPARE(task->endReason(), QString());
    QCOMPARE(Task::runningCount(), 0);
    QCOMPARE(leftovers(), QStringList{QStringLiteral("plain.bin")});
}

void TestTask::redirectIsFollowedOnce()
{
    Task *moved = newTask("/moved", "moved.bin");
    moved->run();
    QTRY_COMPARE_WITH_TIMEOUT(moved->state(), int(Task::StateComplete), 10000);
    // After the redirect, url() reports the target rather than the address the task was made with.
    QCOMPARE(moved->url(), m_server.url("/plain"));
    QVERIFY(readAll(moved->destination()) == m_plain);

    // The second hop is the GET's answer: a 302 there is not a download.
    Task *twice = newTask("/moved-twice", "twice.bin");
    twice->run();
    QTRY_COMPARE_WITH_TIMEOUT(twice->state(), int(Task::StateFailed), 10000);
    // A failed task must not leave even an empty destination file.
    QVERIFY(!QFile::exists(twice->destination()));
}

void TestTask::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<int>("gets");
    // Tried five times: the server serves no ranges to continue from.
    QTest::newRow("dropped connection") << "/drop" << "" << 5;
    QTest::newRow("dropped connection while converting") << "/drop" << "audio" << 5;
    QTest::newRow("not found") << "/missing" << "" << 0;
    // Four GETs: the first request plus the three retries the row's name gives.
    QTest::newRow("empty answer retried three times") << "/empty" << "" << 4;
    QTest::newRow("empty answer while converting") << "/empty" << "audio" << 4;
}

void TestTask::failuresLeaveNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, quality);
    QFETCH(int, gets);
    const int getsBefore = m_server.getCount(path);
    // With an empty quality the format is empty too, so the same out.mp3 name is then a plain
    // download with no conversion.
    Task *task = newTask(path, "out.mp3", quality, quality.isEmpty() ? QString() : QStringLiteral("mp3"));
    task->run();
    // The longer timeout leaves room for the retries counted below.
    QTRY_COMPARE_WITH_TIMEOUT(task->state(), int(Task::StateFailed), 30000);
    QCOMPARE(task->text(3), QStringLiteral("Failed"));
    QVERIFY(!task->endReason().isEmpty());
    QCOMPARE(m_server.getCount(path) - getsBefore, gets);
    // Neither the destination nor any intermediate file may survive a failure, including when a
    // conversion was pending.
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(Task::runningCount(), 0);
}

void TestTask::conversion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("streams");
    // The other conversions are the job's tests; this one shows the row.
    QTest::newRow("audio track to mp3") << "/audio" << "audio" << "mp3" << QStringList{"audio:mp3"};
}

void TestTask::conversion()
{
    QFETCH(QString, path);
    QFETCH(QString, quality);
    QFETCH(QString, format);
    QFETCH(QStringList, streams);
    // A blank and a double quote in the name reach the converter unharmed.
    Task *task = newTask(path, QStringLiteral("My \"best\" song.") + format, quality, format);
    // The requested format shows in column 2 before the task runs.
    QCOMPARE(task->text(2), format);
    QList<int> progress;
    task->run();
    // Waits for any state other than running, so a failure shows up as a mismatch below rather
    // than a timeout; conversion can be slow, hence 90 s.
    QTRY_VERIFY_WITH_TIMEOUT(task->state() != int(Task::StateRunning), 90000);
    QCOMPARE(task->state(), int(Task::StateComplete));
    // The row's list must match exactly, e.g. a single entry "audio:mp3" for one audio stream
    // coded as mp3.
    QCOMPARE(probeStreams(task->destination()), streams);
    // The size column reports the converted file, not the downloaded bytes.
    QCOMPARE(task->size(), Utils::formatSize(QFileInfo(task->destination()).size()));
    QCOMPARE(task->progress(), 100);
    QCOMPARE(leftovers(), QStringList{QFileInfo(task->destination()).fileName()});
}

void TestTask::stoppingDeletesPartialFile()
{
    Task *task = newTask("/stall", "stall.bin");
    task->run();
    // Waits until bytes have been written, so the stop catches a download in progress.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(task->destination()).size() > 0, 10000);
    QCOMPARE(Task::runningCount(), 1);
    QSignalSpy finished(task, SIGNAL(finished()));
    // terminate() acts synchronously: the state, status text, single finished signal, counter and
    // removed file are checked without waiting.
    task->terminate();
    QCOMPARE(task->state(), int(Task::StateStopped));
    QCOMPARE(task->text(3), QStringLiteral("Stopped"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(Task::runningCount(), 0);
    QCOMPARE(leftovers(), QStringList());

    // Stopping a task that never started only changes its state.
    Task *waiting = newTask("/plain", "waiting.bin");
    waiting->terminate();
    QCOMPARE(waiting->state(), int(Task::StateStopped));
    QCOMPARE(Task::runningCount(), 0);
}

void TestTask::deletingUnfinishedTaskDeletesItsFile()
{
    Task *plain = newTask("/stall", "stall.bin");
    Task *converting = newTask("/stall", "stall.mp3", "audio", "mp3");
    plain->run();
    converting->run();
    // Both destination files must exist first, so their disappearance afterwards comes from the
    // delete.
    QTRY_VERIFY_WITH_TIMEOUT(leftovers().size() == 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(plain->destination()).size() > 0, 10000);
    // Deleting a running task, converting or not, must remove its file and lower the running
    // count.
    delete plain;
    delete converting;
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(Task::runningCount(), 0);

    Task *done = newTask("/plain", "done.bin");
    done->run();
    QTRY_COMPARE_WITH_TIMEOUT(done->state(), int(Task::StateComplete), 10000);
    // Deleting a completed task keeps its file.
    delete done;
    QCOMPARE(leftovers(), QStringList{QStringLiteral("done.bin")});
}

void TestTask::restoredStates_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("text");
    QTest::newRow("complete, file there") << int(Task::StateComplete) << "" << true << int(Task::StateComplete)
                                          << "Completed";
    QTest::newRow("complete converted, file there")
        << int(Task::StateComplete) << "audio" << true << int(Task::StateComplete) << "Completed";
    // A stored completion whose file is missing turns into a failure when run.
    QTest::newRow("complete, file gone") << int(Task::StateComplete) << "audio" << false << int(Task::StateFailed)
                                         << "Failed";
    QTest::newRow("stopped") << int(Task::StateStopped) << "audio" << false << int(Task::StateStopped) << "Stopped";
    QTest::newRow("failed") << int(Task::StateFailed) << "" << false << int(Task::StateFailed) << "Failed";
}

void TestTask::restoredStates()
{
    QFETCH(int, saved);
    QFETCH(QString, quality);
    QFETCH(bool, fileExists);
    QFETCH(int, after);
    QFETCH(QString, text);
    const QString destination = m_dir->filePath("kept.mp3");
    // The file is written only when the row says it exists; its content is any non-empty text.
    if (fileExists) {
        QFile file(destination);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("music");
    }
    const int getsBefore = m_server.getCount("/plain");
    // Built with the row's stored state instead of StateWaiting.
    auto *task = new Task(QString(), QStringLiteral("Kept"), destination, m_server.url("/plain"), saved,
                          m_tree.data(), quality, quality.isEmpty() ? QString() : QStringLiteral("mp3"));
    // Before run() the status column is empty, even for a stored state.
    QCOMPARE(task->text(3), QString());
    QSignalSpy finished(task, SIGNAL(finished()));
    // For a stored state run() settles at once: state, text and the single finished signal are
    // checked without waiting, and /plain gets no GET.
    task->run();
    QCOMPARE(task->state(), after);
    QCOMPARE(task->text(3), text);
    // Only a file found gone has a reason to tell; a stored failure's is lost.
    QCOMPARE(task->endReason().contains(destination), saved == int(Task::StateComplete) && !fileExists);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_server.getCount("/plain"), getsBefore);
    // Deleting the task leaves the file as it was: an existing one stays, and a missing one is not
    // created.
    delete task;
    QCOMPARE(QFile::exists(destination), fileExists);
}

QTEST_MAIN(TestTask)
#include "test_task.moc"
