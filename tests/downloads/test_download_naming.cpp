/*
 * Unit-tests the parts of downloading that need no window or network. These are ConvertParser's
 * reading of ffmpeg's console text, ConvertCommand's argument lists and converter lookup,
 * DownloadPath's file naming and free-name search, and Utils' size and title display. Most tests
 * are data-driven: a _data slot adds columns and rows, and the matching slot fetches one row and
 * compares a single call's result against it. Paths are plain strings under fixed folders such as
 * /m, and only converterLookup creates files on disk.
 */
#include "downloads/ConvertCommand.h"
#include "downloads/ConvertParser.h"
#include "downloads/DownloadPath.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// The widget-free parts of a download: reading ffmpeg's output, the
// converter's command line and the names of downloaded files.
class TestDownloadNaming : public QObject
{
    Q_OBJECT
private slots:
    void substr_data();
    void substr();
    void outputMarkers_data();
    void outputMarkers();
    void conversionProgress_data();
    void conversionProgress();
    void finalSizeText();
    void formatSize_data();
    void formatSize();
    void commandForQuality_data();
    void commandForQuality();
    void commandKeepsSpecialPathsWhole();
    void commandCarriesTagsAsSingleArguments();
    void converterLookup();
    void fileName_data();
    void fileName();
    void freePath();
    void shownTitle_data();
    void shownTitle();
};

void TestDownloadNaming::substr_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    QTest::newRow("between") << "a [x y] b" << "[" << "]" << "x y";
    // Blanks between the markers survive untrimmed: after 'Lsize=' and two spaces, two more spaces
    // remain before 1234, giving '  1234'.
    QTest::newRow("blanks kept") << "Lsize=    1234kB " << "Lsize=  " << "kB " << "  1234";
    QTest::newRow("no first") << "abc" << "[" << "]" << "";
    // The second marker counts only after the first: the ']' before '[' is ignored and none
    // follows it, so the result is empty.
    QTest::newRow("no second after first") << "] a [ b" << "[" << "]" << "";
    QTest::newRow("empty between") << "[]" << "[" << "]" << "";
}

void TestDownloadNaming::substr()
{
    QFETCH(QString, input);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    QCOMPARE(ConvertParser::getSubstr(input, first, second), expected);
}

void TestDownloadNaming::outputMarkers_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("time");
    QTest::addColumn<qint64>("size");
    QTest::newRow("duration line")
        << "  Duration: 00:03:25.67, start: 0.000000, bitrate: 128 kb/s\n" << 205 << 0 << qint64(0);
    QTest::newRow("progress line")
        << "size=     512kB time=00:01:42.50 bitrate= 320.0kbits/s speed=40x\r" << 0 << 102 << qint64(0);
    // A one-digit hour still parses: 1*3600 + 2*60 + 3 = 3723.
    QTest::newRow("hours") << "Duration: 1:02:03.00, start" << 3723 << 0 << qint64(0);
    // Time must be in h:mm:ss form; a bare seconds value yields 0.
    QTest::newRow("bare seconds do not parse") << "time=102.50 bitrate=" << 0 << 0 << qint64(0);
    QTest::newRow("time not available") << "size=0kB time=N/A bitrate=N/A\r" << 0 << 0 << qint64(0);
    // Lsize=1234kB becomes 1234*1024 = 1263616 bytes and the time gives 205; the Duration parser
    // finds nothing in this chunk.
    QTest::newRow("final report")
        << "video:0kB audio:1234kB\nLsize=    1234kB time=00:03:25.60 bitrate= 320.0kbits/s\n" << 0 << 205
        << qint64(1263616);
    // A size that is not a number reads as 0.
    QTest::newRow("unparsable size") << "Lsize=   abckB " << 0 << 0 << qint64(0);
    QTest::newRow("empty") << "" << 0 << 0 << qint64(0);
}

void TestDownloadNaming::outputMarkers()
{
    QFETCH(QString, chunk);
    QFETCH(int, duration);
    QFETCH(int, time);
    QFETCH(qint64, size);
    QCOMPARE(ConvertParser::getDurationFromOutput(chunk), duration);
    QCOMPARE(ConvertParser::getTimeConvertProgressFormOutput(chunk), time);
    QCOMPARE(ConvertParser::getSizeConvertingFile(chunk), size);
}

void TestDownloadNaming::conversionProgress_data()
{
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("progress");
    // The rows fit 50 + 50*time/duration rounded down: 102/205*50 = 24.88 gives 74, one second
    // gives 50.24 and so 50, and the full duration gives 100.
    QTest::newRow("half way through the second half") << 102 << 205 << 74;
    QTest::newRow("start") << 1 << 205 << 50;
    QTest::newRow("end") << 205 << 205 << 100;
    // A zero in either value means unknown and is reported as -1 instead of a percentage.
    QTest::newRow("duration unknown") << 102 << 0 << -1;
    QTest::newRow("time unknown") << 0 << 205 << -1;
}

void TestDownloadNaming::conversionProgress()
{
    QFETCH(int, time);
    QFETCH(int, duration);
    QFETCH(int, progress);
    QCOMPARE(ConvertParser::conversionProgress(time, duration), progress);
}

void TestDownloadNaming::finalSizeText()
{
    const QString chunk = QStringLiteral("Lsize=    1234kB time=00:00:01.00");
    QVERIFY(ConvertParser::hasFinalSize(chunk));
    // A progress line, size= without the L, is not the final report.
    QVERIFY(!ConvertParser::hasFinalSize(QStringLiteral("size=    1234kB time=00:00:01.00")));
    // 1263616 / 1048576 = 1.205..., shown with two decimals as 1.21 MB.
    QCOMPARE(Utils::formatSize(ConvertParser::getSizeConvertingFile(chunk)), QStringLiteral("1.21 MB"));
}

void TestDownloadNaming::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Each unit starts only above 1024 of the one below: exactly 1024 bytes stay bytes with no
    // decimals, while the larger units in these rows show two.
    QTest::newRow("1 KiB is bytes") << qint64(1024) << "1024 B";
    QTest::newRow("1 MiB is KB") << qint64(1048576) << "1024.00 KB";
    QTest::newRow("1 GiB is MB") << qint64(1073741824) << "1024.00 MB";
    // One byte past 1 GiB switches to GB: 1073741825 / 1073741824 shows as 1.00.
    QTest::newRow("above 1 GiB") << qint64(1073741825) << "1.00 GB";
    QTest::newRow("5 GiB") << qint64(5) * 1073741824 << "5.00 GB";
}

void TestDownloadNaming::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(Utils::formatSize(bytes), text);
}

void TestDownloadNaming::commandForQuality_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<bool>("audioOnly");
    QTest::newRow("audio") << "audio" << true;
    QTest::newRow("hd720") << "hd720" << false;
    QTest::newRow("cga") << "cga" << false;
}

void TestDownloadNaming::commandForQuality()
{
    QFETCH(QString, quality);
    QFETCH(bool, audioOnly);
    const QStringList args = ConvertCommand::arguments(QStringLiteral("/d/in.tmp"), QStringLiteral("/d/out.mp3"),
                                                       quality);
    // Audio output drops video with -vn and has no -s; each video quality passes its own name as
    // the -s value, for example -s hd720.
    QCOMPARE(args.contains(QStringLiteral("-vn")), audioOnly);
    const int size = args.indexOf(QStringLiteral("-s"));
    if (audioOnly) {
        QCOMPARE(size, -1);
    } else {
        QVERIFY(size >= 0);
        QCOMPARE(args.value(size + 1), quality);
    }
    // -sameq must not appear for any quality.
    QVERIFY(!args.contains(QStringLiteral("-sameq")));
    // Each option must be followed by its value; a missing option gives indexOf -1 and so
    // value(0), which fails unless the first argument happens to equal the value.
    for (const QString &pair : {QStringLiteral("-ac 2"), QStringLiteral("-ar 44100"), QStringLiteral("-ab 320k")}) {
        const QStringList parts = pair.split(QLatin1Char(' '));
        QCOMPARE(args.value(args.indexOf(parts.at(0)) + 1), parts.at(1));
    }
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("/d/in.tmp"));
    // The list ends with -y and then the output, so the output is the last argument.
    QCOMPARE(args.mid(args.size() - 2), (QStringList{QStringLiteral("-y"), QStringLiteral("/d/out.mp3")}));
}

void TestDownloadNaming::commandKeepsSpecialPathsWhole()
{
    // Each path is one argument, whatever it holds; relative names become
    // absolute so they cannot pass for options or protocols.
    const QString input = QStringLiteral("/tmp/my \"folder\"/a b.tmp");
    const QString output = QStringLiteral("/tmp/my \"folder\"/x; rm -rf $HOME.mp3");
    const QStringList args = ConvertCommand::arguments(input, output, QStringLiteral("audio"));
    // The quotes, spaces and semicolon stay inside single arguments, neither quoted nor split.
    QVERIFY(args.contains(input));
    QCOMPARE(args.last(), output);

    const QStringList relative =
        ConvertCommand::arguments(QStringLiteral("-x.tmp"), QStringLiteral("pipe:1.mp3"), QStringLiteral("audio"));
    // '-x.tmp' must come back as the current folder's absolute path to it, and 'pipe:1.mp3'
    // likewise as a file under the current folder.
    QCOMPARE(relative.value(relative.indexOf(QStringLiteral("-i")) + 1), QDir::current().absoluteFilePath("-x.tmp"));
    QCOMPARE(relative.last(), QDir::current().absoluteFilePath("pipe:1.mp3"));
}

void TestDownloadNaming::commandCarriesTagsAsSingleArguments()
{
    // Each tag is one argument whatever it holds; a NUL, which would cut it
    // short, is dropped; an empty value is left out.
    const ConvertCommand::Tags tags{QStringLiteral("-y \"x\" $(id)\n\u6771\u4eac") + QChar(0) + QStringLiteral("!"),
                                    QString()};
    const QStringList args =
        ConvertCommand::arguments(QStringLiteral("/d/in.tmp"), QStringLiteral("/d/out.mp3"), QStringLiteral("audio"), tags);
    const int at = args.indexOf(QStringLiteral("-metadata"));
    QVERIFY(at > 0);
    // The NUL is gone and the text after it joins on; the newline, quotes and $(id) are kept as
    // they are.
    QCOMPARE(args.value(at + 1), QStringLiteral("title=-y \"x\" $(id)\n\u6771\u4eac!"));
    QCOMPARE(args.count(QStringLiteral("-metadata")), 1);
    QCOMPARE(args.mid(args.size() - 2), (QStringList{QStringLiteral("-y"), QStringLiteral("/d/out.mp3")}));
    // A raw stream has no place for them.
    QVERIFY(!ConvertCommand::arguments(QStringLiteral("/d/in.tmp"), QStringLiteral("/d/out.ac3"),
                                       QStringLiteral("audio"), tags)
                 .contains(QStringLiteral("-metadata")));
}

void TestDownloadNaming::converterLookup()
{
    QTemporaryDir work, beside;
    QVERIFY(work.isValid() && beside.isValid());
    // Creates an empty ffmpeg/ffmpeg file in a folder; an empty file is enough for the lookup to
    // pick it.
    const auto bundle = [](const QTemporaryDir &dir) {
        QFile file(dir.filePath(QStringLiteral("ffmpeg/ffmpeg")));
        return QDir(dir.path()).mkdir(QStringLiteral("ffmpeg")) && file.open(QIODevice::WriteOnly);
    };
    const QStringList folders{work.path(), beside.path()};
    // With no bundled copy in either folder, the bare program name comes back, in both the
    // single-folder and the list form.
    QCOMPARE(ConvertCommand::program(work.path()), QStringLiteral("ffmpeg"));
    QCOMPARE(ConvertCommand::program(folders), QStringLiteral("ffmpeg"));
    // Beside the executable (the second folder) when the working folder has none.
    QVERIFY(bundle(beside));
    QCOMPARE(ConvertCommand::program(folders), beside.filePath(QStringLiteral("ffmpeg/ffmpeg")));
    // The working folder's own copy comes first.
    QVERIFY(bundle(work));
    QCOMPARE(ConvertCommand::program(folders), work.filePath(QStringLiteral("ffmpeg/ffmpeg")));
    // The single-folder form finds the same copy once the working folder has one.
    QCOMPARE(ConvertCommand::program(work.path()), work.filePath(QStringLiteral("ffmpeg/ffmpeg")));
}

void TestDownloadNaming::fileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("nameOnly"); // the video-address downloads' rule
    // Each forbidden character, here '/', ':' and '?', becomes one '%'.
    QTest::newRow("forbidden characters") << "/music" << "AC/DC: Back?" << "mp3" << "/music/AC%DC% Back%.mp3" << false;
    QTest::newRow("all nine") << "/m" << "a\\b/c:d*e?f\"g<h>i|j" << "ogg" << "/m/a%b%c%d%e%f%g%h%i%j.ogg" << false;
    // An empty format adds no dot.
    QTest::newRow("no format") << "/m" << "Song" << "" << "/m/Song" << false;
    const QString longTitle(300, QLatin1Char('x'));
    // Folder, separator and name stop at 200 characters before the extension: '/m/' is 3, so 197
    // of the 300 x's remain, then '.mp4'.
    QTest::newRow("cut to 200 before the extension")
        << "/m" << longTitle << "mp4" << QStringLiteral("/m/") + QString(197, QLatin1Char('x')) + ".mp4" << false;
    // 196 characters of folder and name, then a character outside the BMP
    // that must not be cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");
    // '/m/' plus 196 y's makes 199; the next character takes two code units and would reach 201,
    // so it goes whole, along with the 'zz' after it.
    QTest::newRow("surrogate pair kept whole")
        << "/m" << QString(196, QLatin1Char('y')) + emoji + "zz" << "mp3"
        << QStringLiteral("/m/") + QString(196, QLatin1Char('y')) + ".mp3" << false;
    const QString deepFolder = QStringLiteral("/") + QString(220, QLatin1Char('d'));
    // '/' plus 220 d's already passes 200, yet one character of the name is kept, so 'Song'
    // becomes 'S'.
    QTest::newRow("long folder keeps a name") << deepFolder << "Song" << "mp3" << deepFolder + "/S.mp3" << false;
    // buildPathInFolder limits the name alone, so the deep folder costs nothing and 'Clip: one' is
    // kept whole.
    QTest::newRow("name only: deep folder keeps the whole name")
        << deepFolder << "Clip: one" << "avi" << deepFolder + "/Clip% one.avi" << true;
    // The name with its extension is cut to 240 bytes: 236 x's plus '.mp4'.
    QTest::newRow("name only: long name cut to 240 bytes")
        << deepFolder << longTitle << "mp4" << deepFolder + "/" + QString(236, QLatin1Char('x')) + ".mp4" << true;
    QTest::newRow("name only: forbidden characters, no format")
        << "/m" << "a/b" << "" << "/m/a%b" << true;
    // Characters that reorder or hide text go like control characters.
    QTest::newRow("right-to-left override")
        << "/m" << QStringLiteral("Song \u202Egpj.exe") << "mp3" << "/m/Song %gpj.exe.mp3" << false;
    QTest::newRow("embeddings and isolates")
        << "/m" << QStringLiteral("a\u202Ab\u202Cc\u2067d\u2069") << "" << "/m/a%b%c%d%" << false;
    QTest::newRow("line breaks and separators")
        << "/m" << QStringLiteral("one\ntwo\u2028three\u2029four") << "ogg" << "/m/one%two%three%four.ogg" << false;
    // A format character taking two code units becomes a single '%'.
    QTest::newRow("format character outside the BMP")
        << "/m" << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") + "b" << "mp3" << "/m/a%b.mp3" << false;
    // A lone high surrogate becomes '%' like a control character.
    QTest::newRow("broken surrogate pair") << "/m" << QStringLiteral("a") + QChar(0xD83C) + "b" << "mp3"
                                           << "/m/a%b.mp3" << false;
    QTest::newRow("soft hyphen") << "/m" << QStringLiteral("Hyphen\u00ADated") << "mp3" << "/m/Hyphen%ated.mp3" << false;
    // Nothing visible is no title: the same fallback as an empty one.
    QTest::newRow("empty title") << "/m" << "" << "mp3" << "/m/%.mp3" << false;
    QTest::newRow("zero-width only") << "/m" << QStringLiteral("\u200B\u200D\uFEFF") << "mp3" << "/m/%.mp3" << false;
    QTest::newRow("control characters only") << "/m" << QStringLiteral("\x01\n\x7f") << "" << "/m/%" << false;
    // Each dot becomes '%', so '..' cannot name the parent folder.
    QTest::newRow("only dots") << "/m" << ".." << "" << "/m/%%" << false;
    // A folder that leaves room for one or two characters of a name that
    // starts with dots: cut there, the path would be the folder or its parent.
    const QString folder198 = QStringLiteral("/") + QString(197, QLatin1Char('d'));
    // '/' plus 197 d's is 198 characters and the separator makes 199, so '.hidden' is cut to '.',
    // which then becomes '%'.
    QTest::newRow("cut to a dot") << folder198 << ".hidden" << "" << folder198 + "/%" << false;
    // A folder one character shorter leaves room for two, so '..' becomes '%%'.
    QTest::newRow("cut to two dots") << folder198.left(197) << "..hidden" << "" << folder198.left(197) + "/%%" << false;
    // The extension does not count toward the 200, so the cut and the '%' are the same with mp3.
    QTest::newRow("cut to a dot, with a format") << folder198 << ".hidden" << "mp3" << folder198 + "/%.mp3" << false;
}

void TestDownloadNaming::fileName()
{
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QFETCH(bool, nameOnly);
    QCOMPARE(nameOnly ? DownloadPath::buildPathInFolder(folder, title, format)
                      : DownloadPath::buildPath(folder, title, format),
             expected);
}

void TestDownloadNaming::freePath()
{
    // The plain name and its (1) form are taken, so the first free one is (2).
    QSet<QString> taken{QStringLiteral("/m/AC%2DC.mp3"), QStringLiteral("/m/AC%2DC (1).mp3")};
    auto isTaken = [&taken](const QString &path) { return taken.contains(path); };
    QCOMPARE(DownloadPath::freePath(QStringLiteral("/m/Free.mp3"), isTaken), QStringLiteral("/m/Free.mp3"));
    // "%2" in a name must come through as it is.
    QCOMPARE(DownloadPath::freePath(QStringLiteral("/m/AC%2DC.mp3"), isTaken), QStringLiteral("/m/AC%2DC (2).mp3"));
    taken.insert(QStringLiteral("/m.d/Song"));
    // The dot in the folder name is not an extension: 'Song' has none, so the number goes at the
    // end.
    QCOMPARE(DownloadPath::freePath(QStringLiteral("/m.d/Song"), isTaken), QStringLiteral("/m.d/Song (1)"));
}

void TestDownloadNaming::shownTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    // For display, directional overrides, embeddings and isolates are removed, not replaced by '%'
    // as in file names.
    QTest::newRow("right-to-left override") << QStringLiteral("Song \u202Egpj.exe") << "Song gpj.exe";
    QTest::newRow("embeddings and isolates")
        << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069") << "abcdefg";
    // Marks and joiners cannot override the order of letters; they stay.
    const QString arabic = QStringLiteral("\u0639\u0631\u0628\u064A\u200F - Song");
    QTest::newRow("right-to-left mark kept") << arabic << arabic;
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("joined emoji kept") << family << family;
    // Characters forbidden in file names are shown unchanged.
    QTest::newRow("plain") << "AC/DC: Back?" << "AC/DC: Back?";
}

void TestDownloadNaming::shownTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(Utils::shownTitle(title), shown);
}

QTEST_GUILESS_MAIN(TestDownloadNaming)
#include "test_download_naming.moc"
