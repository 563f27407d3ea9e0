#include "app/PlatformSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One pipe for every watched signal: the handler's end never blocks, however
// many signals arrive. Close-on-exec: converter processes must not inherit it.
int s_pipe[2] = {-1, -1};
QSocketNotifier *s_notifier = nullptr;

struct Watcher {
    QPointer<QObject> context;
    std::function<void()> handler;
};
QList<Watcher> s_watchers;

extern "C" void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, sizeof byte);
}

void onPipeReadable()
{
    char byte = 0;
    while (::read(s_pipe[0], &byte, sizeof byte) > 0) {
    }
    // A handler may end the run and with it some contexts: call a copy.
    const QList<Watcher> watchers = s_watchers;
    for (const Watcher &watcher : watchers)
        if (watcher.context)
            watcher.handler();
}

bool openPipe()
{
    if (s_notifier)
        return true;
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    s_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(s_notifier, &QSocketNotifier::activated, s_notifier, &onPipeReadable);
    return true;
}

} // namespace

namespace Platform {

bool onSignals(const QList<int> &signalNumbers, QObject *context, const std::function<void()> &handler)
{
    if (!openPipe())
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signalNumbers)
        if (::sigaction(number, &action, nullptr) != 0)
            return false;
    // Windows come and go in the tests; their entries go with them.
    s_watchers.erase(std::remove_if(s_watchers.begin(), s_watchers.end(),
                                    [](const Watcher &watcher) { return !watcher.context; }),
                     s_watchers.end());
    s_watchers.append({context, handler});
    return true;
}

} // namespace Platform
