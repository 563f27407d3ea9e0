// Reading what yt-dlp prints, and the command lines the plug-in gives it.
#include "plugins/ytdlp/FlatListing.h"
#include "plugins/ytdlp/YtDlpSearch.h"

#include <QtTest>

namespace {
// JSON written with single quotes, for legibility.
QByteArray json(const char *text)
{
    // Every quote character in the text is replaced, not only the delimiters, so no value in these
    // fixtures can itself hold a literal single quote.
    return QByteArray(text).replace('\x27', '\x22');
}
} // namespace

class TestYtDlpOutput : public QObject
{
    Q_OBJECT
private slots:
    // Each row is one line of yt-dlp output with the kind parse should return; artist and page are
    // only compared when that kind is Result.
    void listingLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("page");
        const int result = FlatListing::Result;
        const int skipped = FlatListing::Skipped;
        const int notJson = FlatListing::NotJson;
        // The title "A - B - C" expects the artist "A", the text before the first " - ", and the
        // page comes from webpage_url even though url is also present.
        QTest::newRow("result") << json("{'id':'abc','title':'A - B - C','duration':61.5,"
                                              "'url':'https://v.example/watch?v=abc','webpage_url':'https://v.example/w/abc'}")
                                << result << "A" << "https://v.example/w/abc";
        // Without webpage_url the url field becomes the page, and a title with no separator is
        // taken whole as the artist.
        QTest::newRow("page from url") << json("{'id':'abc','title':'Just a title','duration':3,'url':'https://v.example/x'}")
                                       << result << "Just a title" << "https://v.example/x";
        // Live entries are skipped whether live_status or is_live marks them, and the next row
        // shows a duration does not rescue them.
        QTest::newRow("live, no duration")
            << json("{'id':'abc','title':'T','duration':null,'url':'u','live_status':'is_live'}") << skipped
            << QString() << QString();
        QTest::newRow("live with a duration")
            << json("{'id':'abc','title':'T','duration':5,'url':'u','is_live':true}") << skipped << QString()
            << QString();
        QTest::newRow("no duration") << json("{'id':'abc','title':'T','url':'u'}") << skipped << QString()
                                     << QString();
        // A duration given as text is skipped rather than converted to a number.
        QTest::newRow("duration as text") << json("{'id':'abc','title':'T','duration':'5','url':'u'}")
                                          << skipped << QString() << QString();
        QTest::newRow("zero duration") << json("{'id':'abc','title':'T','duration':0,'url':'u'}") << skipped
                                       << QString() << QString();
        QTest::newRow("no id") << json("{'title':'T','duration':5,'url':'u'}") << skipped << QString()
                               << QString();
        QTest::newRow("no page") << json("{'id':'abc','title':'T','duration':5}") << skipped << QString()
                                 << QString();
        // Progress text and truncated JSON count as NotJson, not Skipped; the array row shows that
        // valid JSON that is not an object is also NotJson.
        QTest::newRow("progress text") << QByteArray("[youtube:search] Downloading page 1") << notJson << QString()
                                       << QString();
        QTest::newRow("cut off") << json("{'id':'abc','title':") << notJson << QString() << QString();
        QTest::newRow("array") << QByteArray("[1,2]") << notJson << QString() << QString();
    }
    void listingLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QString, artist);
        QFETCH(QString, page);
        FlatListing::Entry entry;
        QCOMPARE(int(FlatListing::parse(line, &entry)), kind);
        // After Skipped or NotJson the entry's fields are left unchecked, so these rows say
        // nothing about what parse writes into it.
        if (kind == FlatListing::Result) {
            QCOMPARE(entry.artist, artist);
            QCOMPARE(entry.page, page);
            QCOMPARE(entry.videoId, QStringLiteral("abc"));
        }
    }

    // parseResolved keeps only string-valued http_headers and serialises them as compact JSON: the
    // numeric X is dropped, leaving a single User-Agent key.
    void resolvedObject()
    {
        FlatListing::Resolved resolved;
        QVERIFY(FlatListing::parseResolved(
            json("{'url':'http://h/m.webm','title':'T','duration':12,'http_headers':{'User-Agent':'UA','X':3}}"),
            &resolved));
        QCOMPARE(resolved.link, QStringLiteral("http://h/m.webm"));
        QCOMPARE(resolved.duration, 12.0);
        // Only text values are headers.
        QCOMPARE(resolved.headers, QString::fromLatin1(json("{'User-Agent':'UA'}")));
        // A file: address is refused just like a missing url, and parseResolved then returns
        // false.
        QVERIFY(!FlatListing::parseResolved(json("{'url':'file:///etc/passwd'}"), &resolved));
        QVERIFY(!FlatListing::parseResolved(json("{'title':'no address'}"), &resolved));
    }

    void versionDates()
    {
        // The first three dot-separated numbers form the date; the time-of-day part and the
        // trailing newline in the next case are ignored.
        QCOMPARE(FlatListing::versionDate(QStringLiteral("2023.03.04")), QDate(2023, 3, 4));
        QCOMPARE(FlatListing::versionDate(QStringLiteral("2024.10.22.232615\n")), QDate(2024, 10, 22));
        QVERIFY(!FlatListing::versionDate(QStringLiteral("unknown")).isValid());
        // Month 13 and day 40 give an invalid date rather than being rolled over into a later
        // month.
        QVERIFY(!FlatListing::versionDate(QStringLiteral("2023.13.40")).isValid());
    }

    // The phrase can never be read as an option: it is one argument after "--".
    void phraseIsOneArgumentAfterTheOptions()
    {
        // Caller options come after the fixed listing options and before "--", with the empty
        // value kept as its own argument; the phrase gets the ytsearch150: prefix, so yt-dlp is
        // asked for up to 150 results.
        const QStringList arguments =
            YtDlpSearch::searchArguments({QStringLiteral("--proxy"), QStringLiteral("")}, QStringLiteral("--exec rm x"));
        QCOMPARE(arguments, (QStringList{"--flat-playlist", "--dump-json", "--proxy", "", "--",
                                         "ytsearch150:--exec rm x"}));
        // A height of 360 becomes the selector best[height<=360]/best, which falls back to plain
        // best when no format is that low.
        QCOMPARE(YtDlpSearch::resolveArguments({}, QStringLiteral("-x"), 360),
                 (QStringList{"--dump-json", "--no-playlist", "-f", "best[height<=360]/best", "--", "-x"}));
    }
};

QTEST_GUILESS_MAIN(TestYtDlpOutput)
#include "test_ytdlp_output.moc"
