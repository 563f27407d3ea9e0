// bench-search: one search through the loaded search plug-ins, hosted the
// way a search tab hosts them (a search session: objects in one worker
// thread, queued signals). Prints one JSON line: time to the first record,
// time to the completion, the number of records, the process's peak
// resident size before and after the search.
//
//   bench-search [--concurrency N] [--first] PLUGIN_DIR WORDS...
//
// --concurrency sets the plug-ins' linkConcurrency (entries of a feed page
// resolved at once); without it they keep their built-in default. --first
// stops the search at its first record (time to the first record only).
#include "app/PluginLoader.h"
#include "bench/ProcStatus.h"
#include "tabs/SearchSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QTimer>

#include <cstdio>

namespace {
const int timeoutMs = 300000;
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    int concurrency = 0;
    if (args.value(0) == QLatin1String("--concurrency")) {
        bool ok = false;
        concurrency = args.value(1).toInt(&ok);
        if (!ok || concurrency < 1) {
            std::fprintf(stderr, "bench-search: --concurrency needs a positive number\n");
            return 2;
        }
        args = args.mid(2);
    }
    const bool firstOnly = args.value(0) == QLatin1String("--first");
    if (firstOnly)
        args = args.mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench-search [--concurrency N] [--first] PLUGIN_DIR WORDS...\n");
        return 2;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // The built-in plug-in is measured; the yt-dlp one would need the internet.
    QStringList names;
    const QList<SearchPluginFactory> loaded = PluginLoader::load(&app, args[0], &names);
    QList<SearchPluginFactory> factories;
    for (int i = 0; i < loaded.size(); ++i) {
        if (names.at(i) == QLatin1String("kestrel"))
            factories.append(loaded.at(i));
    }
    SearchSession session(factories);
    if (session.pluginCount() == 0) {
        std::fprintf(stderr, "bench-search: no plug-in loaded from %s\n", qPrintable(args[0]));
        return 2;
    }

    int usedConcurrency = -1;
    for (int i = 0; i < session.pluginCount(); ++i) {
        QObject *plugin = session.plugin(i);
        if (concurrency > 0 && plugin->metaObject()->indexOfProperty("linkConcurrency") >= 0)
            plugin->setProperty("linkConcurrency", concurrency);
        usedConcurrency = qMax(usedConcurrency, plugin->property("linkConcurrency").toInt());
    }

    const qint64 idleKb = ProcStatus::residentKb();
    QElapsedTimer clock;
    qint64 firstNs = -1;
    int records = 0;
    int completed = 0;
    QObject::connect(&session, &SearchSession::recordFound, &app, [&] {
        if (firstNs < 0)
            firstNs = clock.nsecsElapsed();
        ++records;
        if (firstOnly && records == 1)
            QCoreApplication::exit(0);
    });
    QObject::connect(&session, &SearchSession::finished, &app, [&](int total) {
        completed = total;
        QCoreApplication::exit(0);
    });

    int rc = 0;
    QTimer::singleShot(timeoutMs, &app, [&] {
        std::fprintf(stderr, "bench-search: no completion within %d ms\n", timeoutMs);
        rc = 3;
        session.stop();
    });

    clock.start();
    session.search(args.mid(1).join(QLatin1Char(' ')));
    const int loop = app.exec();
    const qint64 endNs = clock.nsecsElapsed();
    session.finish(10000);

    QJsonObject out;
    out.insert(QStringLiteral("first_s"), firstNs < 0 ? -1.0 : double(firstNs) / 1e9);
    out.insert(QStringLiteral("total_s"), double(endNs) / 1e9);
    out.insert(QStringLiteral("records"), records);
    out.insert(QStringLiteral("completed"), completed);
    out.insert(QStringLiteral("concurrency"), usedConcurrency);
    out.insert(QStringLiteral("idle_rss_kb"), double(idleKb));
    out.insert(QStringLiteral("peak_rss_kb"), double(ProcStatus::peakResidentKb()));
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return rc ? rc : loop;
}
