/*
 * Exercises TabSearch's search pipeline with fake plug-ins. Plug-ins built from the factory list
 * live in the tab's worker thread, receive the query, send rows back across threads, and signal
 * completion. The tab then decides when to show "Tracks not found", drops the results of a search
 * that has been replaced, and stops and restarts its thread. Other tests cover id lookups taken
 * from typed addresses, the start page's query box, the active-search ping sent through an HTTP
 * proxy, the static caption, duration and title-similarity helpers, near-duplicate filtering,
 * bitrate updates keyed by record id, and middle clicks on TabWidget's tab bar. FakeSearchPlugin
 * keeps its answers, holds, completions and query logs in static state shared by all instances,
 * which init resets before every test.
 */
#include "FakeSearchPlugin.h"

#include "net/Pinger.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "tabs/Track.h"
#include "tabs/WaitWidget.h"
#include "velotune_config.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// Warnings collected by recordConnectWarnings while its handler is installed.
QStringList s_connectWarnings;
QtMessageHandler s_previousHandler = nullptr;

// Keeps only warnings that mention QObject::connect, then passes every message to the previous
// handler so that normal output still appears.
void recordConnectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("QObject::connect")))
        s_connectWarnings.append(message);
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

QStringList rowTitles(const TabSearch &tab)
{
    QStringList titles;
    for (int i = 0; i < tab.topLevelItemCount(); ++i)
        titles.append(tab.topLevelItem(i)->text(0));
    return titles;
}

QLabel *statusLabel(TabSearch &tab)
{
    // The status text is the wait widget's child label named "labelText".
    return tab.waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"));
}
} // namespace

class TestTabSearch : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so no answers, holds or counters leak from one test into
    // the next.
    void init() { FakeSearchPlugin::reset(); }

    void pluginsLiveInTheTabsThreadAndReportRows();
    void pluginWithoutIdLookupIsWiredWithoutComplaint();
    void addressesSearchById_data();
    void addressesSearchById();
    void tracksNotFoundOnlyWhenEveryPluginFoundNothing();
    void rowsFromAnyPluginHideTheStartPage();
    void resultsOfAStoppedSearchAreDropped();
    void stopEndsTheWorkerThreadAndTheNextSearchRuns();
    void searchReplacedBeforeItRanNeverRuns();
    void queryBoxOnTheStartPageSearchesInItsTab();
    void activeSearchPingIsSent();

    void caption_data();
    void caption();
    void duration_data();
    void duration();
    void titleSimilarity_data();
    void titleSimilarity();
    void nearDuplicatesAreDroppedByAddTrack();
    void bitrateResultsReachOnlyRowsOfTheCurrentSearch();

    void middleClickOnTheTabBar();
};

void TestTabSearch::pluginsLiveInTheTabsThreadAndReportRows()
{
    // Answers are set per plug-in index and query: plug-in 0 returns two rows and plug-in 1
    // returns one.
    FakeSearchPlugin::answer(0, QStringLiteral("rock"), {QStringLiteral("One"), QStringLiteral("Two")});
    FakeSearchPlugin::answer(1, QStringLiteral("rock"), {QStringLiteral("Three")});
    TabSearch tab({&FakeSearchPlugin::create, &FakeSearchPlugin::create}, nullptr);
    QCOMPARE(tab.pluginCount(), 2);
    const auto plugins = FakeSearchPlugin::instances();
    QCOMPARE(plugins.size(), 2);
    for (FakeSearchPlugin *plugin : plugins)
        QCOMPARE(plugin->thread(), tab.searchThread());
    // The tab counts as fresh until its first search.
    QVERIFY(tab.fresh());

    QSignalSpy counts(&tab, &Tab::itemsCountChanged);
    QSignalSpy searches(&tab, &TabSearch::search);
    // The query is stored with its outer spaces trimmed.
    tab.startSearch(QStringLiteral("  rock "));
    QCOMPARE(tab.query(), QStringLiteral("rock"));
    QVERIFY(!tab.fresh());
    QVERIFY(!tab.videoSearch());
    QCOMPARE(searches.size(), 1);
    QCOMPARE(searches.at(0).at(0).toString(), QStringLiteral("rock"));

    // The QTRY macros keep the event loop running, so rows queued from the worker thread can
    // arrive.
    QTRY_COMPARE_WITH_TIMEOUT(tab.topLevelItemCount(), 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::completions(), 2, 5000);
    // Each plug-in's rows in the order it sent them; plug-ins run one after
    // the other in the one worker thread.
    QCOMPARE(rowTitles(tab), QStringList({"One", "Two", "Three"}));
    for (FakeSearchPlugin *plugin : plugins)
        QCOMPARE(plugin->searchThread(), tab.searchThread());
    auto *track = static_cast<Track *>(tab.topLevelItem(0));
    QCOMPARE(track->duration(), QStringLiteral("01:01"));
    QCOMPARE(track->link(), QUrl(QStringLiteral("http://127.0.0.1:9/stream/0")));
    QCOMPARE(track->videoId(), QStringLiteral("vid00000000"));
    QCOMPARE(track->artist(), QString());
    // The count is first reported as 0, when the search clears the tab, and last as 3.
    QCOMPARE(counts.first().at(0).toInt(), 0);
    QCOMPARE(counts.last().at(0).toInt(), 3);
    // Once rows have arrived, the wait page is no longer active.
    QVERIFY(!tab.waitWidget()->isActive());
}

void TestTabSearch::pluginWithoutIdLookupIsWiredWithoutComplaint()
{
    s_connectWarnings.clear();
    // The handler is installed before the tab is built, so connections made by its constructor are
    // covered.
    s_previousHandler = qInstallMessageHandler(recordConnectWarnings);
    {
        TabSearch tab({&MinimalSearchPlugin::create, &FakeSearchPlugin::create}, nullptr);
        QCOMPARE(tab.pluginCount(), 2);
        tab.startSearch(QStringLiteral("nothing"));
        QTRY_COMPARE_WITH_TIMEOUT(statusLabel(tab)->text(), QStringLiteral("Tracks not found"), 5000);
    }
    // Restored only after the block has destroyed the tab, so warnings raised during teardown are
    // counted as well.
    qInstallMessageHandler(s_previousHandler);
    QCOMPARE(s_connectWarnings, QStringList());
}

void TestTabSearch::addressesSearchById_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byIdFlag");
    QTest::addColumn<QString>("lookedUp");   // empty: searched as words
    QTest::addColumn<QString>("query");

    // Only the watch page and short-link forms with an 11-character id become id lookups; the same
    // path on another host, and a page without an id, are searched as words.
    QTest::newRow("watch page") << "http://www.youtube.com/watch?v=abcdefghijk" << false << "abcdefghijk"
                                << "abcdefghijk";
    QTest::newRow("short link") << "http://youtu.be/abcdefghijk" << false << "abcdefghijk" << "abcdefghijk";
    QTest::newRow("foreign host") << "http://example.org/watch?v=abcdefghijk" << false << QString()
                                  << "http://example.org/watch?v=abcdefghijk";
    QTest::newRow("no id") << "http://www.youtube.com/results?q=x" << false << QString()
                           << "http://www.youtube.com/results?q=x";
    QTest::newRow("words") << "rock and roll" << false << QString() << "rock and roll";
    QTest::newRow("id given") << "abcdefghijk" << true << "abcdefghijk" << "abcdefghijk";
}

void TestTabSearch::addressesSearchById()
{
    QFETCH(QString, typed);
    QFETCH(bool, byIdFlag);
    QFETCH(QString, lookedUp);
    QFETCH(QString, query);

    // Lookups reach the plug-in as the query "id:" plus the id, so this answer serves every lookup
    // row.
    FakeSearchPlugin::answer(0, QStringLiteral("id:abcdefghijk"), {QStringLiteral("By id")});
    TabSearch tab({&FakeSearchPlugin::create}, nullptr);
    tab.startSearch(typed, byIdFlag);
    QCOMPARE(tab.query(), query);
    // videoSearch is true exactly when the typed text was turned into an id lookup.
    QCOMPARE(tab.videoSearch(), !lookedUp.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::completions(), 1, 5000);
    if (lookedUp.isEmpty()) {
        QCOMPARE(FakeSearchPlugin::startedQueries(), QStringList{query});
        QCOMPARE(FakeSearchPlugin::lookedUpIds(), QStringList());
    } else {
        QCOMPARE(FakeSearchPlugin::lookedUpIds(), QStringList{lookedUp});
        QCOMPARE(FakeSearchPlugin::startedQueries(), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(tab), QStringList{"By id"}, 5000);
    }
}

void TestTabSearch::tracksNotFoundOnlyWhenEveryPluginFoundNothing()
{
    // Plug-in 1 will not complete until release() is called.
    FakeSearchPlugin::holdCompletion(1);
    TabSearch tab({&FakeSearchPlugin::create, &FakeSearchPlugin::create}, nullptr);
    QLabel *label = statusLabel(tab);
    QVERIFY(label);
    const QString hint = label->text();
    QCOMPARE(hint, WaitWidget::hintText(true));

    tab.startSearch(QStringLiteral("zzz"));
    QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::completions(), 1, 5000);
    // Gives any queued signals time to arrive; while one plug-in is still held, the not-found text
    // must not appear.
    QTest::qWait(100);
    QVERIFY(tab.waitWidget()->isActive());
    QVERIFY(label->text() != QStringLiteral("Tracks not found"));

    FakeSearchPlugin::release();
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Tracks not found"), 5000);
    // The page stays up to show the message, and no rows were added.
    QVERIFY(tab.waitWidget()->isActive());
    QCOMPARE(tab.topLevelItemCount(), 0);
}

void TestTabSearch::rowsFromAnyPluginHideTheStartPage()
{
    // The plug-in that finds nothing completes last.
    FakeSearchPlugin::answer(0, QStringLiteral("mixed"), {QStringLiteral("Only one")});
    FakeSearchPlugin::holdCompletion(1);
    TabSearch tab({&FakeSearchPlugin::create, &FakeSearchPlugin::create}, nullptr);
    tab.startSearch(QStringLiteral("mixed"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.topLevelItemCount(), 1, 5000);
    FakeSearchPlugin::release();
    QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::completions(), 2, 5000);
    // Waits after both completions so that a late "Tracks not found" would have had time to
    // appear.
    QTest::qWait(100);
    QVERIFY(!tab.waitWidget()->isActive());
    QVERIFY(statusLabel(tab)->text() != QStringLiteral("Tracks not found"));
}

void TestTabSearch::resultsOfAStoppedSearchAreDropped()
{
    FakeSearchPlugin::answer(0, QStringLiteral("old"), {"old 1", "old 2", "old 3"});
    FakeSearchPlugin::answer(0, QStringLiteral("new"), {"new 1", "new 2"});
    TabSearch tab({&FakeSearchPlugin::create}, nullptr);

    tab.startSearch(QStringLiteral("old"));
    // The old search has sent everything, but the tab has not run its event
    // loop yet: the rows and the completion wait in its queue.
    QVERIFY(waitWithoutEvents([] { return FakeSearchPlugin::completions() == 1; }, 5000));
    // The new search starts while the old rows are still queued.
    tab.startSearch(QStringLiteral("new"));

    QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::completions(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(tab.topLevelItemCount(), 2, 5000);
    // Lets any queued old rows arrive; the tab must drop them.
    QTest::qWait(100);
    QCOMPARE(rowTitles(tab), QStringList({"new 1", "new 2"}));
}

void TestTabSearch::stopEndsTheWorkerThreadAndTheNextSearchRuns()
{
    FakeSearchPlugin::holdCompletion(0);
    FakeSearchPlugin::answer(0, QStringLiteral("again"), {QStringLiteral("Found again")});
    TabSearch tab({&FakeSearchPlugin::create}, nullptr);
    tab.startSearch(QStringLiteral("held"));
    // Waits until the held plug-in has actually started its query.
    QTRY_VERIFY_WITH_TIMEOUT(FakeSearchPlugin::startedQueries().size() == 1, 5000);

    tab.stopSearch();
    // The thread has already stopped by the time stopSearch returns.
    QVERIFY(!tab.searchThread()->isRunning());
    // The held search is counted as completed once stopped.
    QCOMPARE(FakeSearchPlugin::completions(), 1);

    // Released so that the next search is not held.
    FakeSearchPlugin::release();
    tab.startSearch(QStringLiteral("again"));
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(tab), QStringList{"Found again"}, 5000);
}

void TestTabSearch::searchReplacedBeforeItRanNeverRuns()
{
    FakeSearchPlugin::answer(0, QStringLiteral("first"), {QStringLiteral("first")});
    FakeSearchPlugin::answer(0, QStringLiteral("second"), {QStringLiteral("second")});
    TabSearch tab({&FakeSearchPlugin::create}, nullptr);
    // The first search is often still queued for the worker thread when the
    // second one stops it; it must not run once the thread starts again.
    for (int i = 0; i < 20; ++i) {
        tab.startSearch(QStringLiteral("first"));
        tab.startSearch(QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(tab), QStringList{"second"}, 5000);
        QTest::qWait(10);
        // The second query ran exactly once and was the last one run, so the replaced first query
        // did not run after the restart.
        QCOMPARE(FakeSearchPlugin::startedQueries().last(), QStringLiteral("second"));
        QCOMPARE(FakeSearchPlugin::startedQueries().count(QStringLiteral("second")), 1);
        QCOMPARE(rowTitles(tab), QStringList{"second"});
        // Clears the logs between rounds and sets the answers again.
        FakeSearchPlugin::reset();
        FakeSearchPlugin::answer(0, QStringLiteral("first"), {QStringLiteral("first")});
        FakeSearchPlugin::answer(0, QStringLiteral("second"), {QStringLiteral("second")});
    }
}

void TestTabSearch::queryBoxOnTheStartPageSearchesInItsTab()
{
    FakeSearchPlugin::answer(0, QStringLiteral("typed words"), {QStringLiteral("Typed")});
    TabSearch tab({&FakeSearchPlugin::create}, nullptr);
    tab.resize(800, 500);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, 5000));
    WaitWidget *page = tab.waitWidget();
    QVERIFY(page->isVisible());
    // The start page fills the whole tab.
    QCOMPARE(page->geometry(), tab.rect());
    auto *box = page->findChild<QComboBox *>(QStringLiteral("comboBoxCompleter"));
    QVERIFY(box && box->isVisible());
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("widgetRadio"))->isVisible());
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("widgetYouTubeOption"))->isVisible());

    box->setFocus();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("typed words"));
    // Return in the box starts the search in this tab.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(tab.query(), QStringLiteral("typed words"));
    // Waiting: the animation instead of the controls.
    QVERIFY(page->isVisible());
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("widgetControls"))->isVisible());
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("labelMovie"))->isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(tab), QStringList{"Typed"}, 5000);
    // The page is hidden once rows arrive.
    QVERIFY(!page->isVisible());

    // The page covers the tab at every size.
    tab.resize(640, 300);
    QTRY_COMPARE_WITH_TIMEOUT(page->geometry(), tab.rect(), 2000);

    // A search with no result brings the page back with its controls.
    tab.startSearch(QStringLiteral("nothing at all"));
    QTRY_COMPARE_WITH_TIMEOUT(statusLabel(tab)->text(), QStringLiteral("Tracks not found"), 5000);
    QVERIFY(page->isVisible());
    QVERIFY(box->isVisible());
    QVERIFY(!page->findChild<QLabel *>(QStringLiteral("labelMovie"))->isVisible());
}

void TestTabSearch::activeSearchPingIsSent()
{
    // The pinger goes through the application proxy; a bare socket stands in
    // for it and keeps the request line.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    // Searches of earlier tests queued their pings too; each connection
    // gets its own buffer and the request lines are collected.
    QList<QByteArray> requestLines;
    // Several connections may be pending at once; each gets its own socket and buffer.
    connect(&proxy, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = proxy.nextPendingConnection()) {
            // The buffer is freed when its socket is destroyed.
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, socket, [&requestLines, socket, buffer] {
                *buffer += socket->readAll();
                while (buffer->contains("\r\n\r\n")) {
                    // A request ends at the blank line; its first line is kept, it is removed from
                    // the buffer, and a minimal 200 reply lets the pinger finish. The loop handles
                    // several requests that arrive in one read.
                    const int end = buffer->indexOf("\r\n\r\n") + 4;
                    requestLines.append(buffer->left(buffer->indexOf("\r\n")));
                    buffer->remove(0, end);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                }
            });
        }
    });
    // Sends all application traffic to the local server, so requests arrive as absolute-URI GET
    // lines.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    Pinger::instance()->start();

    TabSearch tab({&FakeSearchPlugin::create}, nullptr);
    tab.startSearch(QStringLiteral(" Adele  Hello "));
    // The outer spaces are trimmed, but the double space inside the query is kept and sent as
    // %20%20.
    const QByteArray expected("GET http://" VELOTUNE_VENDOR_HOST "/pings/active.php?project=3&version="
                              VELOTUNE_VERSION "&q=Adele%20%20Hello HTTP/1.1");
    QTRY_VERIFY_WITH_TIMEOUT(requestLines.contains(expected), 10000);

    // Removes the pinger and the proxy so that later tests make no proxied requests.
    Pinger::destroy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestTabSearch::caption_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("caption");
    // Up to 10 characters the query is the caption as it is; longer queries get four spaces on
    // each side and are cut to 25 characters, as the 40-character row shows.
    QTest::newRow("10 characters") << "0123456789" << "0123456789";
    QTest::newRow("11 characters") << "0123456789a" << "    0123456789a    ";
    QTest::newRow("25 characters") << "abcdefghijklmnopqrstuvwxy" << "    abcdefghijklmnopqrstuvwxy    ";
    QTest::newRow("40 characters") << "abcdefghijklmnopqrstuvwxyz0123456789ABCD"
                                   << "    abcdefghijklmnopqrstuvwxy    ";
}

void TestTabSearch::caption()
{
    QFETCH(QString, query);
    QFETCH(QString, caption);
    QCOMPARE(TabSearch::getTabTitleFormSearchQuery(query), caption);
}

void TestTabSearch::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // Seconds are truncated, not rounded: 59.9 gives 00:59.
    QTest::newRow("59.9 s") << 59.9 << "00:59";
    // Hours are dropped: 3600 seconds show as 00:00, and 3900 (65 minutes) as 05:00.
    QTest::newRow("one hour drops the hour") << 3600.0 << "00:00";
    QTest::newRow("65 minutes") << 3900.0 << "05:00";
    QTest::newRow("minutes and seconds") << 754.2 << "12:34";
}

void TestTabSearch::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(Track::durationText(seconds), text);
    Track track(QStringLiteral("Artist"), QStringLiteral("Title"), seconds, QUrl(), QString());
    QCOMPARE(track.duration(), text);
    QCOMPARE(track.title(), QStringLiteral("Title"));
}

void TestTabSearch::titleSimilarity_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("added");
    QTest::addColumn<int>("similarity");
    QTest::newRow("same") << "hello" << "hello" << 100;
    // One character of 12 is unmatched: 100 - 100/12 is 91.7, truncated to 91.
    QTest::newRow("one extra character") << "hello world" << "hello world!" << 91;
    // 100 - 100/3 is 66.7: truncated, not rounded.
    QTest::newRow("truncated") << "abc" << "ab" << 66;
    // One letter of four differs: 100 - 100/4 is 75.
    QTest::newRow("equal lengths take the existing key") << "abcd" << "abce" << 75;
    // Only the letters count, not their order, so an anagram scores 100.
    QTest::newRow("letters in any order") << "stressed" << "desserts" << 100;
    QTest::newRow("case counts") << "abc" << "ABC" << 0;
    QTest::newRow("unrelated") << "queen" << "abba" << 0;
    QTest::newRow("both empty") << "" << "" << 100;
}

void TestTabSearch::titleSimilarity()
{
    QFETCH(QString, existing);
    QFETCH(QString, added);
    QFETCH(int, similarity);
    QCOMPARE(TabSearch::titleSimilarity(existing, added), similarity);
}

void TestTabSearch::nearDuplicatesAreDroppedByAddTrack()
{
    TabSearch tab({}, nullptr);
    auto add = [&tab](const QString &title) {
        // addTrack is called through the meta-object by name; invokeMethod returns false if no
        // such invokable exists.
        QVERIFY(QMetaObject::invokeMethod(&tab, "addTrack", Q_ARG(QString, QString()), Q_ARG(QString, title),
                                          Q_ARG(qreal, 100.0), Q_ARG(QString, QStringLiteral("http://a/")),
                                          Q_ARG(QString, QStringLiteral("id"))));
    };
    add(QStringLiteral("Hello World"));
    // Dropped although titleSimilarity counts case, so addTrack must compare the titles after
    // trimming and case folding.
    add(QStringLiteral("  hello world! "));   // 91 % alike
    add(QStringLiteral("Hello"));
    QCOMPARE(rowTitles(tab), QStringList({"Hello World", "Hello"}));
}

void TestTabSearch::bitrateResultsReachOnlyRowsOfTheCurrentSearch()
{
    TabSearch tab({&FakeSearchPlugin::create}, nullptr);
    // addRecord carries the record id, link, duration and video id.
    QSignalSpy records(&tab, &TabSearch::addRecord);
    tab.recordFound(QString(), QStringLiteral("First"), 10.0, QStringLiteral("http://a/1"), QStringLiteral("v1"));
    QCOMPARE(records.size(), 1);
    const int nId = records.at(0).at(0).toInt();
    // A new record never gets id 0; the id 0 call further down relies on this.
    QVERIFY(nId != 0);
    QCOMPARE(records.at(0).at(1).toString(), QStringLiteral("http://a/1"));
    QCOMPARE(records.at(0).at(2).toDouble(), 10.0);
    QCOMPARE(records.at(0).at(3).toString(), QStringLiteral("v1"));

    // 3 * 1048576 + 1 bytes show as "3.00 MB", and 128 as "128 kbps".
    QVERIFY(QMetaObject::invokeMethod(&tab, "onBirateReaderBitrateReaded", Q_ARG(int, nId),
                                      Q_ARG(qint64, 3 * 1048576 + 1), Q_ARG(int, 128)));
    auto *track = static_cast<Track *>(tab.topLevelItem(0));
    QCOMPARE(track->bitrate(), QStringLiteral("128 kbps"));
    QCOMPARE(track->size(), QStringLiteral("3.00 MB"));
    // Size and bitrate are held by the row but not shown.
    QCOMPARE(tab.columnCount(), 2);

    // A result for a row that a new search cleared away finds nothing.
    tab.startSearch(QStringLiteral("next"));
    QTRY_COMPARE_WITH_TIMEOUT(FakeSearchPlugin::completions(), 1, 5000);
    // Gives queued signals time to arrive before the new row is added.
    QTest::qWait(50);
    tab.recordFound(QString(), QStringLiteral("Second"), 10.0, QStringLiteral("http://a/2"), QStringLiteral("v2"));
    // The old id belonged to a row the search cleared, so this update finds no row.
    QVERIFY(QMetaObject::invokeMethod(&tab, "onBirateReaderBitrateReaded", Q_ARG(int, nId),
                                      Q_ARG(qint64, 1), Q_ARG(int, 320)));
    QVERIFY(QMetaObject::invokeMethod(&tab, "onBirateReaderBitrateReaded", Q_ARG(int, 0),
                                      Q_ARG(qint64, 1), Q_ARG(int, 320)));
    // Neither update reached the new row.
    QCOMPARE(static_cast<Track *>(tab.topLevelItem(0))->bitrate(), QString());
}

void TestTabSearch::middleClickOnTheTabBar()
{
    TabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("first"));
    tabs.addTab(new QWidget, QStringLiteral("second"));
    tabs.resize(600, 300);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs, 5000));
    QSignalSpy clicks(&tabs, &TabWidget::tabMiddleClick);
    QTabBar *bar = tabs.tabBar();

    // A middle click on tab 1 reports index 1.
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(1).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    const QRect last = bar->tabRect(1);
    // A middle click on the bar past the last tab reports -1.
    QTest::mouseClick(bar, Qt::MiddleButton, {}, QPoint(last.right() + 20, last.center().y()));

    QCOMPARE(clicks.size(), 2);
    QCOMPARE(clicks.at(0).at(0).toInt(), 1);
    QCOMPARE(clicks.at(1).at(0).toInt(), -1);
    // The press still reached the tab bar: the left click changed the tab.
    QCOMPARE(tabs.currentIndex(), 0);
}

QTEST_MAIN(TestTabSearch)
#include "test_tab_search.moc"
