/*
 * Drives the main window's download actions end to end against a local StreamServer. It checks the
 * tasks they create in TabDownloads and the files that land in the download folder. A two-second
 * tone made once with ffmpeg is served at three paths. Before each test, a fresh window is built
 * with cleared settings and no download folder, and three search results pointing at those paths
 * are listed. Tests call the window's slots by name through QMetaObject::invokeMethod, wait for
 * tasks to reach the complete state, and compare task fields and the folder's file names.
 */
#include "StreamServer.h"
#include "tests/support/WindowTestEnv.h"

#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "downloads/widgetDownloads.h"
#include "mainwindow/WindowMain.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <memory>

// The main window's side of downloads: the selected rows of a search tab
// become tasks with safe names in the download folder, the downloads area
// opens, a listed request is replaced, another format of it is a task of its
// own, and dropped tracks arrive.
class TestDownloadRequests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downloadAsOnSelectedRows();
    void sameAddressReplacesTheTask();
    void otherFormatIsANewTask();
    void pastedVideoKeepsItsFormat();
    void droppedTrackUsesDefaultFormat();

private:
    TabSearch *searchTab() const
    {
        // The current page of the window's tabWidget, cast to TabSearch; null if that page is
        // another kind of tab.
        return qobject_cast<TabSearch *>(m_window->findChild<TabWidget *>("tabWidget")->currentWidget());
    }
    TabDownloads *downloads() const { return m_window->findChild<TabDownloads *>(); }
    QDir folder() const { return QDir(m_home.filePath("Downloads")); }

    QTemporaryDir m_home;
    StreamServer m_server;
    std::unique_ptr<WindowMain> m_window;
};

void TestDownloadRequests::initTestCase()
{
    // Must succeed first: every path the tests expect, including the download folder, lies under
    // m_home.
    QVERIFY(isolateWindowTest(m_home));
    const QString tone = m_home.filePath("tone.m4a");
    QProcess ffmpeg;
    // The 330 Hz tone is generated here, so the ffmpeg program must be reachable for this whole
    // class to run.
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=2",
                            "-c:a", "aac", tone});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile file(tone);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray media = file.readAll();
    // All three routes serve the same bytes; only the titles given in init tell the tasks apart.
    for (const char *path : {"/one", "/two", "/three"})
        m_server.addRoute(path, StreamServer::Serve, media);
    QVERIFY(m_server.listen());
}

void TestDownloadRequests::init()
{
    // The window's requests go to a closed port; the streams are local.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Removing the folder and clearing the settings keep one test's files and choices out of the
    // next.
    folder().removeRecursively();
    QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).clear();
    m_window = std::make_unique<WindowMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(searchTab());
    QVERIFY(downloads());
    searchTab()->recordFound(QString(), "AC/DC: Back?", 2, m_server.url("/one").toString(), "id1");
    searchTab()->recordFound(QString(), "Unused", 2, m_server.url("/two").toString(), "id2");
    searchTab()->recordFound(QString(), "Third <song>", 2, m_server.url("/three").toString(), "id3");
    // Three rows are needed: the first and third are downloaded and the second is left unselected.
    QCOMPARE(searchTab()->topLevelItemCount(), 3);
}

void TestDownloadRequests::cleanup()
{
    m_window.reset();
}

void TestDownloadRequests::downloadAsOnSelectedRows()
{
    auto *area = m_window->findChild<widgetDownloads *>();
    QVERIFY(area);
    // The downloads area must start collapsed so that the request is seen to open it.
    QTRY_VERIFY_WITH_TIMEOUT(!area->isExpanded(), 2000);
    // A folder removed while the program runs is made again.
    QVERIFY(folder().removeRecursively());

    searchTab()->topLevelItem(0)->setSelected(true);
    searchTab()->topLevelItem(2)->setSelected(true);
    // Only rows 0 and 2 are selected, so the 'Unused' row must get no task.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onDownload", Q_ARG(QString, "mp3"), Q_ARG(bool, false)));

    QCOMPARE(downloads()->topLevelItemCount(), 2);
    QVERIFY(folder().exists());
    QVERIFY(area->isExpanded());
    QVERIFY(m_window->findChild<QAction *>("actionDownloadsShow")->isChecked());
    QStringList names;
    for (Task *task : downloads()->tasks()) {
        // Choosing mp3 gives each task the audio quality.
        QCOMPARE(task->quality(), QStringLiteral("audio"));
        QCOMPARE(task->format(), QStringLiteral("mp3"));
        QTRY_COMPARE_WITH_TIMEOUT(task->state(), int(Task::StateComplete), 60000);
        QCOMPARE(QFileInfo(task->destination()).absolutePath(), folder().absolutePath());
        names << QFileInfo(task->destination()).fileName();
    }
    // Each forbidden character in 'AC/DC: Back?' and in '<song>' became '%', as in the naming
    // tests.
    QCOMPARE(names, (QStringList{"AC%DC% Back%.mp3", "Third %song%.mp3"}));
    QCOMPARE(folder().entryList(QDir::Files), (QStringList{"AC%DC% Back%.mp3", "Third %song%.mp3"}));
}

void TestDownloadRequests::sameAddressReplacesTheTask()
{
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "addTask", Q_ARG(QString, QString()),
                                      Q_ARG(QString, "First name"), Q_ARG(QUrl, m_server.url("/two")),
                                      Q_ARG(QString, "mp3"), Q_ARG(bool, false)));
    QCOMPARE(downloads()->topLevelItemCount(), 1);
    // A QPointer, so the check below can see whether this task object was deleted.
    QPointer<Task> first = downloads()->taskAt(0);
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), int(Task::StateComplete), 60000);

    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "addTask", Q_ARG(QString, QString()),
                                      Q_ARG(QString, "First name"), Q_ARG(QUrl, m_server.url("/two")),
                                      Q_ARG(QString, "mp3"), Q_ARG(bool, false)));
    QCOMPARE(downloads()->topLevelItemCount(), 1);
    // The repeated address replaced the task: the old object is gone and the list still has one
    // row.
    QVERIFY(!first);
    Task *second = downloads()->taskAt(0);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), int(Task::StateComplete), 60000);
    // The earlier file is the user's now and stays; the new one takes a free name.
    QCOMPARE(folder().entryList(QDir::Files), (QStringList{"First name (1).mp3", "First name.mp3"}));
}

void TestDownloadRequests::otherFormatIsANewTask()
{
    // "Download as..." a second format while the first still downloads: two
    // files were asked for, and both come.
    for (const char *format : {"mp3", "ogg"})
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "addTask", Q_ARG(QString, QString()),
                                          Q_ARG(QString, "Both"), Q_ARG(QUrl, m_server.url("/two")),
                                          Q_ARG(QString, format), Q_ARG(bool, false)));
    // Same address in another format gives two rows, not a replacement.
    QCOMPARE(downloads()->topLevelItemCount(), 2);
    for (Task *task : downloads()->tasks())
        QTRY_COMPARE_WITH_TIMEOUT(task->state(), int(Task::StateComplete), 60000);
    QCOMPARE(downloads()->taskAt(0)->format(), QStringLiteral("mp3"));
    QCOMPARE(downloads()->taskAt(1)->format(), QStringLiteral("ogg"));
    QCOMPARE(folder().entryList(QDir::Files), (QStringList{"Both.mp3", "Both.ogg"}));
}

void TestDownloadRequests::pastedVideoKeepsItsFormat()
{
    // Deep enough that folder and name pass 200 characters; only the name
    // itself has a limit.
    const QString elsewhere = m_home.filePath("Videos/" + QString(120, 'v') + "/" + QString(120, 'w'));
    // The home path, 'Videos/', two 120-character levels and the separators together pass 200
    // characters.
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "addTaskFromYoutube", Q_ARG(QString, "Youtube Video [mp4] "),
                                      Q_ARG(QString, "Clip: one"), Q_ARG(QUrl, m_server.url("/three")),
                                      Q_ARG(QString, elsewhere), Q_ARG(QString, "hd720"), Q_ARG(QString, "mp4")));
    QCOMPARE(downloads()->topLevelItemCount(), 1);
    Task *task = downloads()->taskAt(0);
    // The whole name 'Clip% one' is kept despite the deep folder, and the extension is the given
    // mp4.
    QCOMPARE(task->destination(), elsewhere + "/Clip% one.mp4");
    QCOMPARE(task->quality(), QStringLiteral("hd720"));
    QCOMPARE(task->format(), QStringLiteral("mp4"));
    // Only the task's fields are checked, so the download is stopped rather than waited for.
    downloads()->stopAllTasks();
}

void TestDownloadRequests::droppedTrackUsesDefaultFormat()
{
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "setDefaultFormat", Q_ARG(QString, "ogg"), Q_ARG(bool, false)));
    // The window's setting must reach the downloads tab, whose default the drop below reads.
    QCOMPARE(downloads()->defaultFormat(), QStringLiteral("ogg"));
    // What a drop of a search row sends.
    emit downloads()->needAddTask(QString(), "Dropped", m_server.url("/one"), downloads()->defaultFormat(),
                                  downloads()->isDefaultFormatVideo());
    QCOMPARE(downloads()->topLevelItemCount(), 1);
    // The task uses the default format just set, so the file is Dropped.ogg in the download
    // folder.
    QCOMPARE(downloads()->taskAt(0)->destination(), folder().absoluteFilePath("Dropped.ogg"));
    downloads()->stopAllTasks();
}

QTEST_MAIN(TestDownloadRequests)
#include "test_download_requests.moc"
