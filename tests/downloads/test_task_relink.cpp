// A download whose stream address is no longer served asks the plug-in that
// resolved it for a new one, once. The yt-dlp plug-in resolves the sandbox's
// watch pages with the real program.
#include "tests/support/SandboxFixture.h"

#include "app/PluginLoader.h"
#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "plugin_api/SharedSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {
QString standIn()
{
    return QDir(qEnvironmentVariable("VELOTUNE_SOURCE_DIR")).filePath(QStringLiteral("tests/support/ytdlp-standin"));
}

// The same address with one query item changed: a wrong signature or an
// expiry in the past.
QUrl withItem(const QUrl &url, const QString &name, const QString &value)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(name);
    query.addQueryItem(name, value);
    QUrl changed = url;
    changed.setQuery(query);
    return changed;
}
} // namespace

class TestTaskRelink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QStringList names;
        const QList<SearchPluginFactory> all = PluginLoader::load(
            &m_owner, QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")), &names);
        QVERIFY(names.contains(QStringLiteral("yt-dlp")));
        m_factories = all;
        m_names = names;
        QSettings settings(SharedSettings::organization(), SharedSettings::application());
        settings.setValue(SharedSettings::ytDlpProgram(), standIn());
        settings.sync();
        QVERIFY(m_sandbox.start());
        m_sandbox.prepareMedia({QStringLiteral("amberLan001")});
    }

    void renewal_data()
    {
        QTest::addColumn<QString>("videoId");
        QTest::addColumn<QString>("item");  // the query item spoilt, if any
        QTest::addColumn<QString>("value"); // its spoilt value
        QTest::addColumn<bool>("withPage");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("reason"); // a part of the reason; empty when completed
        QTest::addColumn<int>("renewals");

        QTest::newRow("refused address renewed") << "amberLan001" << "signature" << "0000" << true
                                                 << int(Task::StateComplete) << QString() << 1;
        QTest::newRow("expired address renewed without asking it")
            << "amberLan001" << "expire" << "1000000000" << true << int(Task::StateComplete) << QString() << 1;
        QTest::newRow("renewed address refused too")
            << "forbid403x1" << "signature" << "0000" << true << int(Task::StateFailed) << "403" << 1;
        // Cut midway, then refused: the renewed address of the same stream is
        // refused too.
        QTest::newRow("refused while running") << "dropGone001" << "" << "" << true << int(Task::StateFailed)
                                               << "404" << 1;
        QTest::newRow("no page: fails at once")
            << "amberLan001" << "signature" << "0000" << false << int(Task::StateFailed) << "403" << 0;
        QTest::newRow("expired, no page") << "amberLan001" << "expire" << "1000000000" << false
                                          << int(Task::StateFailed) << "expired" << 0;
    }

    void renewal()
    {
        QFETCH(QString, videoId);
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(bool, withPage);
        QFETCH(int, state);
        QFETCH(QString, reason);
        QFETCH(int, renewals);
        m_sandbox.reset();
        // Well inside the smallest stream, so that a cut stream is cut.
        QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QStringLiteral("4096")));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        TabDownloads tab;
        tab.setPageResolvers(m_factories, m_names);

        const QUrl stale =
            item.isEmpty() ? m_sandbox.streamUrl(videoId, 43) : withItem(m_sandbox.streamUrl(videoId, 43), item, value);
        PageSource source;
        if (withPage)
            source = PageSource{QUrl(m_sandbox.baseUrl().toString() + QStringLiteral("/watch?v=") + videoId),
                                videoId, QStringLiteral("yt-dlp"), 0};
        const QString destination = folder.filePath(QStringLiteral("track.webm"));
        Task *task = tab.addTask(QString(), QStringLiteral("Track"), destination, stale, Task::StateWaiting,
                                 QString(), QString(), QDateTime::currentDateTime(), {}, ResumePoint(), source);
        QVERIFY(task);
        QTRY_VERIFY_WITH_TIMEOUT(task->state() == Task::StateComplete || task->state() == Task::StateFailed, 90000);

        QCOMPARE(task->state(), state);
        QVERIFY2(task->endReason().contains(reason), qPrintable(task->endReason()));
        // yt-dlp reads the watch page once per resolution.
        QCOMPARE(m_sandbox.requests(QStringLiteral("/watch"), QStringLiteral("GET")).size(), renewals);
        if (state == Task::StateComplete) {
            QVERIFY(QFileInfo(destination).size() > 0);
            QVERIFY(task->url() != stale);
        }
        // An address known to have expired is never asked for.
        if (item == QLatin1String("expire")) {
            for (const SandboxRequest &request : m_sandbox.requests(QStringLiteral("/videoplayback")))
                QVERIFY(request.queryItems().queryItemValue(QStringLiteral("expire")) != value);
        }
    }

private:
    QTemporaryDir m_dir;
    QObject m_owner;
    QList<SearchPluginFactory> m_factories;
    QStringList m_names;
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestTaskRelink)
#include "test_task_relink.moc"
