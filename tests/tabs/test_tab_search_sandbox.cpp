// A search tab with the real search plug-in, against the sandbox service.
#include "SandboxFixture.h"
#include "app/PluginLoader.h"
#include "tabs/TabSearch.h"
#include "tabs/Track.h"
#include "tabs/WaitWidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {
const int SearchLimitMs = 30000;

QStringList rowTitles(const TabSearch &tab)
{
    QStringList titles;
    for (int i = 0; i < tab.topLevelItemCount(); ++i)
        titles.append(tab.topLevelItem(i)->text(0));
    return titles;
}
} // namespace

class TestTabSearchSandbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_factories = PluginLoader::load(
            &m_owner, QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")));
        QCOMPARE(m_factories.size(), 1);
        QVERIFY(m_sandbox.start());
    }

    void phraseListsRowsAndNothingShowsTracksNotFound()
    {
        TabSearch tab(m_factories, nullptr);
        tab.startSearch(QStringLiteral("Amber Lanterns"));
        QTRY_VERIFY_WITH_TIMEOUT(!tab.waitWidget()->isActive() && tab.topLevelItemCount() == 3, SearchLimitMs);
        QCOMPARE(rowTitles(tab), QStringList({"Amber Lanterns - Harbour Lights",
                                              "Amber Lanterns - Salt and Cedar",
                                              "Amber Lanterns - Northbound Ferry"}));
        auto *track = static_cast<Track *>(tab.topLevelItem(0));
        QCOMPARE(track->duration(), QStringLiteral("00:23"));
        QCOMPARE(track->videoId(), QStringLiteral("amberLan001"));
        QVERIFY(track->link().isValid());

        tab.startSearch(QStringLiteral("zzqq nothing like this"));
        QCOMPARE(tab.topLevelItemCount(), 0);
        auto *label = tab.waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"));
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Tracks not found"), SearchLimitMs);
    }

    void pastedAddressSearchesById()
    {
        TabSearch tab(m_factories, nullptr);
        tab.startSearch(QStringLiteral("http://www.youtube.com/watch?feature=related&v=velvOrch001"));
        QVERIFY(tab.videoSearch());
        QCOMPARE(tab.query(), QStringLiteral("velvOrch001"));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(tab), QStringList{"The Velvet Orchard - Paper Kites"}, SearchLimitMs);
    }

    void newSearchAndDestructionEndARunningSearch()
    {
        m_sandbox.setLatency(300);
        {
            TabSearch tab(m_factories, nullptr);
            tab.startSearch(QStringLiteral("Loop Study"));
            QTest::qWait(100);
            tab.startSearch(QStringLiteral("Kite Pilots"));
            QTRY_VERIFY_WITH_TIMEOUT(rowTitles(tab).contains(QStringLiteral("Kite Pilots - A - B - C Song")),
                                     SearchLimitMs);
            for (const QString &title : rowTitles(tab))
                QVERIFY2(title.startsWith(QLatin1String("Kite Pilots")), qPrintable(title));

            tab.startSearch(QStringLiteral("Loop Study"));
            QTest::qWait(200);
            QElapsedTimer timer;
            timer.start();
            tab.stopSearch();
            QVERIFY(!tab.searchThread()->isRunning());
            QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
            tab.startSearch(QStringLiteral("Loop Study"));
            QTest::qWait(200);
        } // destroyed while searching
        m_sandbox.setLatency(0);
    }

private:
    QTemporaryDir m_dir;
    QObject m_owner;
    QList<SearchPluginFactory> m_factories;
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestTabSearchSandbox)
#include "test_tab_search_sandbox.moc"
