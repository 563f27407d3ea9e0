// velotune-sandbox: runs the sandbox service until SIGINT or SIGTERM.

#include "sandbox/SandboxServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

void usage(FILE* to)
{
    std::fprintf(to,
        "Usage: velotune-sandbox [--port N] [--bind ADDRESS] [--data DIR] [--ffmpeg PATH]\n"
        "                        [--no-pregenerate] [--threads N]\n"
        "Serves the video feed, video information, streams, watch pages, suggestions and\n"
        "the vendor's pages, as an HTTP proxy and as an origin.\n"
        "  --port N          port to listen on (default 0: any free port)\n"
        "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
        "  --data DIR        media cache folder (default $XDG_CACHE_HOME/velotune-sandbox)\n"
        "  --ffmpeg PATH     ffmpeg to generate media with (default: ffmpeg on PATH)\n"
        "  --no-pregenerate  generate media only when first asked for\n"
        "  --threads N       worker threads (default 64)\n"
        "The first line written is \"listening on http://ADDRESS:PORT\".\n");
}

bool intArg(const char* s, int* out)
{
    // strtol reports where parsing stopped. The value is accepted only if the string is non-empty,
    // nothing follows the digits, and it lies in 0..65535, a range --threads shares with --port.
    // For "80x", end points at "x" and the call fails.
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 65535)
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    sandbox::ServerOptions options;
    options.pregenerate = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option whose value is missing, or whose number intArg rejects, falls through to the
        // bad-argument branch and exits with status 2.
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--port" && hasValue && intArg(argv[i + 1], &options.port)) {
            ++i;
        } else if (a == "--threads" && hasValue && intArg(argv[i + 1], &options.threads)) {
            ++i;
        } else if (a == "--bind" && hasValue) {
            options.bindHost = argv[++i];
        } else if (a == "--data" && hasValue) {
            options.cacheDir = argv[++i];
        } else if (a == "--ffmpeg" && hasValue) {
            options.ffmpeg = argv[++i];
        } else if (a == "--no-pregenerate") {
            options.pregenerate = false;
        } else {
            std::fprintf(stderr, "velotune-sandbox: bad argument: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    // Signals are taken synchronously by this thread; the server's threads
    // inherit the blocked mask.
    sigset_t signals;
    // The mask must be set before the server is constructed and started, since only threads
    // created afterwards inherit it.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // SIGHUP is in the set too, so it also ends the wait below and stops the server.
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Ignoring SIGPIPE makes a write to a socket the peer has closed fail with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    sandbox::SandboxServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "velotune-sandbox: %s\n", error.c_str());
        return 1;
    }
    // server.port() is printed rather than the option, since --port 0 leaves the choice of a free
    // port to the server.
    std::printf("listening on http://%s:%d\n", options.bindHost.c_str(), server.port());
    // stdout is fully buffered when it is a pipe, so the line is flushed for a process reading it
    // to see at once.
    std::fflush(stdout);
    std::fprintf(stderr, "velotune-sandbox: media cache %s\n", server.state().options().cacheDir.c_str());

    int sig = 0;
    sigwait(&signals, &sig);
    std::fprintf(stderr, "velotune-sandbox: signal %d, stopping\n", sig);
    server.stop();
    return 0;
}
