// bench-download: one download through a Task, the way the downloads tab
// runs it, on the offscreen platform. Prints one JSON line with the times
// and the memory figures.
//
//   bench-download URL DESTINATION [FORMAT QUALITY]
//   bench-download --command INPUT OUTPUT QUALITY   (prints the converter command)
//
// With a format and a quality the task converts; "convert_s" is then the
// time from the end of the download (the converter process being created)
// to "Completed".
#include "bench/ProcStatus.h"
#include "downloads/ConvertCommand.h"
#include "downloads/Task.h"
#include "log/Log.h"
#include "mainwindow/NotifyToolTip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

const int timeoutMs = 600000;

void printJson(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The converter process is the only child a task creates once it runs; its
// creation marks the end of the download.
class ChildWatch : public QObject
{
public:
    explicit ChildWatch(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    qint64 addedAtNs = -1;
    QPointer<QObject> child;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            addedAtNs = m_clock.nsecsElapsed();
            child = static_cast<QChildEvent *>(event)->child();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
};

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.resize(800, 300);
    Task *task = new Task(QString(), QStringLiteral("Benchmark"), destination, url, Task::StateWaiting, &tree,
                          quality, format);
    QElapsedTimer clock;
    ChildWatch watch(clock);
    task->installEventFilter(&watch);

    // As in the program, whose window is up before any download: fonts and
    // styles loaded, the notification pop-up made.
    NotifyToolTip::instance();
    tree.show();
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

    int exitCode = 1;
    QObject::connect(task, &Task::finished, &app, [&] {
        const int state = task->state();
        if (state != Task::StateComplete && state != Task::StateFailed && state != Task::StateStopped)
            return;
        const qint64 endNs = clock.nsecsElapsed();
        const qint64 peakKb = ProcStatus::peakResidentKb();
        const bool converted = watch.child && watch.child->inherits("QProcess");
        QJsonObject out;
        out.insert(QStringLiteral("state"), state);
        out.insert(QStringLiteral("seconds"), double(endNs) / 1e9);
        out.insert(QStringLiteral("bytes"), double(QFileInfo(task->finishedFile()).size()));
        out.insert(QStringLiteral("idle_rss_kb"), double(idleKb));
        out.insert(QStringLiteral("peak_rss_kb"), double(peakKb));
        out.insert(QStringLiteral("peak_reset"), peakReset);
        out.insert(QStringLiteral("sampled_peak_kb"), double(sampledKb));
        out.insert(QStringLiteral("sampled_peak_at_s"), double(sampledAtNs) / 1e9);
        if (converted) {
            out.insert(QStringLiteral("download_s"), double(watch.addedAtNs) / 1e9);
            out.insert(QStringLiteral("convert_s"), double(endNs - watch.addedAtNs) / 1e9);
        }
        printJson(out);
        exitCode = state == Task::StateComplete ? 0 : 1;
        QCoreApplication::exit(exitCode);
    });
    QTimer::singleShot(timeoutMs, &app, [] {
        std::fprintf(stderr, "bench-download: no end within %d ms\n", timeoutMs);
        QCoreApplication::exit(3);
    });

    clock.start();
    task->run();
    const int rc = app.exec();
    delete task;
    return rc;
}
