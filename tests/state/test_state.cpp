// The state kept across runs, tested through real windows: a first start, a
// full save at Exit and the restart that reads it back, and stores holding
// values the program never wrote.

#include "StateTestEnv.h"

#include "downloads/Task.h"
#include "widgets/DialogFolderChanger.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {
// Upper bound in milliseconds for a started window to finish loading its state; past it
// startWindow returns null.
const int kLoadMsec = 10000;
} // namespace

// Every test starts real WindowMain instances on one settings store; init clears it, so each slot
// begins as a first start.
class TestState : public QObject
{
    Q_OBJECT
private:
    // Returns null instead of failing, so that the caller's QVERIFY(window) reports it; it waits
    // first for the window to be exposed, then for stateLoaded. The window is destroyed when the
    // pointer leaves scope, and the tests use this to end a run.
    std::unique_ptr<WindowMain> startWindow()
    {
        auto window = std::make_unique<WindowMain>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        WindowParts parts(window.get());
        if (!QTest::qWaitFor([&]() { return parts.stateLoaded(); }, kLoadMsec))
            return nullptr;
        return window;
    }

    QString homePath(const QString &name) const { return m_home.filePath(name); }

    // Creates the parent folders, then writes four bytes so the file exists and is not empty. A
    // failed QVERIFY here only leaves touch, and the calling test goes on.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    }

    // Temporary home for isolateWindowTest; homePath builds paths in it, and the saved file has
    // this path replaced by @HOME@ before the comparison.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Stored dates are kept in UTC: the saved file compared below is the
        // same in every time zone only when the test picks one.
        qputenv("TZ", "UTC");
        QVERIFY(isolateWindowTest(m_home));
    }

    void init()
    {
        // Emptying the store and deleting Downloads lets firstStartUsesDefaultsAndWritesOptions
        // check that the folder is created again.
        clearStore();
        QDir(homePath(QStringLiteral("Downloads"))).removeRecursively();
    }

    void firstStartUsesDefaultsAndWritesOptions()
    {
        auto window = startWindow();
        QVERIFY(window);
        WindowParts parts(window.get());

        // 1.0 is the default that storedValuesAreCheckedOnLoad also expects for every rejected
        // stored volume.
        QCOMPARE(parts.player()->volume(), 1.0);
        QVERIFY(QFileInfo(homePath(QStringLiteral("Downloads"))).isDir());
        QCOMPARE(parts.box("checkBoxShuffle")->checkState(), Qt::Unchecked);
        QCOMPARE(parts.box("checkBoxRandom")->checkState(), Qt::Unchecked);
        QCOMPARE(parts.checkedDefaultFormats(), QStringList{"mp3"});
        QCOMPARE(parts.tabs()->count(), 1);
        // A first start has exactly one tab, and it has not searched yet.
        QVERIFY(parts.searchTab(0)->fresh());
        QCOMPARE(parts.downloads()->topLevelItemCount(), 0);

        // Written to disk already, not only to the in-process cache.
        QScopedPointer<QSettings> store(newStore());
        // Reading the raw file from disk checks what was written, not the values QSettings holds
        // in memory.
        QFile file(store->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The ini format escapes the space in the key as %20; on failure the whole file is
        // printed.
        QVERIFY2(text.contains("Default%20format=mp3"), text.constData());
        QVERIFY(text.contains("Shuffle=0"));
        QVERIFY(text.contains("Random=0"));
        QVERIFY(text.contains(QFile::encodeName(QStringLiteral("Directory=") + homePath(QStringLiteral("Downloads")))));
    }

    // Everything the user set in one run comes back in the next; a tab that
    // never searched leaves an empty element that the restart skips.
    void everyKeySurvivesExitAndRestart()
    {
        const QString folder = homePath(QStringLiteral("music/saved"));
        QVERIFY(QDir().mkpath(folder));
        const QString doneFile = folder + QStringLiteral("/Done song.mp3");
        const QString goneFile = folder + QStringLiteral("/Gone song.mp4");
        touch(doneFile);
        touch(goneFile);
        // The milliseconds part checks that task dates keep sub-second precision through the
        // store.
        const QDateTime when(QDate(2023, 4, 5), QTime(6, 7, 8, 900));

        // state is what is saved and restoredState what comes back; they differ only for "Gone
        // song", whose file is removed between the runs, so that complete row returns failed.
        struct Row {
            QString title;
            int state;
            QString quality;
            QString format;
            QString destination;
            int restoredState;
        };
        const QList<Row> rows = {
            {"Done song", Task::StateComplete, "audio", "mp3", doneFile, Task::StateComplete},
            {"Gone song", Task::StateComplete, "hd720", "mp4", goneFile, Task::StateFailed},
            {"Held song", Task::StateStopped, "audio", "ogg", folder + "/Held song.ogg", Task::StateStopped},
            {"Plain song", Task::StateFailed, QString(), QString(), folder + "/Plain song", Task::StateFailed},
        };

        {
            auto window = startWindow();
            QVERIFY(window);
            WindowParts parts(window.get());
            parts.player()->setVolume(0.42);
            parts.box("checkBoxShuffle")->setCheckState(Qt::Checked);
            parts.box("checkBoxRandom")->setCheckState(Qt::PartiallyChecked);
            // Making mov the default format lets the restart check both the checked menu entry and
            // isDefaultFormatVideo.
            parts.formatEntry(QStringLiteral("mov"))->trigger();

            // A cancelled choice keeps the folder; an accepted one replaces it.
            answerNextModal<DialogFolderChanger>([this](DialogFolderChanger *dialog) {
                dialog->setPath(homePath(QStringLiteral("music")));
                dialog->reject();
            });
            // Each trigger opens the dialog for which answerNextModal has just queued an answer,
            // so each answer must be set up before its own trigger.
            parts.action("actionDirectoryDownloads")->trigger();
            answerNextModal<DialogFolderChanger>([folder](DialogFolderChanger *dialog) {
                dialog->setPath(folder);
                dialog->accept();
            });
            parts.action("actionDirectoryDownloads")->trigger();

            // Tabs 1 and 3 never search.
            parts.searchTab(0)->startSearch(QStringLiteral("first words"), false);
            parts.action("actionNewSearch")->trigger();
            parts.action("actionNewSearch")->trigger();
            parts.searchTab(2)->startSearch(QStringLiteral("dQw4w9WgXcQ"), true);
            parts.action("actionNewSearch")->trigger();

            // Each URL ends in the row's title, so every row's URL is distinct and can be checked
            // after the restart.
            for (const Row &row : rows)
                QVERIFY(parts.downloads()->addTask(QString(), row.title, row.destination,
                                                   QUrl(QStringLiteral("http://127.0.0.1:9/") + row.title), row.state,
                                                   row.quality, row.format, when));
            // The geometry is polled until the window reports it, so the geometry saved at Exit is
            // this one and matches the expected file.
            window->setGeometry(QRect(40, 30, 1100, 730));
            QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), QRect(40, 30, 1100, 730), 3000);
            // Exit writes the full state, and the window is destroyed when the block ends.
            parts.action("actionExit")->trigger();
        }
        // Deleted between the runs: the restored row can not be completed.
        QVERIFY(QFile::remove(goneFile));

        // The file itself is byte for byte what this program has always
        // written: a later version reads it, and so may the user's scripts.
        {
            QScopedPointer<QSettings> written(newStore());
            QFile file(written->fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Putting @HOME@ in place of the temporary home makes the file the same on every run;
            // the expected file is found through an environment variable that names the source
            // folder.
            const QByteArray text = file.readAll().replace(QFile::encodeName(m_home.path()), "@HOME@");
            QFile expected(qEnvironmentVariable("VELOTUNE_SOURCE_DIR") + QStringLiteral("/tests/state/saved-store.conf"));
            QVERIFY(expected.open(QIODevice::ReadOnly));
            QCOMPARE(text, expected.readAll());
        }

        QScopedPointer<QSettings> store(newStore());
        QCOMPARE(store->value("Volume").toDouble(), 0.42);
        QCOMPARE(store->value("Directory").toString(), folder);
        QCOMPARE(store->value("Shuffle").toInt(), int(Qt::Checked));
        QCOMPARE(store->value("Random").toInt(), int(Qt::PartiallyChecked));
        QCOMPARE(store->value("Default format").toString(), QStringLiteral("mov"));
        // Four elements, one per tab; the two tabs that never searched have elements with no keys.
        QCOMPARE(store->beginReadArray("Queries"), 4);
        store->setArrayIndex(1);
        QVERIFY(store->childKeys().isEmpty());
        store->setArrayIndex(3);
        QVERIFY(store->childKeys().isEmpty());
        store->setArrayIndex(2);
        QCOMPARE(store->value("Query").toString(), QStringLiteral("dQw4w9WgXcQ"));
        // ID holds the true passed to startSearch for tab 2.
        QCOMPARE(store->value("ID").toBool(), true);
        store->endArray();
        QCOMPARE(store->beginReadArray("Tasks"), rows.size());
        store->setArrayIndex(0);
        // Every task element holds nine keys, Size among them, even though addTask was given no
        // size.
        QCOMPARE(store->childKeys().size(), 9);
        QVERIFY(store->contains("Size"));
        store->endArray();

        auto window = startWindow();
        QVERIFY(window);
        WindowParts parts(window.get());
        // Compared within 0.001 rather than exactly.
        QVERIFY(qAbs(parts.player()->volume() - 0.42) < 0.001);
        QCOMPARE(parts.box("checkBoxShuffle")->checkState(), Qt::Checked);
        QCOMPARE(parts.box("checkBoxRandom")->checkState(), Qt::PartiallyChecked);
        QCOMPARE(parts.checkedDefaultFormats(), QStringList{"mov"});
        QCOMPARE(parts.downloads()->defaultFormat(), QStringLiteral("mov"));
        QVERIFY(parts.downloads()->isDefaultFormatVideo());
        // The store is read again after the restart, which must have kept the chosen folder.
        QCOMPARE(store->value("Directory").toString(), folder);

        // The four stored elements come back as two tabs: the empty ones are skipped, so tab 2's
        // query is now at index 1.
        QCOMPARE(parts.tabs()->count(), 2);
        QCOMPARE(parts.searchTab(0)->query(), QStringLiteral("first words"));
        QCOMPARE(parts.searchTab(0)->videoSearch(), false);
        QCOMPARE(parts.searchTab(1)->query(), QStringLiteral("dQw4w9WgXcQ"));
        QCOMPARE(parts.searchTab(1)->videoSearch(), true);

        QCOMPARE(parts.downloads()->topLevelItemCount(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const Task *task = parts.downloads()->taskAt(i);
            const Row &row = rows.at(i);
            QCOMPARE(task->title(), row.title);
            QCOMPARE(task->state(), row.restoredState);
            QCOMPARE(task->quality(), row.quality);
            QCOMPARE(task->format(), row.format);
            QCOMPARE(task->destination(), row.destination);
            QCOMPARE(task->url(), QUrl(QStringLiteral("http://127.0.0.1:9/") + row.title));
            // The same timestamp for every row, milliseconds included.
            QCOMPARE(task->date(), when);
        }
    }

    // Values the program never writes (hand edits, other versions, damage)
    // load as the defaults or within range.
    void storedValuesAreCheckedOnLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("loaded");

        // Rejected values fall back to defaults: an unknown or numeric format to mp3; a volume of
        // zero or less, above 1, or given as text to 1.0; a check state outside the three Qt
        // states, or given as text, to unchecked. An empty folder becomes Downloads under home.
        QTest::newRow("unknown format") << "Default format" << QVariant("flac") << QVariant("mp3");
        QTest::newRow("format as a number") << "Default format" << QVariant(5) << QVariant("mp3");
        QTest::newRow("video format") << "Default format" << QVariant("wmv") << QVariant("wmv");
        QTest::newRow("volume zero") << "Volume" << QVariant(0.0) << QVariant(1.0);
        QTest::newRow("volume below zero") << "Volume" << QVariant(-0.5) << QVariant(1.0);
        QTest::newRow("volume as text") << "Volume" << QVariant("loud") << QVariant(1.0);
        QTest::newRow("volume above full") << "Volume" << QVariant(7.5) << QVariant(1.0);
        QTest::newRow("volume kept") << "Volume" << QVariant(0.25) << QVariant(0.25);
        // Stored 1 is Qt::PartiallyChecked, which is accepted; 9 is no check state.
        QTest::newRow("repeat partly") << "Shuffle" << QVariant(1) << QVariant(int(Qt::PartiallyChecked));
        QTest::newRow("repeat out of range") << "Shuffle" << QVariant(9) << QVariant(int(Qt::Unchecked));
        QTest::newRow("random as text") << "Random" << QVariant("yes") << QVariant(int(Qt::Unchecked));
        // A missing folder is kept as stored; the test below expects it to exist after the start.
        QTest::newRow("folder missing") << "Directory" << QVariant(m_home.filePath("a/b/c"))
                                        << QVariant(m_home.filePath("a/b/c"));
        QTest::newRow("folder empty") << "Directory" << QVariant("") << QVariant(m_home.filePath("Downloads"));
    }

    void storedValuesAreCheckedOnLoad()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, loaded);
        QScopedPointer<QSettings> store(newStore());
        // sync writes the value to disk before the window reads the store.
        store->setValue(key, stored);
        store->sync();

        auto window = startWindow();
        QVERIFY(window);
        WindowParts parts(window.get());
        if (key == QLatin1String("Default format")) {
            QCOMPARE(parts.checkedDefaultFormats(), QStringList{loaded.toString()});
            QCOMPARE(parts.downloads()->defaultFormat(), loaded.toString());
        } else if (key == QLatin1String("Volume")) {
            QVERIFY2(qAbs(parts.player()->volume() - loaded.toDouble()) < 0.001,
                     qPrintable(QString::number(parts.player()->volume())));
        } else if (key == QLatin1String("Directory")) {
            // The folder must exist after the start, and the store still holds the same path.
            QVERIFY(QFileInfo(loaded.toString()).isDir());
            QCOMPARE(store->value(key).toString(), loaded.toString());
        } else {
            // Every row left here is either Shuffle or Random, so any key other than Shuffle maps
            // to checkBoxRandom.
            const char *name = key == QLatin1String("Shuffle") ? "checkBoxShuffle" : "checkBoxRandom";
            QCOMPARE(int(parts.box(name)->checkState()), loaded.toInt());
        }
        // What was loaded is what is stored again at once.
        if (key != QLatin1String("Volume"))
            QCOMPARE(store->value(key).toString(), loaded.toString());
    }

    // A store that is not a settings file at all, or whose arrays hold the
    // wrong types, starts like a first run and is usable again afterwards.
    void damagedStoreStartsWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The bytes are written as they are; sizeof minus one drops only the closing zero, and the
        // embedded zero bytes are kept.
        static const char garbage[] = "\x00\x01\xff[[[\n=\n\x7f\xfe garbage\n";
        QTest::newRow("binary garbage") << QByteArray(garbage, sizeof garbage - 1);
        // Each key holds the wrong kind of value, or an array size that is negative or far larger
        // than the elements present.
        QTest::newRow("wrong types") << QByteArray("[General]\nVolume=@Variant(\\0\\0\\0\\x7f\\0)\n"
                                                   "Queries=not an array\nTasks=7\n"
                                                   "[Queries]\nsize=-4\n[Tasks]\nsize=1000000000\n"
                                                   "1\\State=running\n1\\Title=\n");
    }

    void damagedStoreStartsWithDefaults()
    {
        QFETCH(QByteArray, content);
        QString path;
        {
            // The store is opened only to learn its file name and goes out of scope before the
            // file is overwritten.
            QScopedPointer<QSettings> store(newStore());
            path = store->fileName();
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Truncate replaces any content left by an earlier data row.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        {
            auto window = startWindow();
            QVERIFY(window);
            WindowParts parts(window.get());
            QCOMPARE(parts.player()->volume(), 1.0);
            QCOMPARE(parts.checkedDefaultFormats(), QStringList{"mp3"});
            QCOMPARE(parts.tabs()->count(), 1);
            QCOMPARE(parts.downloads()->topLevelItemCount(), 0);
            parts.searchTab(0)->startSearch(QStringLiteral("after the damage"), false);
            // Exit after the damage has to write a store the next start can read.
            parts.action("actionExit")->trigger();
        }
        auto window = startWindow();
        QVERIFY(window);
        // The new query coming back shows the store works again after the damage.
        QCOMPARE(WindowParts(window.get()).searchTab(0)->query(), QStringLiteral("after the damage"));
    }

    // Rows come back as the user left them. A row stored while downloading
    // is downloaded again instead of showing a transfer that no longer runs;
    // a row stored twice comes back once.
    void restoredTasksSettleTheirState()
    {
        const QString done = homePath(QStringLiteral("Downloads/kept.mp3"));
        // kept.mp3 exists, so its complete row stays complete.
        touch(done);
        struct Stored {
            QString title;
            QVariant state;
            QString destination;
        };
        // The fifth entry repeats the third exactly, and the restart has to drop it.
        const QList<Stored> stored = {
            {"was running", 2, homePath("Downloads/was running.mp3")},
            {"was stopped", 4, homePath("Downloads/was stopped.mp3")},
            {"kept", 0, done},
            {"state unreadable", "lost", homePath("Downloads/nowhere.mp3")},
            {"kept", 0, done},
        };
        {
            QScopedPointer<QSettings> store(newStore());
            // Declaring one more element than is written leaves the last element with no keys,
            // which the restart must skip.
            store->beginWriteArray("Tasks", stored.size() + 1);
            for (int i = 0; i < stored.size(); ++i) {
                store->setArrayIndex(i);
                store->setValue("Title", stored.at(i).title);
                store->setValue("State", stored.at(i).state);
                store->setValue("Destination", stored.at(i).destination);
                // The index in the URL makes each stored row's address different.
                store->setValue("Url", QUrl(QStringLiteral("http://127.0.0.1:9/") + QString::number(i)));
                store->setValue("Quality", "audio");
                store->setValue("Format", "mp3");
            }
            store->endArray(); // the last element stays empty
            store->sync();
        }

        BoxWatcher boxes;
        auto window = startWindow();
        QVERIFY(window);
        TabDownloads *downloads = WindowParts(window.get()).downloads();
        // Restoring these rows opens no message box, not even for the unreadable state.
        QCOMPARE(boxes.texts(), QStringList());
        // Five written rows plus one empty element give four rows: the empty element is skipped
        // and the duplicate dropped.
        QCOMPARE(downloads->topLevelItemCount(), 4);
        QCOMPARE(downloads->taskAt(0)->title(), QStringLiteral("was running"));
        // It was started again; its address answers nothing here.
        QTRY_COMPARE_WITH_TIMEOUT(downloads->taskAt(0)->state(), int(Task::StateFailed), 10000);
        QCOMPARE(downloads->taskAt(1)->state(), int(Task::StateStopped));
        QCOMPARE(downloads->taskAt(2)->state(), int(Task::StateComplete));
        // With the duplicate gone, "state unreadable" moves up to index 3 and loads as failed.
        QCOMPARE(downloads->taskAt(3)->title(), QStringLiteral("state unreadable"));
        QCOMPARE(downloads->taskAt(3)->state(), int(Task::StateFailed));
        // Once the restarted row has failed, no task counts as running.
        QCOMPARE(Task::runningCount(), 0);
    }
};

// Builds the application and runs every private slot; the moc include is needed for the Q_OBJECT
// class declared in this file.
QTEST_MAIN(TestState)
#include "test_state.moc"
