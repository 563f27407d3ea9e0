// Converted files carry the row's title and artist, read back by ffprobe, in
// every format whose container keeps them; the others convert without.
// Titles with quotes, shell syntax and non-Latin text arrive as they are.
#include "MediaProbe.h"
#include "StreamServer.h"
#include "TestMedia.h"

#include "downloads/ConvertCommand.h"
#include "downloads/Task.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Every tag ffprobe finds, in the container and in its streams, by key in
// lower case (Vorbis comments live in the stream, not the container).
QMap<QString, QString> probeTags(const QString &path)
{
    // Asks for the container (-show_format) and for every stream, so tags from either level are
    // found.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                            QStringLiteral("-show_streams"), QStringLiteral("-of"),
                                            QStringLiteral("json"), path});
    QMap<QString, QString> tags;
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return tags;
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // The container comes first, and a stream tag with the same lower-cased key replaces its
    // value, since QMap::insert overwrites.
    QList<QJsonObject> holders{root.value(QStringLiteral("format")).toObject()};
    for (const QJsonValue &stream : root.value(QStringLiteral("streams")).toArray())
        holders << stream.toObject();
    for (const QJsonObject &holder : qAsConst(holders)) {
        const QJsonObject found = holder.value(QStringLiteral("tags")).toObject();
        for (auto it = found.begin(); it != found.end(); ++it)
            tags.insert(it.key().toLower(), it.value().toString());
    }
    return tags;
}

// Quotes, command substitution and backticks that would create a file named pwned if any shell
// ever ran the text.
const QString hostileArtist = QStringLiteral("Ana \"Q\" O'Neil $(touch pwned) `touch pwned`");
// The title repeats the artist before a dash and adds Cyrillic and Japanese text, a semicolon, an
// ampersand and a backslash.
const QString hostileTitle = hostileArtist + QStringLiteral(" - Привет, 東京; rm -rf ~ & a=b \\ end");
} // namespace

class TestConvertTags : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formats_data();
    void formats();

private:
    Task *convert(const QString &title, const QString &format, const QString &quality);

    StreamServer m_server;
    QTemporaryDir m_media;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<QTreeWidget> m_tree;
    QString m_oldDir;
};

void TestConvertTags::initTestCase()
{
    // Requests to the local server must not go through a system proxy.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_media.isValid());
    QString error;
    // A small clip with picture and sound serves audio and video targets alike.
    const QString clip = m_media.filePath(QStringLiteral("clip.mp4"));
    QVERIFY2(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=1", "-f", "lavfi", "-i",
                        "sine=frequency=330:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", clip},
                       &error),
             qPrintable(error));
    // The clip is served over local HTTP, so each conversion runs the whole download path first.
    m_server.addRoute("/clip", StreamServer::Serve, readAll(clip));
    QVERIFY(m_server.listen());
}

void TestConvertTags::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Whatever the shell syntax of a title could run would run here.
    m_oldDir = QDir::currentPath();
    // Moving into the fresh directory lets the pwned check in cleanup see any file a shell would
    // have created relative to it.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_tree.reset(new QTreeWidget);
    m_tree->setColumnCount(4);
    // Each row starts from a zero count of running tasks.
    Task::resetRunningCount();
}

void TestConvertTags::cleanup()
{
    m_tree.reset();
    QDir::setCurrent(m_oldDir);
    // This runs after every row, so each format is checked for commands that ran.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("pwned"))));
}

Task *TestConvertTags::convert(const QString &title, const QString &format, const QString &quality)
{
    // The output is named out.<format>, and the format and quality become the task's conversion
    // targets.
    auto *task = new Task(QString(), title, m_dir->filePath(QStringLiteral("out.") + format),
                          m_server.url(QStringLiteral("/clip")), Task::StateWaiting, m_tree.data(), quality, format);
    task->run();
    return task;
}

void TestConvertTags::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<bool>("tagged");
    // Every format the menus and the address page offer.
    for (const char *format : {"mp3", "flac", "ogg", "wav", "wma", "aiff", "au"})
        QTest::newRow(format) << format << "audio" << true;
    // Rows marked false must still convert, but must carry neither tag.
    for (const char *format : {"aac", "ac3"})
        QTest::newRow(format) << format << "audio" << false;
    for (const char *format : {"avi", "flv", "mp4", "mov", "wmv"})
        QTest::newRow(format) << format << "qqvga" << true;
    for (const char *format : {"mpeg", "m2t", "m1v", "m2v"})
        QTest::newRow(format) << format << "qqvga" << false;
}

void TestConvertTags::formats()
{
    QFETCH(QString, format);
    QFETCH(QString, quality);
    QFETCH(bool, tagged);
    // The command builder's own view of tag support must match the row before anything is
    // converted.
    QCOMPARE(ConvertCommand::holdsTags(format), tagged);

    Task *task = convert(hostileTitle, format, quality);
    // Download plus conversion may take a while, so the wait is up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(task->state() != Task::StateRunning, 60000);
    QVERIFY2(task->state() == Task::StateComplete, qPrintable(task->endReason()));
    const QMap<QString, QString> tags = probeTags(task->finishedFile());
    // The output must still be readable as media, whether it is tagged or not.
    QVERIFY(!probeStreams(task->finishedFile()).isEmpty());
    if (tagged) {
        QCOMPARE(tags.value(QStringLiteral("title")), hostileTitle);
        QCOMPARE(tags.value(QStringLiteral("artist")), hostileArtist);
    } else {
        QVERIFY(!tags.contains(QStringLiteral("title")));
        QVERIFY(!tags.contains(QStringLiteral("artist")));
    }
    // Only the finished file may remain in the folder: no partial download, no temporary file and
    // no pwned.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.") + format});
}

QTEST_MAIN(TestConvertTags)
#include "test_convert_tags.moc"
