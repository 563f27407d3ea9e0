// bench-download: one download through a DownloadJob, the transfer a task of
// the downloads tab runs, without any widget. Prints one JSON line with the
// times and the memory figures.
//
//   bench-download URL DESTINATION [FORMAT QUALITY]
//   bench-download --command INPUT OUTPUT QUALITY   (prints the converter command)
//
// With a format and a quality the job converts; "convert_s" is then the
// time from the end of the download (the converter about to start) to the
// end of the job.
#include "bench/ProcStatus.h"
#include "downloads/ConvertCommand.h"
#include "downloads/DownloadJob.h"
#include "log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QTimer>

#include <cstdio>

namespace {

const int timeoutMs = 600000;

void printJson(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

int printCommand(const QStringList &args)
{
    if (args.size() != 4)
        return 2;
    QJsonObject out;
    out.insert(QStringLiteral("program"), ConvertCommand::program(QDir::currentPath()));
    out.insert(QStringLiteral("arguments"), QJsonValue::fromVariant(ConvertCommand::arguments(args[1], args[2], args[3])));
    printJson(out);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--command"))
        return printCommand(args);
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: bench-download URL DESTINATION [FORMAT QUALITY]\n"
                             "       bench-download --command INPUT OUTPUT QUALITY\n");
        return 2;
    }
    const QUrl url(args[0]);
    const QString destination = QFileInfo(args[1]).absoluteFilePath();
    const QString format = args.value(2);
    const QString quality = args.value(3);

    // As in the program: its log on, the system proxy settings honoured.
    LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), QStringLiteral("main.dat"), true, true, true);
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    DownloadJob job(url, destination);
    if (!format.isEmpty() && !quality.isEmpty())
        job.setConversion(quality);
    QElapsedTimer clock;
    qint64 conversionAtNs = -1;
    QObject::connect(&job, &DownloadJob::conversionStarted, &app, [&] { conversionAtNs = clock.nsecsElapsed(); });
    QCoreApplication::processEvents();
    const qint64 idleKb = ProcStatus::residentKb();
    const bool peakReset = ProcStatus::resetPeak();

    // Where the peak falls: sampled while the task runs.
    qint64 sampledKb = 0;
    qint64 sampledAtNs = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 kb = ProcStatus::residentKb();
        if (kb > sampledKb) {
            sampledKb = kb;
            sampledAtNs = clock.nsecsElapsed();
        }
    });
    sampler.start(10);

    QObject::connect(&job, &DownloadJob::ended, &app, [&](DownloadJob::End end, const QString &reason) {
        const qint64 endNs = clock.nsecsElapsed();
        const qint64 peakKb = ProcStatus::peakResidentKb();
        const bool converted = conversionAtNs >= 0;
        // The numbers of the stored task states: 0 completed, 1 failed.
        const int state = end == DownloadJob::Completed ? 0 : 1;
        QJsonObject out;
        out.insert(QStringLiteral("state"), state);
        if (!reason.isEmpty())
            out.insert(QStringLiteral("reason"), reason);
        out.insert(QStringLiteral("seconds"), double(endNs) / 1e9);
        out.insert(QStringLiteral("bytes"), double(QFileInfo(QDir::cleanPath(destination)).size()));
        out.insert(QStringLiteral("idle_rss_kb"), double(idleKb));
        out.insert(QStringLiteral("peak_rss_kb"), double(peakKb));
        out.insert(QStringLiteral("peak_reset"), peakReset);
        out.insert(QStringLiteral("sampled_peak_kb"), double(sampledKb));
        out.insert(QStringLiteral("sampled_peak_at_s"), double(sampledAtNs) / 1e9);
        if (converted) {
            out.insert(QStringLiteral("download_s"), double(conversionAtNs) / 1e9);
            out.insert(QStringLiteral("convert_s"), double(endNs - conversionAtNs) / 1e9);
        }
        printJson(out);
        QCoreApplication::exit(state);
    });
    QTimer::singleShot(timeoutMs, &app, [] {
        std::fprintf(stderr, "bench-download: no end within %d ms\n", timeoutMs);
        QCoreApplication::exit(3);
    });

    // From the event loop: a job that fails at once ends before start() returns.
    QTimer::singleShot(0, &job, [&] {
        clock.start();
        job.start();
    });
    return app.exec();
}
