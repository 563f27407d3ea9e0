// The program as a process over a damaged settings store, and over a
// download list left by a run that was killed mid-download.
#include "SandboxFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Sanitized builds start slowly.
const int kStartMsec = 90000;
// The damaged-store test treats this text in the program's log as the sign that startup finished
// reading the store.
const QString kStateLoaded = QStringLiteral("<-- \"WindowMain::serializeTasks\"");

// Returns the whole file as UTF-8, or an empty string if it can't be opened, so polling before the
// log exists just keeps waiting.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Lists every file below root, relative to it and sorted; the listing includes hidden ones, since
// a dot-file leftover would count as a stray file.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}
} // namespace

class TestStoredState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_sandbox.start());
        QVERIFY(m_sandbox.prepareMedia({QStringLiteral("slowRate001")}));
    }

    // Each test gets a new home folder, and HOME, the XDG folders, the runtime folder and TMPDIR
    // all point into it, so everything the child writes is removed with it in cleanup.
    void init()
    {
        m_sandbox.reset();
        m_home.reset(new QTemporaryDir);
        QVERIFY(m_home->isValid());
        m_run = m_home->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(m_run));
        m_env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home->path();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        m_env.insert(QStringLiteral("TMPDIR"), home);
        // The child reaches the sandbox through this proxy; removing no_proxy keeps local
        // addresses from bypassing it.
        m_env.insert(QStringLiteral("http_proxy"), m_sandbox.proxyUrl());
        m_env.remove(QStringLiteral("no_proxy"));
        // Without an X display the child runs on the offscreen platform, so the test works
        // headless.
        if (m_env.value(QStringLiteral("DISPLAY")).isEmpty())
            m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The test writes the store here before a start and reads it after; the folder is created
        // first so writing can't fail.
        m_settingsPath = home + QStringLiteral("/config/Brisklane Company/Velotune.conf");
        QVERIFY(QDir().mkpath(QFileInfo(m_settingsPath).path()));
    }

    void cleanup()
    {
        // A child still running after a failed check is killed, so it can't outlive the test or
        // keep writing into the home folder that is removed next.
        if (m_program && m_program->state() != QProcess::NotRunning) {
            m_program->kill();
            m_program->waitForFinished(5000);
        }
        m_program.reset();
        m_home.reset();
    }

    void damagedStoreLoadsDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        // 4096 bytes computed from their index, the same on every run, that do not form INI text.
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage.append(char((i * 7919 + 13) % 256));
        QTest::newRow("binary garbage") << garbage;
        // The text is valid up to the Date value, which breaks off inside its @Variant payload.
        const QByteArray valid = "[General]\nVolume=0.5\nDirectory=/tmp\nShuffle=2\nRandom=0\nDefault%20format=ogg\n"
                                 "[Queries]\n1\\Query=amber lanterns\n1\\ID=false\nsize=1\n"
                                 "[Tasks]\n1\\Title=Song\n1\\State=0\n1\\Destination=/tmp/x/Song.mp3\n"
                                 "1\\Format=mp3\n1\\Quality=audio\n1\\Date=@Variant(\\0\\0\\0\\x10\\0%\\x8";
        QTest::newRow("truncated in a value") << valid;
        // indexOf points at "[Tasks]", and keeping 3 more bytes ends the file at "[Ta", in the
        // middle of the section name.
        QTest::newRow("truncated in a section name") << valid.left(valid.indexOf("[Tasks]") + 3);
        // Wrong types everywhere, a negative query count, a task count of 2147483647, and a second
        // task with an empty destination and URL.
        QTest::newRow("wrong types and sizes")
            << QByteArray("[General]\nVolume=loud\nDirectory=@Variant(\\0\\0\\0\\x7f\\0\\0)\nShuffle=yes\n"
                          "Random=@Variant(garbage)\nDefault%20format=exe\n"
                          "[Queries]\nsize=-5\n"
                          "[Tasks]\nsize=2147483647\n1\\State=banana\n1\\Date=notadate\n1\\Url=@Variant(\\xff\\xff)\n"
                          "2\\State=-7\n2\\Destination=\n2\\Url=\n");
        QTest::newRow("empty file") << QByteArray();
    }
    void damagedStoreLoadsDefaults()
    {
        QFETCH(QByteArray, content);
        QFile file(m_settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        // After the log line the program gets one more second, so a crash just after loading still
        // fails the check on Running.
        QVERIFY(startProgram());
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(kStateLoaded), kStartMsec);
        QTest::qWait(1000);
        QCOMPARE(m_program->state(), QProcess::Running);
        // Ending needs exit code 0 after SIGTERM, which includes saving the store on the way out.
        QVERIFY(endProgram());

        // What it saved on the way out is usable.
        QSettings saved(m_settingsPath, QSettings::IniFormat);
        bool ok = false;
        // The volume has to read back as a number greater than 0 and at most 1.
        const double volume = saved.value(QStringLiteral("Volume")).toDouble(&ok);
        QVERIFY(ok && volume > 0 && volume <= 1);
        const QString format = saved.value(QStringLiteral("Default format")).toString();
        QVERIFY2(QStringList({"mp3", "ac3", "aac", "ogg", "wav", "wma", "avi", "flv", "mp4", "mpeg", "mov", "wmv"})
                     .contains(format),
                 qPrintable(format));
        // A damaged or missing Directory has to be saved as a folder that exists.
        QVERIFY(QFileInfo(saved.value(QStringLiteral("Directory")).toString()).isDir());
        const int tasks = saved.beginReadArray(QStringLiteral("Tasks"));
        // The stored size of 2147483647 must not be taken at its word; at most the two tasks that
        // were written come back.
        QVERIFY(tasks >= 0 && tasks <= 2);
        for (int i = 0; i < tasks; ++i) {
            saved.setArrayIndex(i);
            const int state = saved.value(QStringLiteral("State")).toInt(&ok);
            // Each saved State has to be an integer from 0 to 4.
            QVERIFY(ok && state >= 0 && state <= 4);
        }
        saved.endArray();
    }

    // Killed while converting downloads were under way: the next start
    // finishes them and leaves only the finished files.
    void killedDuringDownloads()
    {
        const QString folder = m_home->filePath(QStringLiteral("music"));
        QVERIFY(QDir().mkpath(folder));
        {
            QSettings settings(m_settingsPath, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Directory"), folder);
            settings.beginWriteArray(QStringLiteral("Tasks"), 2);
            for (int i = 0; i < 2; ++i) {
                settings.setArrayIndex(i);
                const QString title = QStringLiteral("Slow %1").arg(i);
                settings.setValue(QStringLiteral("Title"), title);
                settings.setValue(QStringLiteral("Destination"), QString(folder + QLatin1Char('/') + title + QStringLiteral(".mp3")));
                settings.setValue(QStringLiteral("State"), 3);
                settings.setValue(QStringLiteral("Url"), m_sandbox.streamUrl(QStringLiteral("slowRate001")));
                settings.setValue(QStringLiteral("Quality"), QStringLiteral("audio"));
                settings.setValue(QStringLiteral("Format"), QStringLiteral("mp3"));
                settings.setValue(QStringLiteral("Date"), QDateTime::currentDateTime());
            }
            settings.endArray();
        }
        // A slow stream keeps both downloads under way long enough to kill the program during
        // them.
        QVERIFY(m_sandbox.setSetting(QStringLiteral("slow_rate"), QStringLiteral("1000")));
        QVERIFY(startProgram());
        // Two .tmp files, one for each converting task, show that both conversions have started.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 2,
                                  kStartMsec);
        // The first temporary file must also have data in it before the kill, so the leftovers
        // hold real partial output.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + QLatin1Char('/') + QDir(folder).entryList({QStringLiteral("*.tmp")}).value(0)).size() > 0,
                                 20000);
        m_program->kill();
        QVERIFY(m_program->waitForFinished(10000));
        // The temporary files survive the SIGKILL, so the next start has leftovers to deal with.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 2);

        // The list on disk is the one of before the kill; the tasks in it
        // were running. Now the streams are quick.
        {
            // Only State is rewritten; the other keys of both entries stay as they were written
            // before the first start.
            QSettings settings(m_settingsPath, QSettings::IniFormat);
            settings.beginWriteArray(QStringLiteral("Tasks"), 2);
            for (int i = 0; i < 2; ++i) {
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("State"), 2);
            }
            settings.endArray();
        }
        // The reset drops the slow_rate setting, so the second run fetches at full speed.
        m_sandbox.reset();
        QVERIFY(startProgram());
        // The folder must end with exactly the two finished files, so both temporary files were
        // removed.
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(folder), QStringList({"Slow 0.mp3", "Slow 1.mp3"}), kStartMsec);
        QVERIFY(endProgram());
        QSettings saved(m_settingsPath, QSettings::IniFormat);
        // After a normal end both tasks are still listed, each with State 0.
        QCOMPARE(saved.beginReadArray(QStringLiteral("Tasks")), 2);
        for (int i = 0; i < 2; ++i) {
            saved.setArrayIndex(i);
            QCOMPARE(saved.value(QStringLiteral("State")).toInt(), 0);
        }
        saved.endArray();
        QCOMPARE(filesUnder(folder), QStringList({"Slow 0.mp3", "Slow 1.mp3"}));
    }

    // Killed (-9) in the middle of a plain download: the stored list already
    // says how far the file is good, and the next start asks for the rest.
    void killedRunResumesFromItsRecord()
    {
        const QString folder = m_home->filePath(QStringLiteral("music"));
        QVERIFY(QDir().mkpath(folder));
        const QString destination = folder + QStringLiteral("/Slow.webm");
        {
            QSettings settings(m_settingsPath, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Directory"), folder);
            settings.beginWriteArray(QStringLiteral("Tasks"), 1);
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("Title"), QStringLiteral("Slow"));
            settings.setValue(QStringLiteral("Destination"), destination);
            settings.setValue(QStringLiteral("State"), 3);
            settings.setValue(QStringLiteral("Url"), m_sandbox.streamUrl(QStringLiteral("slowRate001")));
            settings.setValue(QStringLiteral("Date"), QDateTime::currentDateTime());
            settings.endArray();
        }
        // Each call opens the store anew, so it sees what the program has written to disk since
        // the previous call.
        const auto recordedBytes = [this] {
            QSettings settings(m_settingsPath, QSettings::IniFormat);
            settings.beginReadArray(QStringLiteral("Tasks"));
            settings.setArrayIndex(0);
            const qint64 bytes = settings.value(QStringLiteral("PartialBytes")).toLongLong();
            settings.endArray();
            return bytes;
        };
        // Several seconds for the stream: a record is made every two.
        QVERIFY(m_sandbox.setSetting(QStringLiteral("slow_rate"), QStringLiteral("3000")));
        QVERIFY(startProgram());
        // The test waits until the program has recorded a positive byte count while running.
        QTRY_VERIFY_WITH_TIMEOUT(recordedBytes() > 0, kStartMsec);
        m_program->kill(); // SIGKILL: nothing is saved on the way out
        QVERIFY(m_program->waitForFinished(10000));
        // After the kill the record must not claim more bytes than the file on disk holds.
        const qint64 recorded = recordedBytes();
        QVERIFY(QFileInfo(destination).size() >= recorded);

        m_sandbox.reset(); // full speed now
        QVERIFY(startProgram());
        // The whole stream, fetched directly from the sandbox, is the reference for a
        // byte-for-byte comparison.
        const QByteArray source = fetch(QStringLiteral("/media/slowRate001?itag=43"));
        QVERIFY(!source.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(destination) == source, kStartMsec);
        QVERIFY(endProgram());
        // There must be a single GET, asking for the rest of the stream: with 5000 bytes recorded
        // of 12000, its Range is "bytes=5000-11999".
        const QList<SandboxRequest> gets = m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("GET"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().header(QStringLiteral("Range")),
                 QStringLiteral("bytes=%1-%2").arg(recorded).arg(source.size() - 1));
        QSettings saved(m_settingsPath, QSettings::IniFormat);
        saved.beginReadArray(QStringLiteral("Tasks"));
        saved.setArrayIndex(0);
        QCOMPARE(saved.value(QStringLiteral("State")).toInt(), 0);
        // A finished task keeps no Partial key in the store.
        QVERIFY(!saved.contains(QStringLiteral("Partial")));
        saved.endArray();
    }

    void cleanupTestCase() { m_sandbox.stop(); }

private:
    // Returns an empty array when the file can't be opened, which never equals a non-empty source.
    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waits up to 10 s for the reply and then returns whatever arrived; the reply is destroyed
    // before its manager because it is declared after it.
    QByteArray fetch(const QString &pathAndQuery) const
    {
        QNetworkAccessManager manager;
        QScopedPointer<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(m_sandbox.baseUrl().toString() + pathAndQuery))));
        QSignalSpy done(reply.data(), SIGNAL(finished()));
        done.wait(10000);
        return reply->readAll();
    }

    QString log() const { return readFile(m_run + QStringLiteral("/main.dat")); }

    // Each start makes a new QProcess and removes the old log first, so log() sees only this run's
    // output; the child's own output is forwarded to the test's console.
    bool startProgram()
    {
        m_program = std::make_unique<QProcess>();
        m_program->setProgram(QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("velotune")));
        m_program->setWorkingDirectory(m_run);
        m_program->setProcessEnvironment(m_env);
        m_program->setProcessChannelMode(QProcess::ForwardedChannels);
        QFile::remove(m_run + QStringLiteral("/main.dat"));
        m_program->start();
        return m_program->waitForStarted(10000);
    }

    // SIGTERM saves the state and ends the program normally.
    bool endProgram()
    {
        m_program->terminate();
        return m_program->waitForFinished(30000) && m_program->exitStatus() == QProcess::NormalExit
               && m_program->exitCode() == 0;
    }

    // m_program is declared after m_home, so it is destroyed before the home folder its child
    // works in.
    SandboxFixture m_sandbox;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_program;
    QProcessEnvironment m_env;
    QString m_run;
    QString m_settingsPath;
};

QTEST_MAIN(TestStoredState)
#include "test_stored_state.moc"
