#pragma once

namespace sandbox {

// The HTTP library hides the sockets of accepted connections; these find
// them by their addresses so that long waits can notice a client that went
// away and stop() can end idle keep-alive connections at once.
class SocketWatch {
public:
    // The fd of the accepted connection local port <-> remote port, or -1.
    static int find(int localPort, int remotePort);
    // True once the peer closed its side (or the socket failed).
    static bool peerClosed(int fd);
    // Shuts down every accepted connection on the local port.
    static void shutdownAll(int localPort);
};

} // namespace sandbox
