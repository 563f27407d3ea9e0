// velotune-search: runs one search through the search plug-ins, without the
// program, and prints the records as JSON lines.
#include "app/PlatformSignals.h"
#include "app/PluginLoader.h"
#include "plugin_api/SharedSettings.h"
#include "tools/SearchRunner.h"
#include "velotune_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QNetworkProxyFactory>
#include <QSettings>

#include <csignal>
#include <cstdio>

namespace {
// Exit statuses returned by main; 130 follows the shell convention of 128 plus the number of
// SIGINT (2) for a process ended by Ctrl-C.
enum ExitCode { ExitCompleted = 0, ExitUsage = 1, ExitNoPlugin = 2, ExitFailed = 3, ExitInterrupted = 130 };

bool verboseOutput = false;

// Every Qt message goes to stderr as one plain line, so log text never mixes with what the search
// writes to stdout.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The plug-in reports unavailable stream addresses as debug output;
    // that is noise for a script unless asked for.
    if (type == QtDebugMsg && !verboseOutput)
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Usage and setup errors carry the tool's name as a prefix, so a calling script can tell them
// apart from plug-in messages.
void fail(const QString &message)
{
    std::fprintf(stderr, "velotune-search: %s\n", message.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char *argv[])
{
    // A console application with no GUI; it must exist before parser.process(app) and before the
    // event loop that the runner depends on.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velotune-search"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELOTUNE_VERSION));
    qInstallMessageHandler(messageHandler);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Searches the video service through the search plug-ins and prints one JSON object per record\n"
        "(artist, title, duration, link or page, videoId) as it arrives, a plug-in's failure as\n"
        "{\"error\": \"<reason>\"}, then {\"completed\": N}. Only the search sources checked in the\n"
        "program's Edit menu are asked. With --resolve, prints {\"link\", \"title\", \"duration\"} of a page\n"
        "address, or {\"error\": \"<reason>\"}.\n"
        "Exit codes: 0 search completed, 1 usage error, 2 no plug-in loaded, 3 failed with nothing found,\n"
        "130 interrupted."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption pluginsOption(QStringLiteral("plugins"),
                                           QStringLiteral("Load plug-ins from <dir> (default: the plugins folder "
                                                          "beside this program, else the installed one)."),
                                           QStringLiteral("dir"));
    const QCommandLineOption idOption(QStringLiteral("id"), QStringLiteral("Look up the video <id> instead of words."),
                                      QStringLiteral("id"));
    const QCommandLineOption resolveOption(QStringLiteral("resolve"),
                                           QStringLiteral("Print the direct media address of the page <address> "
                                                          "instead of searching."),
                                           QStringLiteral("address"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Show the plug-in's debug output."));
    parser.addOptions({pluginsOption, idOption, resolveOption, verboseOption});
    parser.addPositionalArgument(QStringLiteral("words"), QStringLiteral("The words to search for."),
                                 QStringLiteral("[words...]"));
    // process() itself ends the program on --help, --version or an unknown option, so the code
    // below sees only accepted options.
    parser.process(app);
    verboseOutput = parser.isSet(verboseOption);

    const bool byId = parser.isSet(idOption);
    const bool resolving = parser.isSet(resolveOption);
    // --id wins over --resolve, which wins over the words: "--id abc" gives "abc", and "rock
    // music" gives "rock music".
    const QString query = byId        ? parser.value(idOption)
                          : resolving ? parser.value(resolveOption)
                                      : parser.positionalArguments().join(QLatin1Char(' '));
    // Rejected cases include an empty or blank query such as --id " ", words given together with
    // --id or --resolve, and --id and --resolve given together.
    if (query.trimmed().isEmpty() || ((byId || resolving) && !parser.positionalArguments().isEmpty())
        || (byId && resolving)) {
        fail(QStringLiteral("give the words to search for, or --id ID, or --resolve ADDRESS (see --help)"));
        return ExitUsage;
    }

    const QString folder = parser.isSet(pluginsOption) ? parser.value(pluginsOption) : PluginLoader::defaultFolder();
    QStringList names;
    // The loop at 99 pairs names.at(i) with the runner's i-th plug-in, so names and factories are
    // read as parallel lists.
    const QList<SearchPluginFactory> factories = PluginLoader::load(&app, folder, &names);
    if (factories.isEmpty()) {
        fail(QStringLiteral("no search plug-in loaded from %1").arg(QDir::toNativeSeparators(folder)));
        return ExitNoPlugin;
    }

    // The same proxy rules as the program: http_proxy / no_proxy.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    SearchRunner runner(factories);
    // The program's choice of sources, from the store the program keeps.
    const QSettings settings(SharedSettings::organization(), SharedSettings::application());
    // A source with no stored key counts as checked (default true), so on a fresh installation
    // every loaded plug-in is asked.
    for (int i = 0; i < names.size(); ++i)
        runner.setEnabled(i, settings.value(SharedSettings::sourceKey(names.at(i)), true).toBool());
    // resolve() and start() return false when no checked plug-in can do the job; that also exits
    // with 2, the same as when no plug-in loaded.
    if (resolving) {
        if (!runner.resolve(query)) {
            fail(QStringLiteral("no checked plug-in can resolve page addresses"));
            return ExitNoPlugin;
        }
    } else if (!runner.start(query, byId)) {
        fail(byId ? QStringLiteral("no checked plug-in can look up a video by id")
                  : QStringLiteral("no search source is checked"));
        return ExitNoPlugin;
    }

    // Set by the first signal; a second signal does nothing more, and main returns 130 instead of
    // using the runner's result.
    bool interrupted = false;
    Platform::onSignals({SIGINT, SIGTERM}, &app, [&] {
        if (interrupted)
            return;
        interrupted = true;
        runner.stop();
        // A resolution has no completion to wait for.
        if (resolving)
            QCoreApplication::exit(0);
    });
    QObject::connect(&runner, &SearchRunner::finished, &app, [] { QCoreApplication::exit(0); });
    // The return value of exec() is ignored; the exit status is decided below from interrupted and
    // runner.failed().
    app.exec();
    if (interrupted)
        return ExitInterrupted;
    return runner.failed() ? ExitFailed : ExitCompleted;
}
