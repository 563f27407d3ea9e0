// The plug-in's feed search and stream-link resolution against the sandbox
// service, through the plug-in library as the program loads it.
#include "PluginHarness.h"
#include "SandboxFixture.h"
#include "app/PluginLoader.h"
#include "plugins/kestrel/ServiceRequests.h"
#include "sandbox/StreamSigner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {
// Time limit for a small search to complete, covering its paging and link checks.
const int SearchLimitMs = 30000;

// HEAD requests carry the video id in StreamSigner's encoded form; this gives that form so it can
// be compared with plain ids.
QString encodedId(const QString &videoId)
{
    return QString::fromStdString(sandbox::StreamSigner::encodeVideoId(videoId.toStdString()));
}

// Each video's requests in the order they arrived: "GET /get_video_info",
// "HEAD /videoplayback 43", "HEAD /hop", ...
QMap<QString, QStringList> requestsByVideo(const QList<SandboxRequest> &all)
{
    // For example, an info request gives "GET /get_video_info" and a check gives "HEAD
    // /videoplayback 43", each filed under its video.
    QMap<QString, QStringList> byVideo;
    for (const SandboxRequest &request : all) {
        const QUrlQuery items = request.queryItems();
        QString id;
        QString step = request.method + QLatin1Char(' ') + request.path;
        if (request.path == QLatin1String("/get_video_info")) {
            id = items.queryItemValue(QStringLiteral("video_id"));
        } else if (request.path == QLatin1String("/videoplayback")) {
            id = QString::fromStdString(sandbox::StreamSigner::decodeVideoId(
                items.queryItemValue(QStringLiteral("id")).toStdString()));
            step += QLatin1Char(' ') + items.queryItemValue(QStringLiteral("itag"));
        } else if (request.path.startsWith(QLatin1String("/media/"))) {
            // "/media/" is seven characters long, so "/media/abc" is filed under "abc".
            id = request.path.mid(7);
        } else if (request.path != QLatin1String("/feeds/api/videos")) {
            // Any other path except the feed names its video in the v item.
            id = items.queryItemValue(QStringLiteral("v"));
        }
        // Feed requests and any other request without an id are left out, so the map holds only
        // per-video steps.
        if (!id.isEmpty())
            byVideo[id].append(step);
    }
    return byVideo;
}

QStringList videoIds(const QList<PluginHarness::Record> &records)
{
    QStringList ids;
    for (const PluginHarness::Record &record : records)
        ids << record.videoId;
    return ids;
}

QStringList startIndexes(const QList<SandboxRequest> &feedRequests)
{
    // The start-index of each feed request in arrival order, which shows the pages that were asked
    // for.
    QStringList starts;
    for (const SandboxRequest &request : feedRequests)
        starts << request.queryItems().queryItemValue(QStringLiteral("start-index"));
    return starts;
}
} // namespace

class TestKestrelSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Runs in a fresh temporary directory, so relative paths do not point into the build or
        // source tree.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // The built-in plug-in only; its neighbours in the folder search elsewhere.
        QStringList names;
        // The plug-in folder comes from the VELOTUNE_BIN_DIR environment variable. What the loader
        // creates is parented to m_owner. indexOf below takes names and factories to be in the
        // same order.
        const QList<SearchPluginFactory> all = PluginLoader::load(
            &m_owner, QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")), &names);
        QVERIFY(names.contains(QStringLiteral("kestrel")));
        m_factories = {all.at(names.indexOf(QStringLiteral("kestrel")))};
        // The sandbox runs once for the whole run; init resets it before each test function.
        QVERIFY(m_sandbox.start());
    }

    void init()
    {
        // Clears the requests recorded by the previous test function, so request counts start from
        // zero.
        m_sandbox.reset();
        // Each test function gets a fresh harness, and with it a fresh worker thread and plug-in
        // object.
        m_harness = std::make_unique<PluginHarness>(m_factories.first());
    }

    void cleanup()
    {
        // The worker must end within finish's default 10 s; a plug-in stuck in its thread fails
        // the test here.
        QVERIFY(m_harness->finish());
        m_harness.reset();
    }

    void pageAddressesAndHeaders()
    {
        m_harness->startSearch(QStringLiteral("rock & roll"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{1}, SearchLimitMs);
        QCOMPARE(m_harness->starts, 1);
        QCOMPARE(m_harness->records.size(), 1);
        QCOMPARE(m_harness->records[0].title, QStringLiteral("Copper Foxes - Rock & Roll Weather"));

        const QList<SandboxRequest> feed = m_sandbox.requests(QStringLiteral("/feeds/api/videos"));
        QCOMPARE(feed.size(), 2); // the second page is empty
        QCOMPARE(feed[0].query, QStringLiteral("q=rock+%26+roll&start-index=1&max-results=50&strict=true&prettyprint=true"));
        QCOMPARE(feed[1].query, QStringLiteral("q=rock+%26+roll&start-index=51&max-results=50&strict=true&prettyprint=true"));
        QCOMPARE(feed[0].method, QStringLiteral("GET"));
        // The Host header names the service host even though the request went to the sandbox.
        QCOMPARE(feed[0].host, QStringLiteral("gdata.youtube.com"));
        QCOMPARE(feed[0].header(QStringLiteral("User-Agent")),
                 QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:17.0) Gecko/20100101 Firefox/17.0"));
        QCOMPARE(feed[0].header(QStringLiteral("charset")), QStringLiteral("utf-8"));

        const QList<SandboxRequest> info = m_sandbox.requests(QStringLiteral("/get_video_info"));
        QCOMPARE(info.size(), 1);
        QCOMPARE(info[0].host, QStringLiteral("www.youtube.com"));
        QVERIFY(info[0].query.startsWith(QStringLiteral("el=embedded&ps=default&eurl=http")));
        QVERIFY(info[0].query.endsWith(QStringLiteral("&hl=en_US&video_id=copperFx001")));

        // A single check, carrying exactly these browser-like headers; here Host is the sandbox's
        // own address.
        const QList<SandboxRequest> heads = m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("HEAD"));
        QCOMPARE(heads.size(), 1);
        const QList<QPair<QString, QString>> expected{
            {"Host", m_sandbox.baseUrl().authority()},
            {"User-Agent", "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:17.0) Gecko/20100101 Firefox/17.0"},
            {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
            {"Accept-Language", "ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3"},
            {"Accept-Encoding", "gzip, deflate"}};
        for (const auto &header : expected)
            QCOMPARE(heads[0].header(header.first), header.second);
    }

    void threeFullPagesThenStop()
    {
        m_harness->startSearch(QStringLiteral("tape loop"));
        // A 60 s limit, because three pages of entries are resolved.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{150}, 60000);
        QCOMPARE(m_harness->records.size(), 150);
        // After three full pages and 150 records, no fourth page is requested.
        QCOMPARE(startIndexes(m_sandbox.requests(QStringLiteral("/feeds/api/videos"))),
                 (QStringList{"1", "51", "101"}));
        QCOMPARE(m_harness->records.first().videoId, QStringLiteral("tlcLoop0001"));
        QCOMPARE(m_harness->records.last().videoId, QStringLiteral("tlcLoop0150"));
    }

    void fewResolvedKeepsPaging()
    {
        // Most "Faulty" entries yield no record; the search still asks for
        // the next page, and the count is what was reported.
        m_harness->startSearch(QStringLiteral("faulty"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions.size(), 1, SearchLimitMs);
        QCOMPARE(startIndexes(m_sandbox.requests(QStringLiteral("/feeds/api/videos"))), (QStringList{"1", "51"}));
        QVERIFY(m_harness->records.size() > 0);
        // The completion count is the number of records reported, not the number of entries on the
        // pages.
        QCOMPARE(m_harness->completions.first(), m_harness->records.size());
    }

    void records_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("time");
        QTest::newRow("artist - song") << "amberLan001" << "Amber Lanterns" << "Amber Lanterns - Harbour Lights" << 23.0;
        QTest::newRow("several separators") << "kitePilo002" << "Kite Pilots" << "Kite Pilots - A - B - C Song" << 15.0;
        QTest::newRow("no separator") << "justTitle01" << "Just a title" << "Just a title" << 17.0;
        QTest::newRow("percent escape") << "pct100Live1" << "Brass Comets" << "Brass Comets - 100% Live" << 24.0;
        QTest::newRow("encoded utf-8") << "pctEncTtl01" << "Ivory Signals" << QStringLiteral("Ivory Signals - Café Nights")
                                       << 20.0;
    }
    void records()
    {
        QFETCH(QString, id);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(double, time);
        // The entry's own id is used as the query text.
        m_harness->startSearch(id);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{1}, SearchLimitMs);
        const PluginHarness::Record record = m_harness->records.value(0);
        QCOMPARE(record.artist, artist);
        QCOMPARE(record.title, title);
        QCOMPARE(record.time, time);
        QCOMPARE(record.videoId, id);
        // The link points to the sandbox's /videoplayback.
        QVERIFY2(record.link.startsWith(m_sandbox.baseUrl().toString() + QStringLiteral("/videoplayback?")),
                 qPrintable(record.link));
    }

    void linkResolution_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<int>>("tried"); // formats checked, in order
        QTest::addColumn<int>("hops");         // checks of redirect targets
        const QList<int> none;
        const QList<int> first{43};
        const QList<int> both{43, 34};
        QTest::newRow("sig item, comma separator") << "amberLan001" << true << first << 0;
        QTest::newRow("signature inside, ampersand separator") << "amberLan002" << true << first << 0;
        QTest::newRow("comma-glued sig") << "amberLan003" << true << first << 0;
        QTest::newRow("gcr among signed names") << "gcrSparam01" << true << first << 0;
        // The first format checked fails and the second one is used.
        QTest::newRow("second candidate") << "fallback341" << true << both << 0;
        // Only two candidates are ever checked, so a good stream in a third format gives no
        // record.
        QTest::newRow("third candidate never tried") << "only22Good1" << false << both << 0;
        QTest::newRow("302 then 200") << "redir302001" << true << first << 1;
        // A 301 is not followed: both candidates are tried and no hop is checked.
        QTest::newRow("301 does not count") << "moved301x01" << false << both << 0;
        QTest::newRow("three 302 hops") << "redirChain1" << true << first << 3;
        // Redirect hops stop after ten checks in total, and no record results.
        QTest::newRow("redirect loop ends") << "redirLoop01" << false << both << 10;
        QTest::newRow("403") << "forbid403x1" << false << both << 0;
        QTest::newRow("404") << "notFound404" << false << both << 0;
        QTest::newRow("no signature") << "noSigStrm01" << false << none << 0;
        QTest::newRow("one stream only") << "infoOneStr1" << false << none << 0;
        QTest::newRow("info server error") << "info500err1" << false << none << 0;
        QTest::newRow("info garbage") << "infoJunk001" << false << none << 0;
        // The check of the first candidate passes, but a missing or zero duration still gives no
        // record.
        QTest::newRow("duration missing") << "noSeconds01" << false << first << 0;
        QTest::newRow("duration zero") << "zeroSecs001" << false << first << 0;
        QTest::newRow("no watch address") << "noWatchUrl1" << false << none << 0;
    }
    void linkResolution()
    {
        QFETCH(QString, id);
        QFETCH(bool, found);
        QFETCH(QList<int>, tried);
        QFETCH(int, hops);
        m_harness->startSearch(id);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions.size(), 1, SearchLimitMs);
        QCOMPARE(m_harness->records.size(), found ? 1 : 0);
        // Nothing is counted that was not reported.
        QCOMPARE(m_harness->completions.first(), m_harness->records.size());

        QList<int> checked;
        int redirectChecks = 0;
        const QList<SandboxRequest> all = m_sandbox.requests();
        // HEAD requests are sorted: those to /videoplayback are format checks; every other HEAD
        // counts as a redirect hop.
        for (const SandboxRequest &head : all) {
            if (head.method != QLatin1String("HEAD"))
                continue;
            if (head.path == QLatin1String("/videoplayback")) {
                // Every format check must belong to this entry's encoded id.
                QCOMPARE(head.queryItems().queryItemValue(QStringLiteral("id")), encodedId(id));
                checked << head.queryItems().queryItemValue(QStringLiteral("itag")).toInt();
            } else {
                ++redirectChecks;
            }
        }
        QCOMPARE(checked, tried);
        QCOMPARE(redirectChecks, hops);
    }

    void stalledCheckFailsAfterTwoSeconds()
    {
        QElapsedTimer timer;
        timer.start();
        m_harness->startSearch(QStringLiteral("headHang001"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{0}, SearchLimitMs);
        // Two candidates, each given up after 2 s.
        QVERIFY2(timer.elapsed() >= 3800 && timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        // Only the two candidates' checks went out; neither was retried.
        QCOMPARE(m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("HEAD")).size(), 2);
    }

    void linkByIdTriesFiveTimes()
    {
        m_harness->startLinkById(QStringLiteral("info500err1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{0}, SearchLimitMs);
        // A failing lookup by id asks for the information exactly five times.
        QCOMPARE(m_sandbox.requests(QStringLiteral("/get_video_info")).size(), 5);

        m_harness->completions.clear();
        m_sandbox.reset();
        m_harness->startLinkById(QStringLiteral("amberLan002"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{1}, SearchLimitMs);
        QCOMPARE(m_harness->records.value(0).videoId, QStringLiteral("amberLan002"));
        // A lookup that succeeds stops after the first request.
        QCOMPARE(m_sandbox.requests(QStringLiteral("/get_video_info")).size(), 1);
    }

    void feedFailures_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages"); // feed requests made
        // Reported only when the feed could not be read and nothing was found.
        QTest::addColumn<QStringList>("failures");
        const QStringList none;
        // Only the unreadable 500 reply is reported as a failure. Empty, malformed or
        // entity-expanding replies and no matches count as a search that found nothing.
        QTest::newRow("server error") << "fault:500" << 0 << 1
                                      << QStringList{"The service answered 500 Internal Server Error"};
        QTest::newRow("empty reply") << "fault:empty" << 0 << 1 << none;
        QTest::newRow("malformed xml") << "fault:malformed" << 0 << 1 << none;
        QTest::newRow("entity expansion") << "fault:bomb" << 0 << 1 << none;
        // When the second page fails, the first page's 50 records are kept and no failure is
        // reported.
        QTest::newRow("later page fails") << "fault:page2" << 50 << 2 << none;
        QTest::newRow("no match") << "no such words anywhere" << 0 << 1 << none;
    }
    void feedFailures()
    {
        QFETCH(QString, query);
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(QStringList, failures);
        m_harness->failures.clear();
        m_harness->startSearch(query);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions.size(), 1, SearchLimitMs);
        QCOMPARE(m_harness->failures, failures);
        QCOMPARE(m_harness->completions.first(), count);
        QCOMPARE(m_harness->records.size(), count);
        QCOMPARE(m_sandbox.requests(QStringLiteral("/feeds/api/videos")).size(), pages);
        QCOMPARE(m_harness->starts, 1);
        // searchStopped may arrive after the completion, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->stops, 1, 1000);
    }

    void stopDuringFirstPage()
    {
        m_harness->startSearch(QStringLiteral("fault:stall"));
        // Stops only after the feed request has reached the stalling sandbox, so the worker is
        // really waiting on it.
        QTRY_COMPARE_WITH_TIMEOUT(m_sandbox.requests(QStringLiteral("/feeds/api/videos")).size(), 1, 5000);
        QElapsedTimer timer;
        timer.start();
        // Called from the test thread while the plug-in's worker thread is blocked on the request.
        m_harness->plugin()->StopSearch(true);
        // The stop is signalled, not polled for (a poll step alone is 500 ms
        // the window would stand still).
        QVERIFY2(timer.elapsed() < 450, qPrintable(QString::number(timer.elapsed())));
        // One from the search, one from StopSearch; and exactly one completion.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->stops, 2, 2000);
        QTest::qWait(300);
        // The stopped search completes once, with 0.
        QCOMPARE(m_harness->completions, QList<int>{0});
        QCOMPARE(m_harness->records.size(), 0);
    }

    void stopWhileResolvingEntries()
    {
        // Without latency the sandbox answers a whole page before the first
        // record reaches this thread, and the stop would land between pages.
        m_sandbox.setLatency(20);
        m_harness->startSearch(QStringLiteral("tape loop"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_harness->records.isEmpty(), SearchLimitMs);
        QElapsedTimer timer;
        timer.start();
        m_harness->plugin()->StopSearch(true);
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions.size(), 1, 2000);
        // The page cut short is not counted; its records were already sent.
        QCOMPARE(m_harness->completions.first(), 0);
        // Fewer than a full page of records came through before the stop.
        QVERIFY(m_harness->records.size() < 50);
        QTest::qWait(300);
        QCOMPARE(m_harness->completions.size(), 1);

        // The object searches again after a stop.
        m_sandbox.reset();
        m_harness->completions.clear();
        m_harness->records.clear();
        m_harness->startSearch(QStringLiteral("amber lanterns"));
        // The same plug-in object finds the three "amber lanterns" records.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{3}, SearchLimitMs);
    }

    void recordsKeepFeedOrderWhenLaterEntriesFinishFirst()
    {
        // The first and third entries answer late; the ones behind them are
        // resolved meanwhile (the first entry's lead ends after half a
        // second) but reported after them.
        QVERIFY(m_sandbox.setSetting(QStringLiteral("video_latency"),
                                     QStringLiteral("tlcLoop0001:1500,tlcLoop0003:400")));
        m_harness->startSearch(QStringLiteral("tape loop"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{150}, 60000);

        QStringList expected;
        for (int i = 1; i <= 150; ++i)
            expected << QStringLiteral("tlcLoop%1").arg(i, 4, 10, QLatin1Char('0'));
        // Records arrive in feed order, however late the first and third entries answered.
        QCOMPARE(videoIds(m_harness->records), expected);

        const QList<SandboxRequest> all = m_sandbox.requests();
        const auto headOf = [&all](const QString &id) {
            for (int i = 0; i < all.size(); ++i) {
                if (all[i].method == QLatin1String("HEAD") && all[i].queryItems().queryItemValue(QStringLiteral("id")) == encodedId(id))
                    return i;
            }
            return -1;
        };
        QVERIFY(headOf(QStringLiteral("tlcLoop0002")) >= 0);
        // Entry 2's check reached the sandbox before entry 1's, so entries were resolved at the
        // same time.
        QVERIFY(headOf(QStringLiteral("tlcLoop0002")) < headOf(QStringLiteral("tlcLoop0001")));

        // The same requests as one entry after another would make: three
        // pages, and per entry its information, then its check, nothing of
        // the entries past the cap.
        QCOMPARE(startIndexes(m_sandbox.requests(QStringLiteral("/feeds/api/videos"))), (QStringList{"1", "51", "101"}));
        const QMap<QString, QStringList> byVideo = requestsByVideo(all);
        // QMap sorts its keys, and the zero-padded ids make that order equal to expected. Each
        // entry has exactly one info request and one check of format 43; nothing beyond the 150th
        // was touched.
        QCOMPARE(byVideo.keys(), expected);
        for (const QString &id : expected)
            QCOMPARE(byVideo.value(id), (QStringList{"GET /get_video_info", "HEAD /videoplayback 43"}));
    }

    void firstEntryGoesAheadAlone()
    {
        // Until the first record the first entry has the network to itself;
        // from then on the entries overlap.
        m_sandbox.setLatency(20);
        m_harness->startSearch(QStringLiteral("tape loop"));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{150}, 60000);
        QStringList order;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            const QUrlQuery items = request.queryItems();
            // HEAD requests are labelled by their decoded id, all others by video_id, so feed
            // requests get an empty id.
            order << (request.method == QLatin1String("HEAD")
                          ? QStringLiteral("check ") + QString::fromStdString(sandbox::StreamSigner::decodeVideoId(
                                items.queryItemValue(QStringLiteral("id")).toStdString()))
                          : QStringLiteral("info ") + items.queryItemValue(QStringLiteral("video_id")));
        }
        // Entry 1's check comes before entry 2's information request: the first entry goes alone.
        QVERIFY(order.indexOf(QStringLiteral("check tlcLoop0001")) < order.indexOf(QStringLiteral("info tlcLoop0002")));
        // After the first record, entry 3's information request goes out before entry 2's check,
        // so entries overlap.
        QVERIFY(order.indexOf(QStringLiteral("info tlcLoop0003")) < order.indexOf(QStringLiteral("check tlcLoop0002")));
        // The overlap also holds on the second page.
        QVERIFY(order.indexOf(QStringLiteral("info tlcLoop0052")) < order.indexOf(QStringLiteral("check tlcLoop0051")));
    }

    void failingEntriesAmongConcurrentOnes()
    {
        // Entries that fail every way there is, resolved one after another
        // and then several at once: the same records in the same order, and
        // per entry the same requests in the same order.
        QMap<QString, QStringList> requests[2];
        QStringList records[2];
        // Run 0 forces one entry at a time; run 1 uses the plug-in's own setting, which must
        // exceed one for the comparison to mean anything.
        const int concurrency[2] = {1, m_harness->plugin()->property("linkConcurrency").toInt()};
        QVERIFY(concurrency[1] > 1);
        for (int run = 0; run < 2; ++run) {
            m_sandbox.reset();
            m_harness->records.clear();
            m_harness->completions.clear();
            // setProperty returns true only for a declared property that was written, so this also
            // checks that linkConcurrency exists.
            QVERIFY(m_harness->plugin()->setProperty("linkConcurrency", concurrency[run]));
            m_harness->startSearch(QStringLiteral("faulty"));
            QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions.size(), 1, SearchLimitMs);
            QCOMPARE(m_harness->completions.first(), m_harness->records.size());
            records[run] = videoIds(m_harness->records);
            requests[run] = requestsByVideo(m_sandbox.requests());
        }
        QVERIFY(!records[0].isEmpty());
        QCOMPARE(records[1], records[0]);
        // Compares each video's requests and their order between the two runs.
        QCOMPARE(requests[1], requests[0]);
    }

    void stopWithSeveralRequestsInFlight()
    {
        // The first three entries answer at once, the ones behind them hold
        // every connection until the stop.
        QStringList slow;
        // Entries 4 to 20 are held for 5000 ms, longer than the test waits.
        for (int i = 4; i <= 20; ++i)
            slow << QStringLiteral("tlcLoop%1:5000").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(m_sandbox.setSetting(QStringLiteral("video_latency"), slow.join(QLatin1Char(','))));
        const int concurrency = m_harness->plugin()->property("linkConcurrency").toInt();
        QVERIFY(concurrency > 1);
        // Counts info requests whose status is still 0.
        const auto pending = [this] {
            int n = 0;
            for (const SandboxRequest &request : m_sandbox.requests(QStringLiteral("/get_video_info")))
                n += request.status == 0 ? 1 : 0;
            return n;
        };
        m_harness->startSearch(QStringLiteral("tape loop"));
        // All connections are busy: exactly linkConcurrency information requests are outstanding
        // at once.
        QTRY_COMPARE_WITH_TIMEOUT(pending(), concurrency, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->records.size(), 3, 2000);

        QElapsedTimer timer;
        timer.start();
        m_harness->plugin()->StopSearch(true);
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // Every request in flight was given up: the sandbox saw its client
        // leave. Nothing new went out, and nothing came after the completion.
        QTRY_COMPARE_WITH_TIMEOUT(pending(), 0, 2000);
        // Taken once every held request is gone; the count must stay the same after the completion
        // and the 500 ms wait.
        const int sent = m_sandbox.requests().size();
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{0}, 2000);
        QTest::qWait(500);
        QCOMPARE(m_harness->completions, QList<int>{0});
        QCOMPARE(m_harness->records.size(), 3);
        QCOMPARE(m_sandbox.requests().size(), sent);
    }

    // A server that sends no headers at all is given up at the headers'
    // limit; one that goes quiet after them, at the idle limit.
    void silentFeedFailsAtItsLimit_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("limitMs");
        // The headers limit comes from ServiceRequests; the idle limit after the headers is given
        // as 30000 ms.
        QTest::newRow("no headers") << QStringLiteral("fault:stall") << int(ServiceRequests::FetchHeadersLimitMs);
        QTest::newRow("quiet after the headers") << QStringLiteral("fault:stall-body")
                                                  << 30000;
    }

    void silentFeedFailsAtItsLimit()
    {
        QFETCH(QString, fault);
        QFETCH(int, limitMs);
        m_harness->failures.clear();
        QElapsedTimer timer;
        timer.start();
        m_harness->startSearch(fault);
        // Waits 20 s beyond the limit so that a late failure is measured rather than cut off.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->completions, QList<int>{0}, limitMs + 20000);
        // The failure must come no earlier than half a second before the limit and less than 5 s
        // after it.
        QVERIFY2(timer.elapsed() >= limitMs - 500 && timer.elapsed() < limitMs + 5000,
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_harness->records.size(), 0);
        // Told as a failure, not as a search that found nothing.
        QCOMPARE(m_harness->failures, QStringList{QStringLiteral("Could not reach the service")});
    }

    // The sandbox is stopped once, after the last test function.
    void cleanupTestCase() { m_sandbox.stop(); }

private:
    QTemporaryDir m_dir;
    // Parent of what PluginLoader::load creates. It is declared before m_factories and m_harness,
    // so it is destroyed after them.
    QObject m_owner;
    QList<SearchPluginFactory> m_factories;
    SandboxFixture m_sandbox;
    std::unique_ptr<PluginHarness> m_harness;
};

// Only a core application is created, which provides the event loop the queued signals and network
// need without a window system.
QTEST_GUILESS_MAIN(TestKestrelSearch)
#include "test_kestrel_search.moc"
