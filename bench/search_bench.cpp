// bench-search: one search through the loaded search plug-ins, hosted the
// way a search tab hosts them (objects in one worker thread, queued
// signals). Prints one JSON line: time to the first record, time to the
// completion, the number of records.
//
//   bench-search PLUGIN_DIR WORDS...
#include "app/PluginLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

const int timeoutMs = 300000;

class Host : public QObject
{
    Q_OBJECT
public:
    QElapsedTimer clock;
    qint64 firstNs = -1;
    int records = 0;
    int completedCount = 0;
    int running = 0;

signals:
    void search(const QString &query);
    void done();

public slots:
    void recordFound(const QString &, const QString &, double, const QString &, const QString &)
    {
        if (firstNs < 0)
            firstNs = clock.nsecsElapsed();
        ++records;
    }
    void searchCompleted(int count)
    {
        completedCount += count;
        if (--running == 0)
            emit done();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench-search PLUGIN_DIR WORDS...\n");
        return 2;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    const QList<SearchPluginFactory> factories = PluginLoader::load(&app, args[0]);
    Host host;
    QThread worker;
    QList<ISearchPlugin *> plugins;
    for (SearchPluginFactory factory : factories) {
        ISearchPlugin *plugin = factory();
        if (!plugin)
            continue;
        QObject::connect(plugin, SIGNAL(_fireRecordFound(QString, QString, double, QString, QString)), &host,
                         SLOT(recordFound(QString, QString, double, QString, QString)), Qt::QueuedConnection);
        QObject::connect(plugin, SIGNAL(_fireSearchComplete(int)), &host, SLOT(searchCompleted(int)),
                         Qt::QueuedConnection);
        QObject::connect(&host, SIGNAL(search(QString)), plugin, SLOT(StartSearch(QString)), Qt::QueuedConnection);
        plugin->addToThread(&worker);
        plugins.append(plugin);
    }
    if (plugins.isEmpty()) {
        std::fprintf(stderr, "bench-search: no plug-in loaded from %s\n", qPrintable(args[0]));
        return 2;
    }
    host.running = plugins.size();
    worker.start();

    int rc = 0;
    QObject::connect(&host, &Host::done, &app, [] { QCoreApplication::exit(0); });
    QTimer::singleShot(timeoutMs, &app, [&] {
        std::fprintf(stderr, "bench-search: no completion within %d ms\n", timeoutMs);
        for (ISearchPlugin *plugin : qAsConst(plugins))
            plugin->StopSearch(false);
        rc = 3;
    });

    host.clock.start();
    emit host.search(args.mid(1).join(QLatin1Char(' ')));
    const int loop = app.exec();
    const qint64 endNs = host.clock.nsecsElapsed();

    // The plug-in objects belong to the worker; they go once it has stopped.
    worker.quit();
    worker.wait(10000);
    qDeleteAll(plugins);

    QJsonObject out;
    out.insert(QStringLiteral("first_s"), host.firstNs < 0 ? -1.0 : double(host.firstNs) / 1e9);
    out.insert(QStringLiteral("total_s"), double(endNs) / 1e9);
    out.insert(QStringLiteral("records"), host.records);
    out.insert(QStringLiteral("completed"), host.completedCount);
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return rc ? rc : loop;
}

#include "search_bench.moc"
