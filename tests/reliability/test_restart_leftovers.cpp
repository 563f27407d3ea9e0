// What a killed run leaves in the download folder: tasks stored as running
// come back and finish, and the temporary files of the killed run go.
#include "SandboxFixture.h"

#include "downloads/TabDownloads.h"
#include "downloads/Task.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

class TestRestartLeftovers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_sandbox.start());
        QVERIFY(m_sandbox.prepareMedia({QStringLiteral("amberLan001")}));
    }

    void restoredRunningTaskFinishesAndCleansUp_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("leftovers"); // files of the killed run, beside the destination
        QTest::addColumn<QStringList>("kept");      // files that are not the program's
        // The leftovers follow the pattern destination name, "__", two numbers, ".tmp"; each kept
        // file matches only part of it (a word instead of numbers, or another destination), so
        // only files of this destination may be removed.
        QTest::newRow("converting, two temp files of killed runs")
            << "audio" << "mp3" << QStringList{"Song.mp3__07_123.tmp", "Song.mp3__59_999.tmp"}
            << QStringList{"Song.mp3__notes.tmp", "Other.mp3__07_123.tmp"};
        // In a plain download the partial file is the destination itself, and it has to end up
        // complete, not be kept as found.
        QTest::newRow("plain, partial destination") << "" << "" << QStringList{"Song.webm"} << QStringList{};
    }
    void restoredRunningTaskFinishesAndCleansUp()
    {
        QFETCH(QString, quality);
        QFETCH(QString, format);
        QFETCH(QStringList, leftovers);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : leftovers + kept) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1000, 'p'));
        }
        const QString destination = dir.filePath(format.isEmpty() ? QStringLiteral("Song.webm")
                                                                   : QStringLiteral("Song.mp3"));
        // The running count lives on Task, not on the tab, so it is reset before each new tab.
        Task::resetRunningCount();
        TabDownloads tab;
        // As the stored list gives it back after a kill during the download.
        QPointer<Task> task = tab.addTask(QString(), QStringLiteral("Song"), destination,
                                          m_sandbox.streamUrl(QStringLiteral("amberLan001")), Task::StateRunning,
                                          quality, format);
        QVERIFY(task);
        QTRY_VERIFY_WITH_TIMEOUT(task->state() != int(Task::StateRunning) && task->state() != int(Task::StateWaiting),
                                 60000);
        QCOMPARE(task->state(), int(Task::StateComplete));
        QCOMPARE(task->destination(), destination);
        // A plain download must end larger than the 1000-byte partial file it found; the size of a
        // converted file is not checked here.
        QVERIFY(QFileInfo(destination).size() > 1000 || !format.isEmpty());
        QStringList expected = kept;
        expected << QFileInfo(destination).fileName();
        expected.sort();
        // The sorted listing equals the expected list only when both leftovers are gone, the kept
        // files remain, and the finished destination is there.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void cleanupTestCase() { m_sandbox.stop(); }

private:
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestRestartLeftovers)
#include "test_restart_leftovers.moc"
