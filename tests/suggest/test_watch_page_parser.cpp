#include "tabs/WatchPageParser.h"

#include <QNetworkRequest>
#include <QtTest>

namespace {

// The stream map as the service writes it: the address escaped twice,
// ended by a JSON-escaped separator.
const char *const streamMap =
    "var cfg = {\"url_encoded_fmt_stream_map\": \"url=http%253A%252F%252Fmedia.example%252Fv%253Fid%253D7"
    "\\u0026quality=hd720\"};";

// The title goes in the span's title attribute while the span text says "shown", so a pass shows
// the attribute is read, not the text.
QString spanPage(const char *title)
{
    return QString::fromUtf8(streamMap)
           + QStringLiteral("<h1><span id=\"eow-title\" class=\"watch-title\" dir=\"ltr\" title=\"")
           + QString::fromUtf8(title) + QStringLiteral("\">shown</span></h1>");
}

QString playnavPage(const char *title)
{
    return QString::fromUtf8(streamMap)
           + QStringLiteral("\"html\": \"\\u003cdiv id=\\\"playnav-curvideo-title\\\" class=\\\"x\\\"\\u003e"
                            "\\u003ca href=\\\"/watch?v=abc\\\" class=\\\"y\\\"\\u003e")
           + QString::fromUtf8(title) + QStringLiteral("\\u003c/a\\u003e\\u003c/div\\u003e\"");
}

} // namespace

class TestWatchPageParser : public QObject
{
    Q_OBJECT
private slots:
    void streamAddress_data();
    void streamAddress();
    void title_data();
    void title();
    void unescapeContinuesAfterEachReplacement();
    void addressCheck_data();
    void addressCheck();
    void requestHeaders();
};

void TestWatchPageParser::streamAddress_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("address");

    // Both layers are decoded: %253A first becomes %3A and then a colon.
    QTest::newRow("escaped twice") << QString::fromUtf8(streamMap)
                                   << QStringLiteral("http://media.example/v?id=7");
    QTest::newRow("escaped once") << QStringLiteral("\"url_encoded_fmt_stream_map\": \"url=http%3A%2F%2Fm.example%2Fa\\u0026")
                                  << QStringLiteral("http://m.example/a");
    // %25 and %20 decode to a percent sign and a space, while %zz, not a valid escape, stays as
    // written.
    QTest::newRow("percent without escape kept")
        << QStringLiteral("\"url_encoded_fmt_stream_map\": \"url=http%3A%2F%2Fm.example%2F100%25%20off%zz\\u0026")
        << QStringLiteral("http://m.example/100% off%zz");
    // Without the map key no address is found, even though url= and the end marker are present.
    QTest::newRow("no map") << QStringLiteral("<html>url=http%3A%2F%2Fm\\u0026</html>") << QString();
    QTest::newRow("map without end") << QStringLiteral("\"url_encoded_fmt_stream_map\": \"url=http%3A%2F%2Fm")
                                     << QString();
    // The key must be followed by a colon and a space; with the space missing, nothing matches.
    QTest::newRow("map keyed differently") << QStringLiteral("\"url_encoded_fmt_stream_map\":\"url=http%3A\\u0026")
                                           << QString();
}

void TestWatchPageParser::streamAddress()
{
    QFETCH(QString, page);
    QFETCH(QString, address);
    QCOMPARE(WatchPageParser::streamAddress(page), address);
}

void TestWatchPageParser::title_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");

    QTest::newRow("span layout") << spanPage("Daft Punk - One More Time") << QStringLiteral("Daft Punk - One More Time");
    // HTML entities in the attribute are decoded.
    QTest::newRow("span layout entities")
        << spanPage("Tom &amp; Jerry &quot;Live&quot; &#39;99") << QStringLiteral("Tom & Jerry \"Live\" '99");
    QTest::newRow("span layout keeps escapes") << spanPage("a\\u0026b") << QStringLiteral("a\\u0026b");
    QTest::newRow("span layout utf-8") << spanPage("Beyonc\xc3\xa9 - Halo") << QStringLiteral("Beyonc\u00e9 - Halo");
    // In the playnav layout the escapes are undone, whatever the case of the hex digits.
    QTest::newRow("playnav layout") << playnavPage("Simon \\u0026 Garfunkel") << QStringLiteral("Simon & Garfunkel");
    QTest::newRow("playnav layout mixed case hex")
        << playnavPage("caf\\u00E9 \\u00e9t\\u00e9") << QStringLiteral("caf\u00e9 \u00e9t\u00e9");
    QTest::newRow("playnav layout escaped entity") << playnavPage("Rock \\u0026amp; Roll")
                                                   << QStringLiteral("Rock & Roll");
    // With the span present the second layout is never consulted, even
    // when the span's own attribute is missing.
    QTest::newRow("span without attribute")
        << (QStringLiteral("<span id=\"eow-title\">x</span>") + playnavPage("other")) << QString();
    // Without the link, no title is returned.
    QTest::newRow("playnav without link")
        << QStringLiteral("id=\\\"playnav-curvideo-title\\\" \\u003ex\\u003c") << QString();
    QTest::newRow("no title") << QString::fromUtf8(streamMap) << QString();
}

void TestWatchPageParser::title()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    QCOMPARE(WatchPageParser::title(page), title);
}

void TestWatchPageParser::unescapeContinuesAfterEachReplacement()
{
    // "\u005c" yields a backslash that must not start a new escape.
    QCOMPARE(WatchPageParser::unescapeUnicode(QStringLiteral("\\u005cu0041 \\u0041 \\u12 \\uZZZZ")),
             QStringLiteral("\\u0041 A \\u12 \\uZZZZ"));
}

void TestWatchPageParser::addressCheck_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("id");

    // The id comes from v wherever it sits in the query, or from the /v/ path.
    QTest::newRow("v first") << QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=x") << true
                             << QStringLiteral("dQw4w9WgXcQ");
    QTest::newRow("v later") << QStringLiteral("http://www.youtube.com/watch?feature=x&v=dQw4w9WgXcQ") << true
                             << QStringLiteral("dQw4w9WgXcQ");
    QTest::newRow("id in path") << QStringLiteral("http://www.youtube.com/v/dQw4w9WgXcQ") << true
                                << QStringLiteral("dQw4w9WgXcQ");
    // A watch-host address without an id is still accepted; videoId then gives empty text.
    QTest::newRow("no id") << QStringLiteral("http://www.youtube.com/") << true << QString();
    // The bare-domain and upper-case rows are rejected, yet videoId still extracts the id from
    // them.
    QTest::newRow("bare domain") << QStringLiteral("http://youtube.com/watch?v=dQw4w9WgXcQ") << false
                                 << QStringLiteral("dQw4w9WgXcQ");
    QTest::newRow("other case") << QStringLiteral("http://WWW.YOUTUBE.COM/watch?v=a") << false << QStringLiteral("a");
    QTest::newRow("short text") << QStringLiteral("abc") << false << QString();
}

void TestWatchPageParser::addressCheck()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QFETCH(QString, id);
    // The two checks are independent: whether an address is accepted does not decide whether an id
    // is returned.
    QCOMPARE(WatchPageParser::isWatchPageAddress(url), accepted);
    QCOMPARE(WatchPageParser::videoId(url), id);
}

void TestWatchPageParser::requestHeaders()
{
    // The request keeps the address unchanged and sets browser-like headers, which the URL-entry
    // test also sees arriving at the sandbox.
    const QNetworkRequest request =
        WatchPageParser::makeRequest(QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    QCOMPARE(request.url(), QUrl(QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ")));
    QVERIFY(request.rawHeader("User-agent").startsWith("Mozilla/5.0 (Windows; U; Windows NT 5.1;"));
    QCOMPARE(request.rawHeader("Accept"), QByteArray("text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2"));
    QCOMPARE(request.rawHeader("Accept-Charset"), QByteArray("utf-8"));
}

// A QCoreApplication is enough, since building a QNetworkRequest sends nothing.
QTEST_GUILESS_MAIN(TestWatchPageParser)
#include "test_watch_page_parser.moc"
