// The sandbox's replies held to what the program reads from them: feed
// element names, the twice-decoded stream map, signatures, ranges, faults,
// watch pages, suggestions, vendor answers and the control side.

#include "HttpProbe.h"
#include "StreamMapReader.h"

#include "sandbox/SandboxServer.h"
#include "tests/support/SandboxFixture.h"
#include "tests/support/SandboxProcess.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Sent as the User-Agent on feed and info requests; requestLogAndLatency checks that the log keeps
// it verbatim.
const char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:17.0) Gecko/20100101 Firefox/17.0";

// The feed address the search builds for a phrase.
QUrl feedUrl(const QString& phrase, int start)
{
    // Only spaces and ampersands are rewritten, so "rock & roll" gives q=rock+%26+roll. Accents
    // and other characters are left for QUrl to encode.
    QString q = phrase;
    q.replace(QLatin1Char(' '), QLatin1Char('+'));
    q.replace(QLatin1Char('&'), QStringLiteral("%26"));
    return QUrl(QStringLiteral("http://gdata.youtube.com/feeds/api/videos?q=%1&start-index=%2&max-results=50"
                               "&strict=true&prettyprint=true")
                    .arg(q)
                    .arg(start));
}

QUrl infoUrl(const QString& id)
{
    return QUrl(QStringLiteral("http://www.youtube.com/get_video_info?el=embedded&ps=default"
                               "&eurl=http://brisklane.example/&hl=en_US&video_id=%1")
                    .arg(id));
}

// hasSeconds separates an absent seconds attribute from one that is present but empty. id stays
// empty when the player address has no "watch?v=".
struct FeedEntry {
    QString id;
    QString title;
    QString seconds;
    bool hasSeconds = false;
    QString player;
};

// Reads entries the way the search does: qualified names, no namespace
// processing. ok is false when the document does not parse.
QList<FeedEntry> readFeed(const QByteArray& body, bool* ok)
{
    QList<FeedEntry> list;
    QDomDocument doc;
    *ok = doc.setContent(body, false);
    const QDomNodeList entries = doc.elementsByTagName(QStringLiteral("entry"));
    for (int i = 0; i < entries.size(); ++i) {
        // A missing group or child yields a null element, whose text and attributes read as empty,
        // so a sparse entry still becomes a FeedEntry with empty fields.
        const QDomElement group = entries.at(i).firstChildElement(QStringLiteral("media:group"));
        FeedEntry e;
        e.title = group.firstChildElement(QStringLiteral("media:title")).text();
        const QDomElement duration = group.firstChildElement(QStringLiteral("yt:duration"));
        e.hasSeconds = duration.hasAttribute(QStringLiteral("seconds"));
        e.seconds = duration.attribute(QStringLiteral("seconds"));
        e.player = group.firstChildElement(QStringLiteral("media:player")).attribute(QStringLiteral("url"));
        // The id is the 11 characters after "watch?v="; for example ".../watch?v=amberLan001&x=1"
        // gives "amberLan001".
        const int at = e.player.indexOf(QStringLiteral("watch?v="));
        if (at >= 0)
            e.id = e.player.mid(at + 8, 11);
        list.append(e);
    }
    return list;
}

// Names come back in query order with repeats kept, so comparing lists checks order as well as
// membership.
QStringList queryNames(const QUrl& url)
{
    QStringList names;
    for (const auto& item : QUrlQuery(url).queryItems())
        names.append(item.first);
    return names;
}

} // namespace

class TestSandboxService : public QObject {
    Q_OBJECT

private slots:
    // QTest runs initTestCase once before all tests, init before each test and each data row, and
    // cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void feedSearch_data();
    void feedSearch();
    void feedEntryQuirks_data();
    void feedEntryQuirks();
    void feedFaults_data();
    void feedFaults();
    void feedBombAndOversizedBody();

    void streamMapDecodesTwice_data();
    void streamMapDecodesTwice();
    void unusableVideoInfo_data();
    void unusableVideoInfo();
    void tamperedAddressIsForbidden_data();
    void tamperedAddressIsForbidden();

    void ranges_data();
    void ranges();
    void streamFaults_data();
    void streamFaults();
    void silentHeadEndsWhenClientLeaves();
    void zeroLengthOnlyOnFirstGet();
    void droppedAndLengthlessBodies();
    void clientLeavingMidBodyIsHarmless();
    void resumeAndRetryStreams();

    void watchPage_data();
    void watchPage();
    void suggestions();
    void vendorAnswers_data();
    void vendorAnswers();
    void requestLogAndLatency();
    void concurrentRequestsWaitTheirOwnLatency();

    void stallsHoldUntilStopAndStopIsPrompt();
    void executableAnswersAsProxyAndEndsOnSignal();

private:
    // One sandbox is shared by every test function; init resets it between them.
    SandboxFixture m_sandbox;
};

void TestSandboxService::initTestCase()
{
    QVERIFY(m_sandbox.start());
    QVERIFY(m_sandbox.port() > 0);
    // Tests that need other media prepare them themselves, as resumeAndRetryStreams does.
    QVERIFY(m_sandbox.prepareMedia({ QStringLiteral("amberLan001"), QStringLiteral("amberLan002"),
        QStringLiteral("amberLan003"), QStringLiteral("gcrSparam01"), QStringLiteral("zoeVal-0001"),
        QStringLiteral("copperFx001"), QStringLiteral("redir302001"), QStringLiteral("redirChain1"),
        QStringLiteral("fallback341"), QStringLiteral("zeroLen0001"), QStringLiteral("zeroOnce001"),
        QStringLiteral("noLength001"), QStringLiteral("dropConn001"), QStringLiteral("headHang001") }));
}

void TestSandboxService::init()
{
    // Clearing the request log and settings lets each test count log entries and change settings
    // from a known start.
    m_sandbox.reset();
}

void TestSandboxService::cleanupTestCase()
{
    m_sandbox.stop();
}

void TestSandboxService::feedSearch_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstId");

    // count follows pages of 50 results.
    QTest::newRow("artist") << "amber lanterns" << 1 << 3 << "amberLan001";
    QTest::newRow("ampersand") << "rock & roll" << 1 << 1 << "copperFx001";
    // The phrase is upper case yet expects entries, holding the sandbox to a match that ignores
    // case.
    QTest::newRow("case and accents") << QString::fromUtf8("ZOË VALENÇA") << 1 << 2 << "zoeVal-0001";
    QTest::newRow("by id") << "amberLan002" << 1 << 1 << "amberLan002";
    QTest::newRow("no match") << "no such tune anywhere" << 1 << 0 << "";
    QTest::newRow("long series, page 1") << "tape loop" << 1 << 50 << "tlcLoop0001";
    // Starts of 1, 101 and 151 on the series give 50, 50 and 30 entries, so the series holds 180;
    // a start of 201 lies past it.
    QTest::newRow("long series, page 3") << "tape loop" << 101 << 50 << "tlcLoop0101";
    QTest::newRow("long series, page 4") << "tape loop" << 151 << 30 << "tlcLoop0151";
    QTest::newRow("long series, past the end") << "tape loop" << 201 << 0 << "";
}

void TestSandboxService::feedSearch()
{
    QFETCH(QString, phrase);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, firstId);

    HttpProbe http;
    const ProbeResult r = http.get(feedUrl(phrase, start), { { "User-Agent", kUserAgent }, { "charset", "utf-8" } });
    QVERIFY(r.finished);
    QCOMPARE(r.status, 200);
    bool ok = false;
    const QList<FeedEntry> entries = readFeed(r.body, &ok);
    QVERIFY(ok);
    QCOMPARE(entries.size(), count);
    if (count > 0)
        QCOMPARE(entries.first().id, firstId);
    for (const FeedEntry& e : entries) {
        QVERIFY2(!e.title.isEmpty(), qPrintable(e.id));
        QVERIFY2(e.seconds.toInt() > 0, qPrintable(e.id));
        // An 11-character id also shows the player address carried "watch?v=".
        QCOMPARE(e.id.size(), 11);
    }

    // It came through the proxy, addressed to the feed host.
    const auto log = m_sandbox.requests(QStringLiteral("/feeds/api/videos"));
    // Exactly one entry is logged, since init cleared the log before this test.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().host, QStringLiteral("gdata.youtube.com"));
    // A target beginning with the full address shows the request arrived in proxy form, addressed
    // to the feed host.
    QVERIFY(log.first().target.startsWith(QStringLiteral("http://gdata.youtube.com/feeds/api/videos?q=")));
    QCOMPARE(log.first().header(QStringLiteral("charset")), QStringLiteral("utf-8"));
    QCOMPARE(log.first().status, 200);
}

void TestSandboxService::feedEntryQuirks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("decodedTitle");
    QTest::addColumn<bool>("hasSeconds");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<bool>("hasWatchAddress");

    // Titles are compared after one percent decode, so a bare "%" and an encoded UTF-8 title must
    // both come through it as shown.
    QTest::newRow("percent sign") << "pct100Live1" << "Brass Comets - 100% Live" << true << "24" << true;
    QTest::newRow("encoded UTF-8") << "pctEncTtl01" << QString::fromUtf8("Ivory Signals - Café Nights") << true
                                   << "20" << true;
    QTest::newRow("no separator") << "justTitle01" << "Just a title" << true << "17" << true;
    QTest::newRow("no seconds") << "noSeconds01" << "Faulty Feed - No Seconds Attribute" << false << "" << true;
    QTest::newRow("zero seconds") << "zeroSecs001" << "Faulty Feed - Zero Seconds" << true << "0" << true;
    QTest::newRow("no watch address") << "noWatchUrl1" << "Faulty Feed - No Watch Address" << true << "12" << false;
}

void TestSandboxService::feedEntryQuirks()
{
    QFETCH(QString, id);
    QFETCH(QString, decodedTitle);
    QFETCH(bool, hasSeconds);
    QFETCH(QString, seconds);
    QFETCH(bool, hasWatchAddress);

    HttpProbe http;
    const ProbeResult r = http.get(feedUrl(id, 1));
    QCOMPARE(r.status, 200);
    bool ok = false;
    const QList<FeedEntry> entries = readFeed(r.body, &ok);
    QVERIFY(ok);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(QUrl::fromPercentEncoding(entries.first().title.toUtf8()), decodedTitle);
    QCOMPARE(entries.first().hasSeconds, hasSeconds);
    QCOMPARE(entries.first().seconds, seconds);
    // The address must name the entry's own id exactly when the row says a watch address is
    // present.
    QCOMPARE(entries.first().player.contains(QStringLiteral("watch?v=") + id), hasWatchAddress);
}

void TestSandboxService::feedFaults_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("entries");

    // entries -1 skips the count check for the malformed body, while an empty body fails to parse
    // yet still counts 0 entries.
    QTest::newRow("malformed") << "fault:malformed" << 1 << 200 << false << -1;
    QTest::newRow("server error") << "fault:500" << 1 << 500 << true << 0;
    QTest::newRow("empty body") << "fault:empty" << 1 << 200 << false << 0;
    // "fault:page2" serves its first page of 50 and answers 500 to the page that starts at 51.
    QTest::newRow("second page fails, page 1") << "fault:page2" << 1 << 200 << true << 50;
    QTest::newRow("second page fails, page 2") << "fault:page2" << 51 << 500 << true << 0;
}

void TestSandboxService::feedFaults()
{
    QFETCH(QString, phrase);
    QFETCH(int, start);
    QFETCH(int, status);
    QFETCH(bool, parses);
    QFETCH(int, entries);

    HttpProbe http;
    const ProbeResult r = http.get(feedUrl(phrase, start));
    QVERIFY(r.finished);
    QCOMPARE(r.status, status);
    bool ok = false;
    const QList<FeedEntry> list = readFeed(r.body, &ok);
    QCOMPARE(ok, parses);
    if (entries >= 0)
        QCOMPARE(list.size(), entries);
}

void TestSandboxService::feedBombAndOversizedBody()
{
    HttpProbe http;
    const ProbeResult bomb = http.get(feedUrl(QStringLiteral("fault:bomb"), 1));
    QCOMPARE(bomb.status, 200);
    QVERIFY(bomb.body.contains("<!ENTITY lol10 '&lol9;"));
    QVERIFY(bomb.body.size() < 4096); // small on the wire, huge once expanded

    // huge_bytes sets the body size of "fault:huge"; a body of 3,000,000 bytes must still parse,
    // with no entries.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("huge_bytes"), QStringLiteral("3000000")));
    const ProbeResult huge = http.get(feedUrl(QStringLiteral("fault:huge"), 1));
    QCOMPARE(huge.status, 200);
    QCOMPARE(huge.body.size(), 3000000);
    bool ok = false;
    QCOMPARE(readFeed(huge.body, &ok).size(), 0);
    QVERIFY(ok);
}

void TestSandboxService::streamMapDecodesTwice_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("rebuiltOrder");

    // The query order rebuild must produce for an entry whose signed names hold no gcr.
    const QStringList plain = QStringLiteral("fexp,id,ip,ipbits,itag,key,ms,mt,mv,signature,source,sparams,upn,expire")
                                  .split(QLatin1Char(','));
    // With gcr among the signed names, fexp moves to just before gcr.
    const QStringList gcr
        = QStringLiteral("id,ip,ipbits,fexp,gcr,itag,key,ms,mt,mv,signature,source,sparams,upn,expire")
              .split(QLatin1Char(','));
    QTest::newRow("comma, sig item") << "amberLan001" << ",url=" << plain;
    QTest::newRow("ampersand, signature in address") << "amberLan002" << "&url=" << plain;
    QTest::newRow("comma, inline sig") << "amberLan003" << ",url=" << plain;
    QTest::newRow("gcr among signed names") << "gcrSparam01" << ",url=" << gcr;
    QTest::newRow("accented title") << "zoeVal-0001" << ",url=" << plain;
}

void TestSandboxService::streamMapDecodesTwice()
{
    QFETCH(QString, id);
    QFETCH(QString, separator);
    QFETCH(QStringList, rebuiltOrder);

    HttpProbe http;
    // Requested with the same headers as feedSearch.
    const ProbeResult info = http.get(infoUrl(id), { { "User-Agent", kUserAgent }, { "charset", "utf-8" } });
    QCOMPARE(info.status, 200);
    QString usedSeparator;
    const QStringList pieces = StreamMapReader::pieces(info.body, &usedSeparator);
    QVERIFY(pieces.size() >= 3);
    QCOMPARE(usedSeparator, separator);
    // Part 0 is the text before the first separator, so only parts from 1 on must be sandbox
    // addresses.
    for (int i = 1; i < pieces.size(); ++i)
        QVERIFY2(pieces.at(i).startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(pieces.at(i)));

    const QMap<int, QString> byFormat = StreamMapReader::piecesByFormat(pieces);
    for (int itag : { 5, 18, 22, 34, 43 })
        QVERIFY2(byFormat.contains(itag), qPrintable(QString::number(itag)));

    // The two highest formats are the ones a client tries: both rebuild into
    // addresses the sandbox serves.
    for (int itag : { 43, 34 }) {
        const QString address = StreamMapReader::rebuild(byFormat.value(itag));
        QVERIFY2(!address.isEmpty(), qPrintable(byFormat.value(itag)));
        const QUrl url(address);
        QCOMPARE(queryNames(url), rebuiltOrder);
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("itag")), QString::number(itag));
        // Each rebuilt address must be served as it stands, with a webm type and a real length.
        const ProbeResult head = http.head(url);
        QCOMPARE(head.status, 200);
        QVERIFY(head.header("Content-Length").toLongLong() > 1000);
        QCOMPARE(head.header("Content-Type"), QByteArray("video/webm"));
    }
}

void TestSandboxService::unusableVideoInfo_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasPieces");

    // hasPieces false means the split found fewer than 3 parts. With unsigned streams the split
    // works, but rebuild must fail on every piece.
    QTest::newRow("server error") << "info500err1" << 500 << false;
    QTest::newRow("garbage") << "infoJunk001" << 200 << false;
    QTest::newRow("single stream") << "infoOneStr1" << 200 << false;
    QTest::newRow("unsigned streams") << "noSigStrm01" << 200 << true;
    QTest::newRow("unknown video") << "zzzzzzzzzzz" << 200 << false;
}

void TestSandboxService::unusableVideoInfo()
{
    QFETCH(QString, id);
    QFETCH(int, status);
    QFETCH(bool, hasPieces);

    HttpProbe http;
    const ProbeResult info = http.get(infoUrl(id));
    QCOMPARE(info.status, status);
    const QStringList pieces = StreamMapReader::pieces(info.body);
    QCOMPARE(!pieces.isEmpty(), hasPieces);
    // Where there are pieces, none of them can be rebuilt.
    for (const QString& piece : StreamMapReader::piecesByFormat(pieces))
        QVERIFY(StreamMapReader::rebuild(piece).isEmpty());
}

void TestSandboxService::tamperedAddressIsForbidden_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value"); // empty: remove the item
    QTest::addColumn<int>("status");

    QTest::newRow("untouched") << "" << "" << 200;
    // Each row changes one item of the rebuilt itag 43 address.
    QTest::newRow("other format") << "itag" << "34" << 403;
    QTest::newRow("other video") << "id" << "o-616d6265724c616e303032" << 403;
    QTest::newRow("other token") << "upn" << "AAAAAAAAAAA" << 403;
    QTest::newRow("signature altered") << "signature" << "0000000000000000.0000000000000000" << 403;
    QTest::newRow("signature missing") << "signature" << "" << 403;
    // A signed item, the signature or the sparams list changed must give 403; key, which rebuild
    // places beside itag, may change.
    QTest::newRow("fewer signed names") << "sparams" << "id,itag" << 403;
    QTest::newRow("unsigned item changed") << "key" << "yt9" << 200;
}

void TestSandboxService::tamperedAddressIsForbidden()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(int, status);

    HttpProbe http;
    const QStringList pieces = StreamMapReader::pieces(http.get(infoUrl(QStringLiteral("amberLan001"))).body);
    QUrl url(StreamMapReader::rebuild(StreamMapReader::piecesByFormat(pieces).value(43)));
    QVERIFY(url.isValid());
    if (!item.isEmpty()) {
        QUrlQuery query(url);
        QVERIFY(query.hasQueryItem(item));
        // All copies are removed and, for a non-empty value, one is appended at the end, so the
        // item's position changes too.
        query.removeAllQueryItems(item);
        if (!value.isEmpty())
            query.addQueryItem(item, value);
        url.setQuery(query);
    }
    // HEAD and GET must agree on the answer.
    QCOMPARE(http.head(url).status, status);
    QCOMPARE(http.get(url).status, status);
}

void TestSandboxService::ranges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("from"); // negative: counted from the end
    QTest::addColumn<int>("length");

    QTest::newRow("head of file") << QByteArray("bytes=0-99") << 0 << 100;
    QTest::newRow("middle") << QByteArray("bytes=1000-1999") << 1000 << 1000;
    // A length of -1 makes mid run to the end of the body.
    QTest::newRow("open end") << QByteArray("bytes=500-") << 500 << -1;
    QTest::newRow("suffix") << QByteArray("bytes=-50") << -50 << 50;
}

void TestSandboxService::ranges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, from);
    QFETCH(int, length);

    HttpProbe http;
    const QUrl url = m_sandbox.streamUrl(QStringLiteral("amberLan001"));
    const ProbeResult whole = http.get(url);
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.header("Content-Length").toInt(), whole.body.size());
    QCOMPARE(whole.header("Accept-Ranges"), QByteArray("bytes"));

    const ProbeResult part = http.get(url, { { "Range", range } });
    QCOMPARE(part.status, 206);
    // A suffix of 50 on a 10,000-byte body starts at 9,950 and gives Content-Range "bytes
    // 9950-9999/10000".
    const int start = from < 0 ? whole.body.size() + from : from;
    const QByteArray expected = whole.body.mid(start, length);
    QCOMPARE(part.body.size(), expected.size());
    QVERIFY(part.body == expected);
    QCOMPARE(part.header("Content-Range"),
        QStringLiteral("bytes %1-%2/%3").arg(start).arg(start + expected.size() - 1).arg(whole.body.size()).toLatin1());

    const ProbeResult beyond
        = http.get(url, { { "Range", QStringLiteral("bytes=%1-").arg(whole.body.size() + 10).toLatin1() } });
    QCOMPARE(beyond.status, 416);
}

void TestSandboxService::streamFaults_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("itag");
    QTest::addColumn<int>("hops");        // 302 answers before the last one; -1: never ends
    QTest::addColumn<int>("finalStatus");

    QTest::newRow("403") << "forbid403x1" << 43 << 0 << 403;
    QTest::newRow("404") << "notFound404" << 34 << 0 << 404;
    QTest::newRow("redirect") << "redir302001" << 43 << 1 << 200;
    QTest::newRow("redirect chain") << "redirChain1" << 43 << 3 << 200;
    QTest::newRow("redirect loop") << "redirLoop01" << 34 << -1 << 302;
    // fallback341 answers 404 for itag 43 yet serves itag 34.
    QTest::newRow("first choice missing") << "fallback341" << 43 << 0 << 404;
    QTest::newRow("second choice serves") << "fallback341" << 34 << 0 << 200;
    QTest::newRow("third choice serves") << "only22Good1" << 22 << 0 << 200;
}

void TestSandboxService::streamFaults()
{
    QFETCH(QString, id);
    QFETCH(int, itag);
    QFETCH(int, hops);
    QFETCH(int, finalStatus);

    HttpProbe http;
    QUrl url = m_sandbox.streamUrl(id, itag);
    ProbeResult r;
    int seen = 0;
    // At most 12 HEADs are sent. A chain of 302s that never ends uses them all and leaves seen at
    // 12, the count that the data's -1 maps to.
    for (; seen < 12; ++seen) {
        r = http.head(url);
        QVERIFY(r.finished);
        if (r.status != 302)
            break;
        const QUrl next(QString::fromLatin1(r.header("Location")));
        // Each Location must point back to the sandbox itself, so following it reaches no outside
        // host.
        QCOMPARE(next.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(next.port(), int(m_sandbox.port()));
        url = next;
    }
    QCOMPARE(r.status, finalStatus);
    QCOMPARE(seen, hops < 0 ? 12 : hops);
    if (finalStatus == 200)
        QVERIFY(r.header("Content-Length").toLongLong() > 1000);
}

void TestSandboxService::silentHeadEndsWhenClientLeaves()
{
    HttpProbe http;
    const QUrl url = m_sandbox.streamUrl(QStringLiteral("headHang001"), 43);
    // With a 1000 ms limit the probe gives up on a HEAD the sandbox never answers, and its abort
    // closes the connection.
    const ProbeResult head = http.head(url, 1000);
    QVERIFY(!head.finished);

    // The sandbox notices the client went away and frees the worker.
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("HEAD")).value(0).status,
        503, 3000);
    // GET on the same address serves.
    const ProbeResult get = http.get(url);
    // The same stream answers a GET normally.
    QCOMPARE(get.status, 200);
    QVERIFY(get.body.size() > 1000);
}

void TestSandboxService::zeroLengthOnlyOnFirstGet()
{
    HttpProbe http;
    const QUrl always = m_sandbox.streamUrl(QStringLiteral("zeroLen0001"));
    // zeroLen0001 reports a zero length on every GET.
    for (int i = 0; i < 2; ++i) {
        const ProbeResult r = http.get(always);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Length"), QByteArray("0"));
        QVERIFY(r.body.isEmpty());
    }
    const QUrl once = m_sandbox.streamUrl(QStringLiteral("zeroOnce001"));
    // zeroOnce001's HEAD reports a real length; only its first GET reports 0, and later GETs serve
    // the full body with a matching length.
    QCOMPARE(http.head(once).header("Content-Length").toInt() > 0, true);
    const ProbeResult first = http.get(once);
    QCOMPARE(first.header("Content-Length"), QByteArray("0"));
    const ProbeResult second = http.get(once);
    QCOMPARE(second.status, 200);
    QVERIFY(second.body.size() > 1000);
    QCOMPARE(second.header("Content-Length").toInt(), second.body.size());
}

void TestSandboxService::droppedAndLengthlessBodies()
{
    HttpProbe http;
    // The file fetched straight from the sandbox is the reference for the lengthless stream's
    // body.
    const QByteArray full = http.get(m_sandbox.baseUrl().resolved(QUrl(QStringLiteral("/media/noLength001")))).body;
    QVERIFY(full.size() > 4096);

    // With no length, the body ends only when the connection closes; the 5000 ms limit bounds that
    // wait.
    const ProbeResult noLength = http.get(m_sandbox.streamUrl(QStringLiteral("noLength001")), {}, 5000);
    QVERIFY(noLength.finished);
    QCOMPARE(noLength.status, 200);
    QVERIFY(!noLength.hasHeader("Content-Length"));
    QVERIFY(noLength.body == full);
    QVERIFY(!http.head(m_sandbox.streamUrl(QStringLiteral("noLength001"))).hasHeader("Content-Length"));

    // drop_after 4096 cuts the connection after at most 4096 body bytes while the header promises
    // more, so the reply ends with an error.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QStringLiteral("4096")));
    const ProbeResult dropped = http.get(m_sandbox.streamUrl(QStringLiteral("dropConn001")), {}, 5000);
    QVERIFY(dropped.finished);
    QVERIFY(dropped.error != QNetworkReply::NoError);
    QVERIFY(dropped.header("Content-Length").toInt() > 4096);
    QVERIFY(dropped.body.size() <= 4096);
}

// The streams a resuming download meets: validators that stay or shift,
// ranges ignored, connections cut on the first requests; and error and
// redirect pages that go out whole whatever range was asked for.
void TestSandboxService::resumeAndRetryStreams()
{
    QVERIFY(m_sandbox.prepareMedia({ QStringLiteral("amberLan001"), QStringLiteral("tagShift001"),
        QStringLiteral("noRanges001"), QStringLiteral("dropFirst01"), QStringLiteral("dropGone001"),
        QStringLiteral("notFound404"), QStringLiteral("redir302001") }));
    HttpProbe http;
    const QList<QPair<QByteArray, QByteArray>> tail { { "Range", "bytes=1000-" } };
    const auto stream = [this](const char* id, int itag = 43) { return m_sandbox.streamUrl(QLatin1String(id), itag); };

    const ProbeResult stable = http.get(stream("amberLan001"), tail);
    QCOMPARE(stable.status, 206);
    QVERIFY(!stable.header("ETag").isEmpty());
    // A stable stream gives the same ETag to a ranged GET and to a HEAD, while tagShift001 gives a
    // new ETag on each HEAD.
    QCOMPARE(http.head(stream("amberLan001")).header("ETag"), stable.header("ETag"));

    const QByteArray shifted = http.head(stream("tagShift001")).header("ETag");
    QVERIFY(!shifted.isEmpty());
    QVERIFY(http.head(stream("tagShift001")).header("ETag") != shifted);

    // noRanges001 advertises byte ranges yet answers a range with 200 and the whole body.
    const ProbeResult ignored = http.get(stream("noRanges001"), tail);
    QCOMPARE(ignored.status, 200);
    QCOMPARE(ignored.header("Accept-Ranges"), QByteArray("bytes"));
    QCOMPARE(ignored.body.size(), ignored.header("Content-Length").toInt());

    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QStringLiteral("4096")));
    // drop_count 2 cuts only the first two full GETs, so the third full GET below is served whole.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_count"), QStringLiteral("2")));
    for (int i = 0; i < 2; ++i) {
        const ProbeResult cut = http.get(stream("dropFirst01"), {}, 5000);
        QVERIFY(cut.error != QNetworkReply::NoError);
        QVERIFY(cut.body.size() <= 4096);
    }
    // A piece that ends before the cut byte is not cut and not counted.
    QCOMPARE(http.get(stream("dropFirst01"), { { "Range", "bytes=0-99" } }).body.size(), 100);
    const ProbeResult served = http.get(stream("dropFirst01"));
    QCOMPARE(served.error, QNetworkReply::NoError);
    QCOMPARE(served.body.size(), served.header("Content-Length").toInt());

    // dropGone001 cuts its first full GET, and a resume asking for the tail then gets 404.
    QVERIFY(http.get(stream("dropGone001"), {}, 5000).error != QNetworkReply::NoError);
    QCOMPARE(http.get(stream("dropGone001"), tail).status, 404);

    QCOMPARE(http.get(stream("notFound404", 34), tail).status, 404);
    // A range far past any body still gets the redirect, not 416.
    QCOMPARE(http.get(stream("redir302001"), { { "Range", "bytes=100000000-" } }).status, 302);
}

void TestSandboxService::clientLeavingMidBodyIsHarmless()
{
    // A slow body that the client gives up on: the sandbox keeps writing
    // into a closed connection, which must not end the (test) process.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("slow_rate"), QStringLiteral("20000")));
    QVERIFY(m_sandbox.prepareMedia({ QStringLiteral("slowRate001") }));
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(m_sandbox.streamUrl(QStringLiteral("slowRate001"))));
    // Waiting for the first body bytes, then checking that the reply is not finished and holds
    // fewer bytes than the length, places the abort mid-body.
    QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() > 0, 3000);
    QVERIFY(!reply->isFinished());
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    QVERIFY(reply->bytesAvailable() < total);
    reply->abort();
    delete reply;
    // Deleting straight after abort leaves the sandbox writing into a closed socket; the 400 ms
    // wait gives it time to do so.
    QTest::qWait(400);

    HttpProbe http;
    // A fresh request answered shows the sandbox is still running.
    QCOMPARE(http.head(m_sandbox.streamUrl(QStringLiteral("amberLan001"))).status, 200);
    // The abandoned GET's log entry gets a nonzero status once the sandbox has finished with it.
    QTRY_VERIFY_WITH_TIMEOUT(m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("GET")).value(0).status != 0,
        3000);
}

void TestSandboxService::watchPage_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("title"); // empty: the page can't be used

    // An empty title row expects readWatchPage to reject the page.
    QTest::newRow("title span") << "amberLan001" << 200 << "Amber Lanterns - Harbour Lights";
    QTest::newRow("escaped title, accents") << "zoeVal-0001" << 200 << QString::fromUtf8("Zoë Valença - Canção do Farol");
    QTest::newRow("escaped title, ampersand") << "copperFx001" << 200 << "Copper Foxes - Rock & Roll Weather";
    QTest::newRow("no stream map") << "kitePilo001" << 200 << "";
    QTest::newRow("no title") << "velvOrch002" << 200 << "";
    QTest::newRow("unknown video") << "zzzzzzzzzzz" << 404 << "";
}

void TestSandboxService::watchPage()
{
    QFETCH(QString, id);
    QFETCH(int, status);
    QFETCH(QString, title);

    HttpProbe http;
    const ProbeResult page = http.get(QUrl(QStringLiteral("http://www.youtube.com/watch?v=") + id),
        { { "User-agent", "Mozilla/5.0" }, { "Accept-Charset", "utf-8" } });
    QCOMPARE(page.status, status);
    const StreamMapReader::WatchPage read = StreamMapReader::readWatchPage(page.body);
    // A rejected page gives an empty title, which the empty rows expect.
    QCOMPARE(read.title, title);
    if (title.isEmpty())
        return;
    // The address is ready to download as it stands.
    const QUrl address(read.address);
    QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
    // The address must point at the sandbox and be served there.
    QCOMPARE(http.head(address).status, 200);
}

void TestSandboxService::suggestions()
{
    HttpProbe http;
    const QUrl url(QStringLiteral("http://www.last.fm/search/autocomplete?force=1&q=zo"));
    const ProbeResult r = http.get(url);
    QCOMPARE(r.status, 200);
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray docs = doc.object().value(QStringLiteral("response")).toObject().value(QStringLiteral("docs")).toArray();
    QVERIFY(docs.size() >= 3);
    QStringList lines;
    // Each doc becomes "artist album track", trimmed; missing members read as empty strings, so a
    // doc with only an artist becomes just the artist.
    for (const auto& v : docs) {
        const QJsonObject o = v.toObject();
        lines << QStringLiteral("%1 %2 %3")
                     .arg(o.value(QStringLiteral("artist")).toString(), o.value(QStringLiteral("album")).toString(),
                         o.value(QStringLiteral("track")).toString())
                     .trimmed();
    }
    QVERIFY2(lines.contains(QString::fromUtf8("Zoë Valença")), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(lines.contains(QString::fromUtf8("Zoë Valença Mar Aberto Canção do Farol")), qPrintable(lines.join(QLatin1Char('|'))));
    // A member left out leaves two blanks.
    QVERIFY2(lines.contains(QString::fromUtf8("Zoë Valença  Água Clara")), qPrintable(lines.join(QLatin1Char('|'))));

    // The html setting makes the answer something other than JSON; an unknown value is refused by
    // setSetting.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("suggest"), QStringLiteral("html")));
    const ProbeResult html = http.get(url);
    QCOMPARE(html.status, 200);
    QVERIFY(QJsonDocument::fromJson(html.body).isNull());
    QVERIFY(!m_sandbox.setSetting(QStringLiteral("suggest"), QStringLiteral("bogus")));
}

void TestSandboxService::vendorAnswers_data()
{
    QTest::addColumn<QString>("update");
    QTest::addColumn<QByteArray>("answer");

    // An empty update keeps the default answer, "empty" gives an empty body, and any other text
    // comes back as given, newline included.
    QTest::newRow("default") << "" << QByteArray("noupdate");
    QTest::newRow("empty") << "empty" << QByteArray();
    QTest::newRow("updater") << "updater" << QByteArray("http://brisklane.example/update/velotune_updater.exe");
    QTest::newRow("any text") << "noupdate\n" << QByteArray("noupdate\n");
}

void TestSandboxService::vendorAnswers()
{
    QFETCH(QString, update);
    QFETCH(QByteArray, answer);

    if (!update.isEmpty())
        QVERIFY(m_sandbox.setSetting(QStringLiteral("update"), update));
    HttpProbe http;
    const ProbeResult r = http.get(QUrl(QStringLiteral("http://brisklane.example/update/update.php?product=3&version=3.0")));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, answer);
    // When the answer is an address, it must be served, and its HEAD length must match what a GET
    // receives.
    if (answer.startsWith("http://")) {
        const ProbeResult head = http.head(QUrl(QString::fromLatin1(answer)));
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("Content-Length").toInt(), http.get(QUrl(QString::fromLatin1(answer))).body.size());
    }
    // Both ping paths answer "OK".
    for (const char* ping : { "/pings/active.php?project=3&version=3.0&q=daft punk", "/pings/play.php?ping=1project=3&version=3.0" }) {
        const ProbeResult p = http.get(QUrl(QStringLiteral("http://brisklane.example") + QString::fromLatin1(ping)));
        QCOMPARE(p.status, 200);
        QCOMPARE(p.body, QByteArray("OK"));
    }
    for (const char* page : { "/forum", "/faq", "/how", "/" })
        QCOMPARE(http.get(QUrl(QStringLiteral("http://brisklane.example") + QString::fromLatin1(page))).status, 200);
}

void TestSandboxService::requestLogAndLatency()
{
    HttpProbe http;
    http.get(QUrl(QStringLiteral("http://brisklane.example/pings/play.php?ping=2project=3&version=3.0")),
        { { "User-Agent", kUserAgent } });
    // A control request sent to the base address, there to show it stays out of the log.
    http.get(m_sandbox.baseUrl().resolved(QUrl(QStringLiteral("/_sandbox/catalogue"))));
    const QJsonArray log = m_sandbox.requestLogJson();
    QCOMPARE(log.size(), 1); // control requests are not logged
    const QJsonObject entry = log.first().toObject();
    QCOMPARE(entry.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(entry.value(QStringLiteral("host")).toString(), QStringLiteral("brisklane.example"));
    QCOMPARE(entry.value(QStringLiteral("path")).toString(), QStringLiteral("/pings/play.php"));
    // The query is logged as sent, without decoding or reordering.
    QCOMPARE(entry.value(QStringLiteral("query")).toString(), QStringLiteral("ping=2project=3&version=3.0"));
    QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("User-Agent")).toString(),
        QString::fromLatin1(kUserAgent));

    // With 400 ms of latency the answer takes at least that long; 380 leaves slack for timer
    // granularity.
    m_sandbox.setLatency(400);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(http.get(QUrl(QStringLiteral("http://brisklane.example/pings/active.php"))).status, 200);
    QVERIFY(timer.elapsed() >= 380);

    // reset empties the log and sets latency back to 0.
    m_sandbox.reset();
    QVERIFY(m_sandbox.requests().isEmpty());
    QCOMPARE(m_sandbox.server()->state().settings().latencyMs, 0);
}

void TestSandboxService::concurrentRequestsWaitTheirOwnLatency()
{
    // video_latency takes "id:milliseconds": a value with no colon, a non-number or no id is
    // refused.
    QVERIFY(!m_sandbox.setSetting(QStringLiteral("video_latency"), QStringLiteral("amberLan001")));
    QVERIFY(!m_sandbox.setSetting(QStringLiteral("video_latency"), QStringLiteral("amberLan001:soon")));
    QVERIFY(!m_sandbox.setSetting(QStringLiteral("video_latency"), QStringLiteral(":300")));
    QVERIFY(m_sandbox.setSetting(QStringLiteral("video_latency"), QStringLiteral("amberLan001:2000")));
    // The general latency is 1000 ms, while amberLan001 has its own 2000 ms.
    m_sandbox.setLatency(1000);

    // Six requests on six connections (the manager's most per host), the
    // first about the video that answers later.
    const QStringList ids { QStringLiteral("amberLan001"), QStringLiteral("amberLan002"),
        QStringLiteral("amberLan003"), QStringLiteral("velvOrch001"), QStringLiteral("nordKvt_001"),
        QStringLiteral("zoeVal-0001") };
    QNetworkAccessManager nam;
    nam.setProxy(m_sandbox.proxy());
    QList<QNetworkReply*> replies;
    QStringList finished;
    for (const QString& id : ids) {
        QNetworkReply* reply = nam.get(QNetworkRequest(infoUrl(id)));
        // Ids are appended in the order their replies finish; finished outlives every reply, which
        // are deleted at the end.
        connect(reply, &QNetworkReply::finished, this, [&finished, id] { finished << id; });
        replies << reply;
    }

    // All six are being answered at once: none waits for another's latency.
    const auto pending = [this] {
        int n = 0;
        // A logged request with status 0 has not been answered yet.
        for (const SandboxRequest& r : m_sandbox.requests(QStringLiteral("/get_video_info")))
            n += r.status == 0 ? 1 : 0;
        return n;
    };
    // All six pending at once shows that none is queued behind another.
    QTRY_COMPARE_WITH_TIMEOUT(pending(), ids.size(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), ids.size(), 15000);
    // amberLan001, sent first but with the longer latency, must finish last.
    QCOMPARE(finished.last(), ids.first());
    for (QNetworkReply* reply : replies)
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    qDeleteAll(replies);
}

void TestSandboxService::stallsHoldUntilStopAndStopIsPrompt()
{
    // A sandbox of its own, so stopping it leaves the shared one alone.
    SandboxFixture own(false);
    QVERIFY(own.start());
    QNetworkAccessManager nam;
    nam.setProxy(own.proxy());

    // A stalled feed and a HEAD that is never answered are both left open on this sandbox.
    QNetworkReply* feed = nam.get(QNetworkRequest(feedUrl(QStringLiteral("fault:stall"), 1)));
    QNetworkRequest headRequest(own.streamUrl(QStringLiteral("headHang001")));
    QNetworkReply* head = nam.head(headRequest);
    QSignalSpy feedDone(feed, &QNetworkReply::finished);
    QSignalSpy headDone(head, &QNetworkReply::finished);

    // Stalled requests don't hold up the others.
    HttpProbe http(own.proxy());
    // A normal feed request must still succeed within 3000 ms while both stay open.
    QCOMPARE(http.get(feedUrl(QStringLiteral("amber lanterns"), 1), {}, 3000).status, 200);
    QVERIFY(!feedDone.wait(500));
    QCOMPARE(headDone.count(), 0);
    // The two feed entries are the stalled request and the normal one.
    QCOMPARE(own.requests(QStringLiteral("/feeds/api/videos")).size(), 2);

    QElapsedTimer timer;
    timer.start();
    own.stop();
    // stop must return within 1000 ms even with two requests open.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // Both open replies must then end within 3000 ms before they are deleted.
    QTRY_VERIFY_WITH_TIMEOUT(feed->isFinished() && head->isFinished(), 3000);
    delete feed;
    delete head;
}

void TestSandboxService::executableAnswersAsProxyAndEndsOnSignal()
{
    SandboxProcess process;
    QVERIFY(process.start());
    QVERIFY(process.port() > 0);
    // The environment it hands out points http_proxy at its own port.
    QVERIFY(process.proxyEnvironment().value(QStringLiteral("http_proxy")).endsWith(QString::number(process.port())));

    // A stalled request must not keep it from ending.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), process.port()));
    QNetworkReply* stalled = nam.get(QNetworkRequest(feedUrl(QStringLiteral("fault:stall"), 1)));

    HttpProbe http(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), process.port()));
    const ProbeResult r = http.get(feedUrl(QStringLiteral("amber lanterns"), 1), {}, 5000);
    QCOMPARE(r.status, 200);
    bool ok = false;
    // "amber lanterns" gives 3 entries, as in feedSearch's artist row.
    QCOMPARE(readFeed(r.body, &ok).size(), 3);

    QElapsedTimer timer;
    timer.start();
    // stop is given 3000 ms but must finish in under 1500, with a normal exit and code 0, although
    // a request is still stalled.
    QVERIFY(process.stop(3000));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(process.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.process().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(stalled->isFinished(), 3000);
    delete stalled;
}

// Runs under a QCoreApplication with no GUI, which provides the event loop that HttpProbe and the
// QTRY macros spin.
QTEST_GUILESS_MAIN(TestSandboxService)
#include "test_sandbox_service.moc"
