#include "MediaProbe.h"
#include "tests/support/SandboxFixture.h"

#include "downloads/Task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Downloads of the sandbox's catalogue streams, including its faulty ones.
class TestTaskSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void streams_data();
    void streams();
    void conversions_data();
    void conversions();

private:
    Task *start(const QString &videoId, const QString &name, const QString &quality = QString(),
                const QString &format = QString());
    QStringList leftovers() const { return QDir(m_dir->path()).entryList(QDir::Files); }

    SandboxFixture m_sandbox;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<QTreeWidget> m_tree;
};

void TestTaskSandbox::initTestCase()
{
    QVERIFY(m_sandbox.start());
    QVERIFY(m_sandbox.prepareMedia({"amberLan001", "vidGlow0001", "redir302001", "redirChain1", "redirLoop01",
                                    "forbid403x1", "zeroLen0001", "zeroOnce001", "noLength001", "dropConn001"}));
}

void TestTaskSandbox::init()
{
    m_sandbox.reset();
    // Short catalogue media would end before the default cut.
    QVERIFY(m_sandbox.setSetting("drop_after", "4096"));
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_tree.reset(new QTreeWidget);
    m_tree->setColumnCount(4);
    Task::resetRunningCount();
}

void TestTaskSandbox::cleanup()
{
    m_tree.reset();
    QCOMPARE(Task::runningCount(), 0);
}

Task *TestTaskSandbox::start(const QString &videoId, const QString &name, const QString &quality,
                             const QString &format)
{
    auto *task = new Task(QString(), videoId, m_dir->filePath(name), m_sandbox.streamUrl(videoId),
                          Task::StateWaiting, m_tree.data(), quality, format);
    task->run();
    return task;
}

void TestTaskSandbox::streams_data()
{
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<bool>("complete");
    QTest::newRow("served") << "amberLan001" << true;
    QTest::newRow("one redirect") << "redir302001" << true;
    QTest::newRow("first answer empty, then served") << "zeroOnce001" << true;
    QTest::newRow("no length") << "noLength001" << true;
    QTest::newRow("redirect chain") << "redirChain1" << false;
    QTest::newRow("redirect loop") << "redirLoop01" << false;
    QTest::newRow("forbidden") << "forbid403x1" << false;
    QTest::newRow("always empty") << "zeroLen0001" << false;
    QTest::newRow("connection dropped") << "dropConn001" << false;
}

void TestTaskSandbox::streams()
{
    QFETCH(QString, videoId);
    QFETCH(bool, complete);
    Task *task = start(videoId, "stream.webm");
    QTRY_VERIFY_WITH_TIMEOUT(task->state() != int(Task::StateRunning), 30000);
    if (!complete) {
        QCOMPARE(task->state(), int(Task::StateFailed));
        QCOMPARE(leftovers(), QStringList());
        return;
    }
    QCOMPARE(task->state(), int(Task::StateComplete));
    // The bytes are the track's media.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(
        QUrl(m_sandbox.baseUrl().toString() + QStringLiteral("/media/") + videoId + QStringLiteral("?itag=43"))));
    QSignalSpy done(reply, SIGNAL(finished()));
    QVERIFY(done.wait(10000));
    QFile file(task->destination());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = reply->readAll();
    QVERIFY(!expected.isEmpty());
    QVERIFY(file.readAll() == expected);
    delete reply;
}

void TestTaskSandbox::conversions_data()
{
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("streams");
    QTest::newRow("track to mp3") << "amberLan001" << "audio" << "mp3" << QStringList{"audio:mp3"};
    QTest::newRow("video entry to mp4")
        << "vidGlow0001" << "hd720" << "mp4" << QStringList{"video:h264:1280x720", "audio:aac"};
    // The sandbox's video runs at 5 fps, a rate MPEG-1 video does not allow.
    QTest::newRow("low frame rate video to mpeg")
        << "vidGlow0001" << "vga" << "mpeg" << QStringList{"video:mpeg1video:640x480", "audio:mp2"};
}

void TestTaskSandbox::conversions()
{
    QFETCH(QString, videoId);
    QFETCH(QString, quality);
    QFETCH(QString, format);
    QFETCH(QStringList, streams);
    Task *task = start(videoId, QStringLiteral("out.") + format, quality, format);
    QTRY_VERIFY_WITH_TIMEOUT(task->state() != int(Task::StateRunning), 120000);
    QCOMPARE(task->state(), int(Task::StateComplete));
    QCOMPARE(probeStreams(task->destination()), streams);
    QCOMPARE(leftovers(), QStringList{QStringLiteral("out.") + format});
}

QTEST_MAIN(TestTaskSandbox)
#include "test_task_sandbox.moc"
