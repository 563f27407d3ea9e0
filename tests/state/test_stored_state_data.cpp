// The stored state as data, without a window: what is written (byte for
// byte the file the program has always written) and what a load makes of
// values the program never wrote.
#include "mainwindow/StoredState.h"
#include "mainwindow/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The formats passed to loadOptions as the ones a stored default format may name; "flac" is
// absent, so a stored "flac" is refused.
const QStringList kFormats = {"mp3", "ac3", "aac", "ogg", "wav", "wma", "avi", "flv", "mp4", "mpeg", "mov", "wmv"};
} // namespace

class TestStoredStateData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void savedFileIsTheProgramsOwn();
    void savedStateLoadsBack();
    void volumeOnLoad_data();
    void volumeOnLoad();
    void optionsOnLoad_data();
    void optionsOnLoad();
    void folderThatCanNotBeMadeFallsBack();
    void queriesOnLoad();
    void downloadsOnLoad();
    void windowAndStatisticsWhenNeverStored();
    void windowPlacement_data();
    void windowPlacement();
    void resumeDataOnLoad_data();
    void resumeDataOnLoad();
    void pageSourceOnLoad();
    void failureReasonIsStoredWhenKnown();

private:
    // A new QSettings on the same file at each call; init deletes the file, so each test or data
    // row starts from nothing.
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("store.conf")), QSettings::IniFormat);
    }
    // The state the window test saves at Exit (tests/state/test_state.cpp).
    void saveExample(QSettings &settings) const;
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }

    // The file store.conf and the home() path both live here; home() itself is not created by the
    // test.
    QTemporaryDir m_dir;
};

void TestStoredStateData::initTestCase()
{
    // Dates are stored in UTC; the compared file is the same in any zone only
    // when the test picks one.
    qputenv("TZ", "UTC");
    QVERIFY(m_dir.isValid());
}

void TestStoredStateData::init()
{
    // Removed before each test so values from one data row never reach the next.
    QFile::remove(m_dir.filePath(QStringLiteral("store.conf")));
}

void TestStoredStateData::saveExample(QSettings &settings) const
{
    const QString folder = home() + QStringLiteral("/music/saved");
    // The 900 ms are part of the date; savedStateLoadsBack compares the loaded date to this one,
    // milliseconds included.
    const QDateTime when(QDate(2023, 4, 5), QTime(6, 7, 8, 900));
    auto row = [&](const QString &title, int state, const QString &quality, const QString &format,
                   const QString &file) {
        StoredState::Download d;
        d.title = title;
        d.state = state;
        d.destination = folder + QLatin1Char('/') + file;
        d.url = QUrl(QStringLiteral("http://127.0.0.1:9/") + title);
        // Written to the file but not read back; savedStateLoadsBack expects an empty size after
        // loading.
        d.size = QStringLiteral("0 b");
        d.quality = quality;
        d.format = format;
        d.date = when;
        return d;
    };
    // In the order of the window's Exit: tasks, queries, options, volume, window.
    StoredState::saveDownloads(settings, {row("Done song", 0, "audio", "mp3", "Done song.mp3"),
                                          row("Gone song", 0, "hd720", "mp4", "Gone song.mp4"),
                                          row("Held song", 4, "audio", "ogg", "Held song.ogg"),
                                          row("Plain song", 1, "", "", "Plain song")});
    // The default-built entries have no text and are dropped on load, so these four entries load
    // back as two.
    StoredState::saveQueries(settings, {{true, "first words", false}, {}, {true, "dQw4w9WgXcQ", true}, {}});
    // Directory, shuffle, random and default format, in the order savedStateLoadsBack reads them
    // back.
    StoredState::saveOptions(settings, {folder, 2, 1, "mov"});
    StoredState::saveVolume(settings, 0.42);
    StoredState::saveWindow(settings, {QRect(40, 30, 1100, 730), false});
}

void TestStoredStateData::savedFileIsTheProgramsOwn()
{
    {
        auto settings = store();
        // The inner scope destroys the QSettings, which writes the file before it is read as
        // bytes.
        saveExample(*settings);
    }
    QFile written(m_dir.filePath(QStringLiteral("store.conf")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The expected file lies in the source tree named by VELOTUNE_SOURCE_DIR; the test home
    // differs on every run, so its path is replaced with @HOME@ before comparing.
    QFile expected(qEnvironmentVariable("VELOTUNE_SOURCE_DIR") + QStringLiteral("/tests/state/saved-store.conf"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // QFile::encodeName gives the path in the local file-name encoding, the form it has in the
    // written bytes.
    QCOMPARE(written.readAll().replace(QFile::encodeName(home()), "@HOME@"), expected.readAll());
}

void TestStoredStateData::savedStateLoadsBack()
{
    auto settings = store();
    saveExample(*settings);
    // Read through the same QSettings that wrote, so no sync is needed between save and load.
    QCOMPARE(StoredState::loadVolume(*settings), 0.42);

    // The second argument is the fallback; each stored value that is valid replaces its part of
    // it.
    const StoredState::Options options = StoredState::loadOptions(*settings, {home(), 0, 0, "mp3"}, kFormats);
    QCOMPARE(options.directory, home() + QStringLiteral("/music/saved"));
    QVERIFY(QFileInfo(options.directory).isDir()); // made on load
    QCOMPARE(options.shuffle, 2);
    QCOMPARE(options.random, 1);
    QCOMPARE(options.defaultFormat, QStringLiteral("mov"));

    const QList<StoredState::Query> queries = StoredState::loadQueries(*settings);
    // Two of the four saved queries: the two empty ones are dropped.
    QCOMPARE(queries.size(), 2);
    QCOMPARE(queries.at(0).text, QStringLiteral("first words"));
    QCOMPARE(queries.at(0).id, false);
    QCOMPARE(queries.at(1).text, QStringLiteral("dQw4w9WgXcQ"));
    QCOMPARE(queries.at(1).id, true);

    const QList<StoredState::Download> rows = StoredState::loadDownloads(*settings);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(2).title, QStringLiteral("Held song"));
    QCOMPARE(rows.at(2).state, 4);
    QCOMPARE(rows.at(2).url, QUrl(QStringLiteral("http://127.0.0.1:9/Held song")));
    QCOMPARE(rows.at(2).date, QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8, 900)));
    QCOMPARE(rows.at(3).quality, QString());
    // The size is written for other readers, never read back.
    QCOMPARE(rows.at(0).size, QString());
}

void TestStoredStateData::volumeOnLoad_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("loaded");
    // Only the in-range 0.25 survives; missing, zero, negative, text, NaN and 7.5 all load as full
    // volume, 1.0.
    QTest::newRow("missing") << QVariant() << 1.0;
    QTest::newRow("zero") << QVariant(0.0) << 1.0;
    QTest::newRow("below zero") << QVariant(-0.5) << 1.0;
    QTest::newRow("text") << QVariant("loud") << 1.0;
    QTest::newRow("not a number") << QVariant(qQNaN()) << 1.0;
    QTest::newRow("above full") << QVariant(7.5) << 1.0;
    QTest::newRow("kept") << QVariant(0.25) << 0.25;
}

void TestStoredStateData::volumeOnLoad()
{
    QFETCH(QVariant, stored);
    QFETCH(double, loaded);
    auto settings = store();
    // An invalid variant stands for a key that was never written, so nothing is stored for the
    // "missing" row.
    if (stored.isValid())
        settings->setValue("Volume", stored);
    QCOMPARE(StoredState::loadVolume(*settings), loaded);
}

void TestStoredStateData::optionsOnLoad_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("loaded");
    // Each row sets one key; @home@ and @current@ in string values are replaced with real paths by
    // place() before storing and comparing.
    QTest::newRow("unknown format") << "Default format" << QVariant("flac") << QVariant("mp3");
    QTest::newRow("format as a number") << "Default format" << QVariant(5) << QVariant("mp3");
    QTest::newRow("no format") << "Default format" << QVariant() << QVariant("mp3");
    QTest::newRow("video format") << "Default format" << QVariant("wmv") << QVariant("wmv");
    QTest::newRow("repeat partly") << "Shuffle" << QVariant(1) << QVariant(1);
    // 1 is kept but 9 loads as 0, so only a bounded range of shuffle values is accepted.
    QTest::newRow("repeat out of range") << "Shuffle" << QVariant(9) << QVariant(0);
    QTest::newRow("random as text") << "Random" << QVariant("yes") << QVariant(0);
    QTest::newRow("random missing") << "Random" << QVariant() << QVariant(0);
    // An empty folder falls back to the passed current folder, which must then exist as a folder.
    QTest::newRow("folder empty") << "Directory" << QVariant("") << QVariant("@current@");
    // A folder that does not exist yet is kept and made on load, several levels deep.
    QTest::newRow("folder missing") << "Directory" << QVariant("@home@/a/b/c") << QVariant("@home@/a/b/c");
    QTest::newRow("piece size") << "Download piece size" << QVariant(1048576) << QVariant(1048576);
    // The piece size loads as 0 when missing, text or negative; 1048576 is kept as stored.
    QTest::newRow("piece size missing") << "Download piece size" << QVariant() << QVariant(0);
    QTest::newRow("piece size as text") << "Download piece size" << QVariant("big") << QVariant(0);
    QTest::newRow("piece size negative") << "Download piece size" << QVariant(-5) << QVariant(0);
}

void TestStoredStateData::optionsOnLoad()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, loaded);
    const QString current = m_dir.filePath(QStringLiteral("Downloads"));
    auto place = [&](QVariant v) {
        // Only strings carry placeholders; numbers and invalid variants pass through unchanged.
        if (v.type() == QVariant::String)
            v = v.toString().replace("@home@", home()).replace("@current@", current);
        return v;
    };
    auto settings = store();
    if (stored.isValid())
        settings->setValue(key, place(stored));
    // The fallback format here is "ogg", yet the rows expect "mp3" for a refused format, so a
    // refused format does not take this passed value.
    const StoredState::Options options = StoredState::loadOptions(*settings, {current, 0, 0, "ogg"}, kFormats);
    if (key == QLatin1String("Default format"))
        QCOMPARE(options.defaultFormat, loaded.toString());
    else if (key == QLatin1String("Shuffle"))
        QCOMPARE(options.shuffle, loaded.toInt());
    else if (key == QLatin1String("Random"))
        QCOMPARE(options.random, loaded.toInt());
    else if (key == QLatin1String("Download piece size"))
        QCOMPARE(options.downloadPieceBytes, loaded.toLongLong());
    // Every row checks the folder: rows for other keys must leave it at the passed current folder.
    if (key == QLatin1String("Directory")) {
        QCOMPARE(options.directory, place(loaded).toString());
        QVERIFY(QFileInfo(options.directory).isDir());
    } else {
        QCOMPARE(options.directory, current);
    }
}

void TestStoredStateData::folderThatCanNotBeMadeFallsBack()
{
    // A plain file where a parent folder should be.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto settings = store();
    settings->setValue("Directory", QString(blocker + QStringLiteral("/music")));
    const QString current = m_dir.filePath(QStringLiteral("fallback"));
    const StoredState::Options options = StoredState::loadOptions(*settings, {current, 0, 0, "mp3"}, kFormats);
    // The stored folder is dropped for the fallback, and the fallback is created instead.
    QCOMPARE(options.directory, current);
    QVERIFY(QFileInfo(current).isDir());
}

void TestStoredStateData::queriesOnLoad()
{
    auto settings = store();
    // Four entries are declared: index 0 has empty text and ID true, index 2 has text and no ID,
    // and indexes 1 and 3 are never written. Only index 2 loads, with ID false.
    settings->beginWriteArray("Queries", 4);
    settings->setArrayIndex(0);
    settings->setValue("Query", "");
    settings->setValue("ID", true);
    settings->setArrayIndex(2);
    settings->setValue("Query", "words");
    settings->endArray();
    const QList<StoredState::Query> queries = StoredState::loadQueries(*settings);
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries.first().text, QStringLiteral("words"));
    QCOMPARE(queries.first().id, false);

    // A damaged size claims more elements than anyone keeps.
    settings->setValue("Queries/size", 1000000000);
    QCOMPARE(StoredState::loadQueries(*settings).size(), 1);
    settings->setValue("Queries/size", -4);
    QCOMPARE(StoredState::loadQueries(*settings).size(), 0);
}

void TestStoredStateData::downloadsOnLoad()
{
    auto settings = store();
    // States 2, 4 and 0 load as stored; the text "lost", 7 and -1 each load as 0.
    const QList<QVariant> states = {2, 4, 0, "lost", 7, -1};
    // One more element than is written: seven declared, the seventh without keys, so six rows
    // load.
    settings->beginWriteArray("Tasks", states.size() + 1);
    for (int i = 0; i < states.size(); ++i) {
        settings->setArrayIndex(i);
        settings->setValue("State", states.at(i));
        settings->setValue("Destination", QStringLiteral("/music/%1.mp3").arg(i));
    }
    settings->endArray(); // the last element stays empty
    const QList<StoredState::Download> rows = StoredState::loadDownloads(*settings);
    QCOMPARE(rows.size(), states.size());
    QList<int> loaded;
    for (const StoredState::Download &row : rows)
        loaded << row.state;
    QCOMPARE(loaded, (QList<int>{2, 4, 0, 0, 0, 0}));
    // The last loaded row is index 5, so rows with refused states keep their place and their other
    // values.
    QCOMPARE(rows.last().destination, QStringLiteral("/music/5.mp3"));
}

void TestStoredStateData::resumeDataOnLoad_data()
{
    QTest::addColumn<QVariant>("bytes");
    QTest::addColumn<QVariant>("length");
    QTest::addColumn<bool>("kept");
    // Resume data is kept only when bytes are above zero and at most the stored length: 500 and
    // 1000 of 1000 are kept; 1001, 0, text or no length are not.
    QTest::newRow("half") << QVariant(500) << QVariant(1000) << true;
    QTest::newRow("whole, to be converted") << QVariant(1000) << QVariant(1000) << true;
    QTest::newRow("more than the length") << QVariant(1001) << QVariant(1000) << false;
    QTest::newRow("no bytes") << QVariant(0) << QVariant(1000) << false;
    QTest::newRow("bytes as text") << QVariant("half") << QVariant(1000) << false;
    QTest::newRow("no length") << QVariant(500) << QVariant() << false;
}

// What a row keeps of a partial download: read back as written, and
// unusable numbers give a download that starts from its first byte.
void TestStoredStateData::resumeDataOnLoad()
{
    QFETCH(QVariant, bytes);
    QFETCH(QVariant, length);
    QFETCH(bool, kept);
    auto settings = store();
    settings->beginWriteArray("Tasks", 1);
    settings->setArrayIndex(0);
    settings->setValue("State", 4);
    settings->setValue("Destination", QStringLiteral("/music/a.webm"));
    settings->setValue("Partial", QStringLiteral("/music/a.webm"));
    settings->setValue("PartialBytes", bytes);
    if (length.isValid())
        settings->setValue("PartialLength", length);
    // The ETag is stored with its quote marks and must come back with them.
    settings->setValue("ETag", QStringLiteral("\"v1\""));
    settings->endArray();
    const QList<StoredState::Download> rows = StoredState::loadDownloads(*settings);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().resume.isValid(), kept);
    if (!kept)
        return;
    const ResumePoint expected{QStringLiteral("/music/a.webm"), bytes.toLongLong(), length.toLongLong(), "\"v1\"", {}};
    QCOMPARE(rows.first().resume, expected);

    // Saved again as it was; a row without a partial file gets no such keys.
    StoredState::Download plain = rows.first();
    plain.resume = ResumePoint();
    StoredState::saveDownloads(*settings, {rows.first(), plain});
    QCOMPARE(StoredState::loadDownloads(*settings).first().resume, expected);
    settings->beginReadArray("Tasks");
    settings->setArrayIndex(1);
    // Row 1 is the cleared copy; none of the partial-download keys may be written for it.
    QVERIFY(!settings->contains("Partial") && !settings->contains("PartialBytes") && !settings->contains("ETag"));
    settings->endArray();
}

// The page a row's address was resolved from comes back after a restart; a
// row stored without one (an older store, or an address given directly)
// loads with none and is saved without its keys.
void TestStoredStateData::pageSourceOnLoad()
{
    auto settings = store();
    settings->beginWriteArray("Tasks", 1);
    settings->setArrayIndex(0);
    settings->setValue("State", 4);
    settings->setValue("Url", QUrl(QStringLiteral("http://127.0.0.1:1/videoplayback?expire=1")));
    settings->setValue("Destination", QStringLiteral("/music/old.webm"));
    settings->endArray();
    const QList<StoredState::Download> old = StoredState::loadDownloads(*settings);
    QCOMPARE(old.size(), 1);
    // A row stored without page keys loads with an invalid source.
    QVERIFY(!old.first().source.isValid());

    StoredState::Download row = old.first();
    row.source = PageSource{QUrl(QStringLiteral("http://127.0.0.1:1/watch?v=amberLan001")),
                            QStringLiteral("amberLan001"), QStringLiteral("yt-dlp"), 720};
    // Row 0 has a source and row 1 has none; reloading must return them in that order.
    StoredState::saveDownloads(*settings, {row, old.first()});
    const QList<StoredState::Download> rows = StoredState::loadDownloads(*settings);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).source, row.source);
    QVERIFY(!rows.at(1).source.isValid());
    settings->beginReadArray("Tasks");
    settings->setArrayIndex(1);
    // The row without a source must have none of the four page keys in the file.
    QVERIFY(!settings->contains("Page") && !settings->contains("VideoId") && !settings->contains("Source")
            && !settings->contains("MaxHeight"));
    settings->endArray();
}

void TestStoredStateData::failureReasonIsStoredWhenKnown()
{
    StoredState::Download failed;
    failed.title = QStringLiteral("Failed song");
    failed.state = 1;
    failed.url = QUrl(QStringLiteral("http://127.0.0.1:9/Failed"));
    failed.reason = QStringLiteral("Can not write file: No space left on device");
    StoredState::Download done = failed;
    done.title = QStringLiteral("Done song");
    done.state = 0;
    done.reason.clear();
    {
        auto settings = store();
        // The scope ends the QSettings, so the file is written before its bytes are read.
        StoredState::saveDownloads(*settings, {failed, done});
    }
    QFile written(m_dir.filePath(QStringLiteral("store.conf")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // Only the row that has one; a list without failures is written as before.
    QVERIFY(text.contains("1\\Reason=Can not write file: No space left on device\n"));
    QVERIFY(!text.contains("2\\Reason"));

    auto settings = store();
    const QList<StoredState::Download> rows = StoredState::loadDownloads(*settings);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).reason, failed.reason);
    QCOMPARE(rows.at(1).reason, QString());
}

QTEST_GUILESS_MAIN(TestStoredStateData)
void TestStoredStateData::windowAndStatisticsWhenNeverStored()
{
    auto settings = store();
    // Nothing stored gives a null geometry, not maximized, and usage statistics on.
    QVERIFY(StoredState::loadWindow(*settings).geometry.isNull());
    QVERIFY(!StoredState::loadWindow(*settings).maximized);
    QVERIFY(StoredState::loadUsageStatistics(*settings));
    StoredState::saveUsageStatistics(*settings, false);
    QVERIFY(!StoredState::loadUsageStatistics(*settings));
    // A geometry that is not a rectangle is refused, and the stored maximized flag then loads as
    // false as well.
    settings->setValue(QStringLiteral("Window geometry"), QStringLiteral("somewhere"));
    settings->setValue(QStringLiteral("Window maximized"), true);
    QVERIFY(StoredState::loadWindow(*settings).geometry.isNull());
    QVERIFY(!StoredState::loadWindow(*settings).maximized);
}

// Screens' free areas: a 1920 x 1040 primary and a 1280 x 1024 screen to
// its right. The window is at least 1087 x 721.
void TestStoredStateData::windowPlacement_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("placed");
    const QList<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    QTest::newRow("on the primary") << two << QRect(100, 100, 1200, 800) << QRect(100, 100, 1200, 800);
    QTest::newRow("on the second") << two << QRect(2000, 50, 1144, 721) << QRect(2000, 50, 1144, 721);
    // No screen holds the stored rectangle, so it moves onto the primary, kept inside it: x = 1920
    // - 1144 = 776 and y = 1040 - 721 = 319.
    QTest::newRow("its screen is gone") << two << QRect(5000, 3000, 1144, 721) << QRect(776, 319, 1144, 721);
    // From x 1800 the window has 120 pixels on the primary and 1024 on the second screen, so it
    // moves fully onto the second, to x = 1920.
    QTest::newRow("mostly on the second") << two << QRect(1800, 100, 1144, 721) << QRect(1920, 100, 1144, 721);
    // Too large for the second screen, it shrinks to that screen's whole free area.
    QTest::newRow("larger than its screen") << two << QRect(1900, -50, 1500, 1200) << QRect(1920, 0, 1280, 1024);
    // On an 800 x 600 screen the window still gets its least size, 1087 x 721, at the screen's
    // origin, reaching past the screen's edges.
    QTest::newRow("screen smaller than the window can be")
        << QList<QRect>{QRect(0, 0, 800, 600)} << QRect(10, 10, 1144, 721) << QRect(0, 0, 1087, 721);
    // Nothing stored, or no screen at all, gives a null rectangle.
    QTest::newRow("nothing stored") << two << QRect() << QRect();
    QTest::newRow("no screen") << QList<QRect>() << QRect(0, 0, 1144, 721) << QRect();
}

void TestStoredStateData::windowPlacement()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, stored);
    QFETCH(QRect, placed);
    QCOMPARE(WindowPlacement::fit(stored, screens, QSize(1087, 721)), placed);
}

#include "test_stored_state_data.moc"
