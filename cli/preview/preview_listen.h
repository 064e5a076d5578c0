// The preview's listening socket, bound so that no other program shares it.
#pragma once

namespace cli {

// A non-blocking listening TCP socket on the IPv4 `address` at `port` (any free port for
// 0), or -1 when the port is taken or not allowed. Without SO_REUSEPORT, a
// port another program listens on is never shared: requests would reach the
// two programs at random. SO_REUSEADDR only lets a preview restart on the
// port of one just stopped, whose closed connections linger.
int ListenExclusively(const char* address, int port);

// The port a bound socket has.
int PortOf(int socket);

}  // namespace cli
