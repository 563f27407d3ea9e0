// The text rules of the search plug-in: query escaping, feed fields, the
// stream pieces of a video-information reply and their rebuilding.
#include "plugins/kestrel/FeedText.h"
#include "plugins/kestrel/StreamPieces.h"
#include "velotune_config.h"

#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

namespace {
// A stream piece as the decoded information reply carries it.
QString piece(const QString &itag, const QString &rest = QString())
{
    // Puts the itag into both the itag item and the sig value, so pieces for different formats
    // differ. rest goes after the sig: piece("18", "&n=2") ends in "sig=S18&n=2", a distinct piece
    // with the same format.
    return QStringLiteral("http://r1.media.example:8080/videoplayback?sparams=id,itag,source&id=v1&itag=%1"
                          "&source=yt&sig=S%1%2")
        .arg(itag, rest);
}

// Lists the query item names of a link in order, with repeats, so that a test can check the order
// rebuild writes them in.
QStringList queryNames(const QString &link)
{
    QStringList names;
    const auto items = QUrlQuery(QUrl(link)).queryItems();
    for (const auto &item : items)
        names << item.first;
    return names;
}
} // namespace

class TestKestrelParsing : public QObject
{
    Q_OBJECT
private slots:
    void escapeQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("escaped");
        // Space becomes '+', and '&', '+', '#' and '%' become escapes; non-ASCII text is left as
        // it is.
        QTest::newRow("spaces and ampersand") << "rock & roll" << "rock+%26+roll";
        QTest::newRow("plus kept apart from space") << "c++ a" << "c%2B%2B+a";
        QTest::newRow("hash") << "song #1" << "song+%231";
        // '%' must be escaped before the other characters; otherwise the '%' of "%26" would be
        // escaped again into "%2526".
        QTest::newRow("percent first") << "100% a&b" << "100%25+a%26b";
        QTest::newRow("unicode untouched") << QStringLiteral("кино") << QStringLiteral("кино");
    }
    void escapeQuery()
    {
        QFETCH(QString, query);
        QFETCH(QString, escaped);
        QCOMPARE(FeedText::escapeQuery(query), escaped);
    }

    void pageAddress()
    {
        // VELOTUNE_FEED_HOST is a string literal from velotune_config.h, joined to the literals
        // around it at compile time.
        const QString base = QStringLiteral("http://" VELOTUNE_FEED_HOST "/feeds/api/videos?q=");
        // start-index 51 with 50 results per page is the second page; the trailing parameters are
        // fixed.
        QCOMPARE(FeedText::pageAddress(QStringLiteral("rock+%26+roll"), 51, 50),
                 base + QStringLiteral("rock+%26+roll&start-index=51&max-results=50&strict=true&prettyprint=true"));
        // Escapes that look like argument markers must survive the filling.
        QCOMPARE(FeedText::pageAddress(QStringLiteral("%2B%25%31"), 1, 50),
                 base + QStringLiteral("%2B%25%31&start-index=1&max-results=50&strict=true&prettyprint=true"));
        // The escaped query reaches the wire as the server must read it.
        const QUrl url(FeedText::pageAddress(FeedText::escapeQuery(QStringLiteral("a+b #1 50%")), 1, 50),
                       QUrl::TolerantMode);
        // Even after parsing in TolerantMode, the encoded query must keep %2B for '+', '+' for the
        // space, %23 for '#' and %25 for '%'. The '#' therefore never starts a fragment, which the
        // next check confirms.
        QVERIFY2(url.query(QUrl::FullyEncoded).startsWith(QStringLiteral("q=a%2Bb+%231+50%25&start-index=1&")),
                 qPrintable(url.toString(QUrl::FullyEncoded)));
        QVERIFY(!url.hasFragment());
    }

    void titleAndArtist_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        // The title keeps the whole decoded text. The artist is the part before the first " - ",
        // or the whole title when there is none.
        QTest::newRow("artist - song") << "Artist - Song" << "Artist - Song" << "Artist";
        QTest::newRow("two separators") << "A - B - C" << "A - B - C" << "A";
        QTest::newRow("no separator") << "Just a title" << "Just a title" << "Just a title";
        // A hyphen only separates when there are spaces around it, so "AC-DC" stays whole.
        QTest::newRow("hyphen without spaces") << "AC-DC - TNT" << "AC-DC - TNT" << "AC-DC";
        // Only %XX escapes are decoded; a '+' stays a '+' and is not turned into a space.
        QTest::newRow("percent decoded") << "100%25 Live" << "100% Live" << "100% Live";
        // Escaped bytes are decoded as UTF-8, so %C3%A9 becomes a single character.
        QTest::newRow("utf-8 bytes") << "Caf%C3%A9 - X" << QStringLiteral("Café - X") << QStringLiteral("Café");
        QTest::newRow("plus left alone") << "A+B - C" << "A+B - C" << "A+B";
        // A leading separator gives an empty artist.
        QTest::newRow("leading separator") << " - Song" << " - Song" << "";
        // A '%' that is no escape stays, and takes nothing after it along.
        QTest::newRow("percent before a blank") << "100% Pure" << "100% Pure" << "100% Pure";
        QTest::newRow("percent before letters") << "Sale 50%off - Promo" << "Sale 50%off - Promo" << "Sale 50%off";
        QTest::newRow("percent before the separator") << "Mix 100% - Best" << "Mix 100% - Best" << "Mix 100%";
        QTest::newRow("one hex digit") << "A %4 - B" << "A %4 - B" << "A %4";
        QTest::newRow("percent at the end") << "Up 100%" << "Up 100%" << "Up 100%";
        // In "50%%25", the first '%' is followed by "%2", which is not two hex digits, so it
        // stays; then "%25" decodes to '%', giving "50%%".
        QTest::newRow("escape beside a lone percent") << "50%%25" << "50%%" << "50%%";
    }
    void titleAndArtist()
    {
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        // The artist is taken from the decoded title, so the separator search works on decoded
        // text.
        const QString decoded = FeedText::decodeTitle(raw);
        QCOMPARE(decoded, title);
        QCOMPARE(FeedText::artistOf(decoded), artist);
    }

    void videoId_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("id");
        QTest::newRow("watch page") << "http://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=youtube_gdata" << true
                                    << "dQw4w9WgXcQ";
        QTest::newRow("short address end") << "http://h/watch?v=abc" << true << "abc";
        // Without the marker, the call returns false and leaves the out-parameter as it was.
        QTest::newRow("no marker keeps old") << "http://h/embed/dQw4w9WgXcQ" << false << "previous";
    }
    void videoId()
    {
        QFETCH(QString, url);
        QFETCH(bool, found);
        QFETCH(QString, id);
        // Seeded with a known value so the test can see whether the function wrote to it.
        QString value = QStringLiteral("previous");
        QCOMPARE(FeedText::videoIdFromPlayerUrl(url, &value), found);
        QCOMPARE(value, id);
    }

    void infoAddress()
    {
        const QUrl url(StreamPieces::infoAddress(QStringLiteral("dQw4w9WgXcQ")));
        QCOMPARE(url.host(), QStringLiteral(VELOTUNE_VIDEO_HOST));
        QCOMPARE(url.path(), QStringLiteral("/get_video_info"));
        // Only the start and the end of the query are fixed; the eurl value in between is not
        // checked.
        QVERIFY(url.query().startsWith(QStringLiteral("el=embedded&ps=default&eurl=http://")));
        QVERIFY(url.query().endsWith(QStringLiteral("&hl=en_US&video_id=dQw4w9WgXcQ")));
    }

    void decodeInfoTwice()
    {
        // "%2526" is "&" after two rounds; "+" is no space.
        QCOMPARE(StreamPieces::decodeInfo("a%253Db%2526c+d%2C"), QStringLiteral("a=b&c+d,"));
        // Neither round takes a '%' without two hex digits for an escape.
        QCOMPARE(StreamPieces::decodeInfo("t=50%25off%2C%zz%"), QStringLiteral("t=50%off,%zz%"));
    }

    void split_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QStringList>("pieces");
        // Each piece is the value after a "url="; the first piece is the text before the first
        // "url=", and the last piece ends at "&type=".
        QTest::newRow("comma separator, last cut at type")
            << "fmt=x,url=http://a?itag=1,url=http://b?itag=2&type=video/mp4&z=1"
            << QStringList{"fmt=x", "http://a?itag=1", "http://b?itag=2"};
        QTest::newRow("ampersand separator") << "fmt=x&url=http://a?itag=1&url=http://b?itag=2"
                                             << QStringList{"fmt=x", "http://a?itag=1", "http://b?itag=2"};
        // Empty url values still give empty pieces, so piece positions are kept.
        QTest::newRow("empty pieces kept") << "x,url=,url=http://b" << QStringList{"x", "", "http://b"};
        // A reply with only one ",url=" and one "&url=" gives no pieces at all, the same as a
        // reply with no url= at all.
        QTest::newRow("one separator only") << "x,url=http://a&url=http://b" << QStringList{};
        QTest::newRow("none") << "status=fail&reason=x" << QStringList{};
    }
    void split()
    {
        QFETCH(QString, info);
        QFETCH(QStringList, pieces);
        QCOMPARE(StreamPieces::split(info), pieces);
    }

    void candidatesHighestTwo()
    {
        const QStringList pieces{QStringLiteral("status=ok"), piece(QStringLiteral("5")), piece(QStringLiteral("18")),
                                 piece(QStringLiteral("43")), piece(QStringLiteral("22")), piece(QStringLiteral("34")),
                                 QStringLiteral("ftp://x?itag=99"), QStringLiteral("http://x?noitag=100")};
        // Numeric order, not text order: "5" would sort above "43" as text.
        QCOMPARE(StreamPieces::candidates(pieces), (QStringList{piece(QStringLiteral("43")), piece(QStringLiteral("34"))}));
        // A single usable piece gives a list of one; a piece without an itag gives an empty list.
        QCOMPARE(StreamPieces::candidates({piece(QStringLiteral("5"))}), QStringList{piece(QStringLiteral("5"))});
        QCOMPARE(StreamPieces::candidates({QStringLiteral("http://x?a=1")}), QStringList{});
        // A later piece with the same format replaces the earlier one.
        const QString later = piece(QStringLiteral("18"), QStringLiteral("&n=2"));
        // With two pieces of the same format, the first candidate is the later piece.
        QCOMPARE(StreamPieces::candidates({piece(QStringLiteral("18")), later}).constFirst(), later);
    }

    void removeSegment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("after");
        // The marker is removed together with everything after it, up to but not including the
        // next '&', or up to the end.
        QTest::newRow("absent") << "a=1&b=2" << false << "a=1&b=2";
        QTest::newRow("up to next ampersand") << "a=1,type=video/mp4;x&b=2" << true << "a=1&b=2";
        QTest::newRow("to the end") << "a=1,type=video/mp4" << true << "a=1";
        // The result is false when nothing is left, yet the text has still been cut to empty.
        QTest::newRow("nothing left") << ",type=x" << false << "";
    }
    void removeSegment()
    {
        QFETCH(QString, text);
        QFETCH(bool, result);
        QFETCH(QString, after);
        QCOMPARE(StreamPieces::removeSegment(&text, QStringLiteral(",type=")), result);
        QCOMPARE(text, after);
    }

    void rebuild_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QStringList>("names");
        // Holds every name rebuild might write, plus "extra", which no row expects back. The sig
        // value must come back under the name "signature".
        const QString common = QStringLiteral("&fexp=9&id=i&ip=1.2.3.4&ipbits=8&itag=43&key=k&ms=au&mt=1&mv=m"
                                              "&source=yt&upn=u&expire=7&gcr=ru&extra=dropped&sig=SIG");
        // Expected names are listed in the exact order rebuild must write them. Names such as gcr,
        // which are in the piece but not among the sparams names, must not appear.
        QTest::newRow("fexp before id")
            << "http://h:8080/videoplayback?sparams=id,ip,ipbits,itag,source,upn,expire" + common
            << QStringList{"fexp", "id", "ip", "ipbits", "itag", "key", "ms", "mt", "mv",
                           "signature", "source", "sparams", "upn", "expire"};
        QTest::newRow("fexp before gcr")
            << "http://h:8080/videoplayback?sparams=id,gcr,itag,source" + common
            << QStringList{"id", "fexp", "gcr", "itag", "key", "ms", "mt", "mv", "signature", "source", "sparams"};
        // An encoded sparams, with %2C for ',', is still split; "nope", a signed name with no
        // value in the piece, must still appear as a name.
        QTest::newRow("encoded sparams, missing values empty")
            << "http://h:8080/videoplayback?sparams=id%2Cnope&id=i&sig=SIG"
            << QStringList{"fexp", "id", "nope"};
    }
    void rebuild()
    {
        QFETCH(QString, piece);
        QFETCH(QStringList, names);
        QString link;
        QVERIFY(StreamPieces::rebuild(piece, &link));
        const QUrl url(link);
        // The port stays: the stream server is not on the default one.
        QCOMPARE(url.port(), 8080);
        QCOMPARE(url.host(), QStringLiteral("h"));
        QCOMPARE(url.path(), QStringLiteral("/videoplayback"));
        QCOMPARE(queryNames(link), names);
        // The signature value must be the piece's sig value.
        if (names.contains(QStringLiteral("signature")))
            QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("signature")), QStringLiteral("SIG"));
    }

    void rebuildSignatureSources_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("signature");
        const QString base = QStringLiteral("http://h/videoplayback?sparams=id,source&id=i&source=yt");
        QTest::newRow("sig query item") << base + "&sig=A1" << "A1";
        QTest::newRow("comma sig segment") << base + ",sig=B2&x=1" << "B2";
        QTest::newRow("signature text") << base + "&signature=C3&x=1" << "C3";
        // An empty sig item is skipped, and the signature item is used instead.
        QTest::newRow("empty sig item falls back") << base + "&sig=&signature=D4&x=1" << "D4";
        QTest::newRow("no signature") << base << "";
        // A signature item at the very end of the piece is not taken, so rebuild fails.
        QTest::newRow("signature at the end") << base + "&signature=E5" << "";
        // The trailing ",sig=" segment takes precedence over the signature item; this row expects
        // no signature, so rebuild fails.
        QTest::newRow("comma sig at the end wins over signature") << base + "&signature=F6&y=1,sig=G7" << "";
    }
    void rebuildSignatureSources()
    {
        QFETCH(QString, piece);
        QFETCH(QString, signature);
        QString link;
        const bool ok = StreamPieces::rebuild(piece, &link);
        // rebuild must succeed exactly when a signature is expected.
        QCOMPARE(ok, !signature.isEmpty());
        if (ok)
            QCOMPARE(QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("signature")), signature);
    }

    void rebuildDropsUnsignedAndSegments()
    {
        QString link;
        // A piece without sparams fails even though it carries a sig.
        QVERIFY(!StreamPieces::rebuild(QStringLiteral("http://h/v?id=i&sig=S"), &link)); // no sparams
        // Values end at a ',' segment: "id=i,quality=hd720" must yield id=i. The type segment,
        // including its "+codecs", and the fallback_host segment must be gone.
        const QString piece = QStringLiteral("http://h/v?sparams=id,itag&id=i,quality=hd720&itag=22,type=video/mp4;"
                                             "+codecs&sig=S,fallback_host=tc.v1.cache&key=k");
        QVERIFY(StreamPieces::rebuild(piece, &link));
        QCOMPARE(link, QStringLiteral("http://h/v?fexp=&id=i&itag=22&key=k&ms=&mt=&mv="));
    }
};

// No application object is created, since only text functions are called.
QTEST_APPLESS_MAIN(TestKestrelParsing)
#include "test_kestrel_parsing.moc"
