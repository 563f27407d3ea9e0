// A search tab with the real plug-in under faults of the feed, the
// information endpoint and the stream checks, and with the service out of
// reach. Every search completes, the tab lists what it should or says why it
// has nothing, searches again normally afterwards, and the process does not
// balloon on hostile pages.
#include "PeakMemory.h"
#include "SandboxFixture.h"
#include "app/PluginLoader.h"
#include "tabs/TabSearch.h"
#include "tabs/WaitWidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const int SearchLimitMs = 60000;
} // namespace

class TestSearchFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // The built-in plug-in only; its neighbours in the folder search elsewhere.
        QStringList names;
        const QList<SearchPluginFactory> all = PluginLoader::load(
            &m_owner, QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")), &names);
        QVERIFY(names.contains(QStringLiteral("kestrel")));
        m_factories = {all.at(names.indexOf(QStringLiteral("kestrel")))};
        QVERIFY(m_sandbox.start());
        m_tab.reset(new TabSearch(m_factories, nullptr));
    }

    void searchCompletesAndTabStaysUsable_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limitMs"); // longest the search may take
        // Shown on the start page when no row came: a failure to read the
        // feed says so, anything else found nothing.
        QTest::addColumn<QString>("pageText");
        const QString notFound = QStringLiteral("Tracks not found");
        QTest::newRow("no match") << "no such words anywhere" << 0 << 10000 << notFound;
        QTest::newRow("malformed feed") << "fault:malformed" << 0 << 10000 << notFound;
        QTest::newRow("nested entities") << "fault:bomb" << 0 << 10000 << notFound;
        QTest::newRow("one large entity referenced many times") << "fault:bomb-wide" << 0 << 10000 << notFound;
        QTest::newRow("feed page of 256 MB") << "fault:huge" << 0 << 20000 << notFound;
        QTest::newRow("feed answers 500")
            << "fault:500" << 0 << 10000 << "The service answered 500 Internal Server Error";
        QTest::newRow("service unreachable") << "unreachable" << 0 << 10000 << "Could not reach the service";
        QTest::newRow("information endpoint answers 500") << "faulty info server error" << 0 << 10000 << notFound;
        QTest::newRow("information endpoint answers garbage") << "faulty info garbage" << 0 << 10000 << notFound;
        QTest::newRow("information reply of 256 MB without a length")
            << "faulty info huge" << 0 << 20000 << notFound;
        // Two candidates, 2 s each.
        QTest::newRow("HEAD stalls on every candidate") << "faulty stream silent head" << 0 << 15000 << notFound;
        QTest::newRow("redirect loop") << "faulty stream redirect loop" << 0 << 30000 << notFound;
        QTest::newRow("one good entry among faulty ones")
            << "faulty stream second choice" << 1 << 15000 << QString();
    }
    void searchCompletesAndTabStaysUsable()
    {
        QFETCH(QString, query);
        QFETCH(int, rows);
        QFETCH(int, limitMs);
        QFETCH(QString, pageText);
        m_sandbox.reset();
        // Far more than the process may take on for one page.
        QVERIFY(m_sandbox.setSetting(QStringLiteral("huge_bytes"), QString::number(256 << 20)));
        // The service is out of reach when the proxy that leads to it is:
        // a port nobody listens on.
        const QNetworkProxy sandboxProxy = QNetworkProxy::applicationProxy();
        if (query == QLatin1String("unreachable")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        }
        const long rssBefore = peakRssMib();
        QElapsedTimer timer;
        timer.start();
        m_tab->startSearch(query);
        QTRY_VERIFY_WITH_TIMEOUT(rows == 0 ? !pageText.isEmpty() && shownText() == pageText
                                           : !m_tab->waitWidget()->isActive() && m_tab->topLevelItemCount() == rows,
                                 SearchLimitMs);
        QNetworkProxy::setApplicationProxy(sandboxProxy);
        QVERIFY2(timer.elapsed() < limitMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_tab->topLevelItemCount(), rows);
        // A 64 KB page with one entity referenced 20000 times expands to
        // 160 MB of text; a 256 MB page would be held twice over.
        const long grown = peakRssMib() - rssBefore;
        QVERIFY2(grown < 100, qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(grown)));

        // The same tab searches again normally.
        m_tab->startSearch(QStringLiteral("Amber Lanterns"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_tab->waitWidget()->isActive() && m_tab->topLevelItemCount() == 3, SearchLimitMs);
    }

    void cleanupTestCase()
    {
        m_tab.reset();
        m_sandbox.stop();
    }

private:
    QString shownText() const
    {
        auto *label = m_tab->waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"));
        return label && label->isVisibleTo(m_tab->waitWidget()) ? label->text() : QString();
    }

    QTemporaryDir m_dir;
    QObject m_owner;
    QList<SearchPluginFactory> m_factories;
    SandboxFixture m_sandbox;
    QScopedPointer<TabSearch> m_tab;
};

QTEST_MAIN(TestSearchFaults)
#include "test_search_faults.moc"
