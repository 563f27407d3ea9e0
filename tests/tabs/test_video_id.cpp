/*
 * Table-driven test of Utils::youTubeVideoId: each row gives a pasted text, whether it names a
 * video of the service, and what the out-parameter holds afterwards. The out-parameter starts as
 * "untouched" in every run, so the rows show when the function writes it. Recognised hosts without
 * an id get an empty string written. Foreign hosts, plain words and unparsable addresses leave it
 * alone.
 */
#include "tabs/Utils.h"

#include <QTest>

// Which pasted addresses name a video of the service, and its id.
class TestVideoId : public QObject
{
    Q_OBJECT

private slots:
    void videoId_data();
    void videoId();
};

void TestVideoId::videoId_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("written"); // what the id holds afterwards

    const QString untouched = QStringLiteral("untouched");
    QTest::newRow("watch page") << "http://www.youtube.com/watch?v=abcdefghijk" << true << "abcdefghijk";
    QTest::newRow("v after other items") << "http://www.youtube.com/watch?feature=related&v=abcdefghijk"
                                         << true << "abcdefghijk";
    // When v appears more than once, the last one is taken.
    QTest::newRow("later v wins") << "http://www.youtube.com/watch?v=first000000&v=second00000" << true
                                  << "second00000";
    QTest::newRow("any host with the domain") << "https://m.youtube.com/watch?v=abcdefghijk" << true
                                              << "abcdefghijk";
    QTest::newRow("short link") << "http://youtu.be/abcdefghijk" << true << "abcdefghijk";
    // Slashes are dropped from a short link's path rather than the path being cut at the first
    // one, so abc/def/ gives abcdef.
    QTest::newRow("short link, slashes removed") << "http://youtu.be/abc/def/" << true << "abcdef";
    QTest::newRow("watch page without v") << "http://www.youtube.com/results?search_query=x" << false << "";
    QTest::newRow("short link without path") << "http://youtu.be/" << false << "";
    QTest::newRow("foreign host") << "http://example.org/watch?v=abcdefghijk" << false << untouched;
    QTest::newRow("words") << "rock and roll" << false << untouched;
    QTest::newRow("invalid") << "http://[::1" << false << untouched;
}

void TestVideoId::videoId()
{
    QFETCH(QString, link);
    QFETCH(bool, found);
    QFETCH(QString, written);
    // This is the same text the untouched rows expect, so those rows pass only if the function
    // never writes to id.
    QString id = QStringLiteral("untouched");
    QCOMPARE(Utils::youTubeVideoId(link, &id), found);
    QCOMPARE(id, written);
}

QTEST_GUILESS_MAIN(TestVideoId)
#include "test_video_id.moc"
