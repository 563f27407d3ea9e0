/*
 * Finds the sockets of this process's accepted connections by walking /proc/self/fd and comparing
 * each socket's local and peer ports. find picks the one with a given peer port. peerClosed peeks
 * without blocking to tell whether that peer has gone. shutdownAll shuts down every connection on
 * a local port but leaves the descriptors open.
 */
#include "sandbox/SocketWatch.h"

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sandbox {

namespace {

int portOf(const sockaddr_storage& a)
{
    // Returns the port in host order. Other address families give -1, so they never match a real
    // port.
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// Calls fn(fd, remotePort) for every connected socket whose local port is
// localPort.
void forEachConnection(int localPort, const std::function<bool(int, int)>& fn)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", which strtol cannot read, and the descriptor that opendir holds for
        // the listing.
        if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t len = sizeof local;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0)
            continue;
        len = sizeof peer;
        // getpeername fails on sockets that are not connected, which leaves the listening socket
        // out.
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0)
            continue;
        if (portOf(local) != localPort)
            continue;
        if (!fn(static_cast<int>(fd), portOf(peer)))
            break;
    }
    ::closedir(dir);
}

} // namespace

int SocketWatch::find(int localPort, int remotePort)
{
    int found = -1;
    forEachConnection(localPort, [&](int fd, int peerPort) {
        if (peerPort != remotePort)
            return true;
        found = fd;
        return false;
    });
    return found;
}

bool SocketWatch::peerClosed(int fd)
{
    if (fd < 0)
        return false;
    char c;
    // MSG_PEEK leaves any pending byte for the server to read. MSG_DONTWAIT makes an idle open
    // connection report EAGAIN instead of blocking.
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return true;
    if (n < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return false;
}

void SocketWatch::shutdownAll(int localPort)
{
    // shutdown wakes any blocked read or write on the connection. The descriptor stays open for
    // its owner to close.
    forEachConnection(localPort, [](int fd, int) {
        ::shutdown(fd, SHUT_RDWR);
        return true;
    });
}

} // namespace sandbox
