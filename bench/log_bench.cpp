// bench-log: the cost of the trace lines. Runs one mode for about the given
// time and prints one JSON line with the operations per second.
//
//   bench-log MODE [SECONDS]
//   scope         scopes of a registered logger: two lines each, flushed
//   raw           the same bytes per line written and flushed through a bare QFile
//   unregistered  scopes of a logger that is not registered
//   lookup        one registry lookup of a name that is not registered
#include "log/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

const QString loggerName = QStringLiteral("BENCH");
const QString missingName = QStringLiteral("NOBODY");

// Runs body in batches until the time is up; returns the number of calls.
template <typename Body>
qint64 runFor(double seconds, qint64 *elapsedNs, Body body)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 limitNs = qint64(seconds * 1e9);
    qint64 count = 0;
    do {
        for (int i = 0; i < 256; ++i)
            body();
        count += 256;
    } while (clock.nsecsElapsed() < limitNs);
    *elapsedNs = clock.nsecsElapsed();
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0);
    const double seconds = args.size() > 1 ? args[1].toDouble() : 0.5;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: bench-log scope|raw|unregistered|lookup [SECONDS]\n");
        return 2;
    }

    LoggerEngine::instance()->addLogger(loggerName, QStringLiteral("bench-log.dat"), true, true, true);

    qint64 ns = 0;
    qint64 ops = 0;
    int linesPerOp = 0;
    volatile quintptr sink = 0;
    if (mode == QLatin1String("scope")) {
        linesPerOp = 2;
        ops = runFor(seconds, &ns, [] { LogScope scope(QStringLiteral("Bench::step"), loggerName); });
    } else if (mode == QLatin1String("raw")) {
        // The floor under "flush after every line": a line as long as a
        // scope line, written and flushed, nothing composed.
        QFile file(QStringLiteral("bench-raw.dat"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            return 1;
        const QByteArray line = QByteArrayLiteral("2013-01-09T08:32:02.123  [140245120018240]  --> \"Bench::step\" \n");
        linesPerOp = 1;
        ops = runFor(seconds, &ns, [&] {
            file.write(line);
            file.flush();
        });
    } else if (mode == QLatin1String("unregistered")) {
        ops = runFor(seconds, &ns, [] { LogScope scope(QStringLiteral("Bench::step"), missingName); });
    } else if (mode == QLatin1String("lookup")) {
        ops = runFor(seconds, &ns, [&] { sink = sink + quintptr(LoggerEngine::instance()->logger(missingName)); });
    } else {
        std::fprintf(stderr, "bench-log: unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    std::printf("{\"mode\":\"%s\",\"ops\":%lld,\"seconds\":%.6f,\"ops_per_s\":%.1f,\"lines_per_s\":%.1f,"
                "\"ns_per_op\":%.2f}\n",
                qPrintable(mode), static_cast<long long>(ops), double(ns) / 1e9, double(ops) * 1e9 / double(ns),
                double(ops) * linesPerOp * 1e9 / double(ns), double(ns) / double(ops));
    return 0;
}
