#include "preview_listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace cli {

int ListenExclusively(const char* address, int port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address, &where.sin_addr) != 1) return -1;
  const int listening = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listening < 0) return -1;
  const int yes = 1;
  // Linux refuses a second listener on a port even with SO_REUSEADDR; two
  // sockets bound at once both pass bind, but only the first passes listen.
  const bool ok = setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                  bind(listening, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
                  listen(listening, SOMAXCONN) == 0;
  if (!ok) {
    close(listening);
    return -1;
  }
  return listening;
}

int PortOf(int socket) {
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return -1;
  return ntohs(bound.sin_port);
}

}  // namespace cli
