// The Edit menu's "Send usage statistics": switched off, no ping of any kind
// reaches the statistics server (here the sandbox, which logs every request),
// and the choice holds in the next run.
#include "SandboxFixture.h"
#include "tests/mainwindow/WaitingSearchPlugin.h"
#include "tests/state/StateTestEnv.h"

#include <QtTest>

#include <memory>

namespace {
// Longer than the pinger's idle poll, so a queued ping would have gone out.
const int kQuietMs = 2500;
} // namespace

class TestUsageStatistics : public QObject
{
    Q_OBJECT
private:
    WindowParts parts() const { return WindowParts(m_window.get()); }
    QAction *entry() const { return parts().action("actionUsageStatistics"); }
    // Every request to the statistics address, of any kind.
    int pings() const
    {
        int count = 0;
        for (const SandboxRequest &request : m_sandbox.requests())
            count += request.path.startsWith(QLatin1String("/pings/")) ? 1 : 0;
        return count;
    }
    int pingsIn(const QString &path) const { return m_sandbox.requests(path).size(); }

    bool openWindow()
    {
        m_window = std::make_unique<WindowMain>(QList<SearchPluginFactory>{&WaitingSearchPlugin::create});
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get())
               && QTest::qWaitFor([this] { return parts().stateLoaded(); }, 10000);
    }

    // A search and a new download: two of the three events that ping.
    void searchAndDownload(const QString &words)
    {
        parts().searchTab(0)->startSearch(words, false);
        parts().downloads()->addTask(QString(), words, m_home.filePath(QStringLiteral("Downloads/") + words),
                                     QUrl(QStringLiteral("http://127.0.0.1:9/") + words), 3, QStringLiteral("audio"),
                                     QStringLiteral("mp3"), QDateTime::currentDateTime());
    }

    QTemporaryDir m_home;
    SandboxFixture m_sandbox;
    std::unique_ptr<WindowMain> m_window;

private slots:
    void initTestCase()
    {
        QVERIFY(isolateWindowTest(m_home));
        QVERIFY(m_sandbox.start()); // the program's only way out
        clearStore();
    }

    void cleanup() { m_window.reset(); }

    void offMeansNoPingAndHoldsInTheNextRun()
    {
        QVERIFY(openWindow());
        QVERIFY(entry());
        QVERIFY(entry()->isCheckable());
        QCOMPARE(entry()->text().remove(QLatin1Char('&')), QStringLiteral("Send usage statistics"));
        // On at first, as before the choice was offered: pings go out.
        QVERIFY(entry()->isChecked());
        searchAndDownload(QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(pingsIn(QStringLiteral("/pings/active.php")), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pingsIn(QStringLiteral("/pings/play.php")), 1, 10000);

        m_sandbox.reset();
        entry()->trigger();
        QVERIFY(!entry()->isChecked());
        searchAndDownload(QStringLiteral("second"));
        QTest::qWait(kQuietMs);
        QCOMPARE(pings(), 0);

        // Stored at once, not at Exit: the next run starts with it off.
        m_window.reset();
        QVERIFY(openWindow());
        QVERIFY(!entry()->isChecked());
        searchAndDownload(QStringLiteral("third"));
        QTest::qWait(kQuietMs);
        QCOMPARE(pings(), 0);

        // Switched on again, they go out again.
        entry()->trigger();
        searchAndDownload(QStringLiteral("fourth"));
        QTRY_COMPARE_WITH_TIMEOUT(pingsIn(QStringLiteral("/pings/active.php")), 1, 10000);
        QCOMPARE(m_sandbox.requests(QStringLiteral("/pings/active.php")).first().query.endsWith(QLatin1String("q=fourth")),
                 true);
    }
};

QTEST_MAIN(TestUsageStatistics)

#include "test_usage_statistics.moc"
