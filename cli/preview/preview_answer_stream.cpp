/*
 * Serves a request from memory and sends its answer to a socket under one time limit. Reading only
 * advances through the stored bytes; each write first waits in is_writable, which starts the
 * deadline on its first call and measures later waits against it.
 */
#include "preview_answer_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

using AddressOf = int (*)(int, sockaddr*, socklen_t*);

// Takes getpeername or getsockname, which share a signature. If the call fails or the address is
// not IPv4, `ip` becomes empty and `port` keeps its value.
void IpAndPort(int socket, AddressOf addressOf, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  char text[INET_ADDRSTRLEN] = "";
  if (addressOf(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
      address.sin_family == AF_INET) {
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    port = ntohs(address.sin_port);
  }
  ip = text;
}

}  // namespace

bool AnswerStream::is_writable() const {
  if (!sendDeadline_) sendDeadline_ = Clock::now() + sendTime_;
  for (;;) {
    // Rounded up, so that a last fraction of a millisecond counts as 1 and not as time run out.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*sendDeadline_ - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{socket_, POLLOUT, 0};
    const int ready = poll(&watched, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    // A signal only interrupts the wait; the time left is computed afresh, so repeated signals
    // cannot extend it.
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (watched.revents & POLLOUT) != 0;
  }
}

// Gives 0 once the request is used up, which a reader takes as its end.
ssize_t AnswerStream::read(char* to, size_t size) {
  const std::size_t count = std::min(size, request_.size() - read_);
  std::memcpy(to, request_.data() + read_, count);
  read_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t AnswerStream::write(const char* from, size_t size) {
  if (!is_writable()) return -1;
  for (;;) {
    // MSG_NOSIGNAL turns a connection closed by the client into an error here; otherwise SIGPIPE
    // would end the process. Fewer than `size` bytes may be sent, so callers go on from the
    // returned count.
    const ssize_t sent = send(socket_, from, size, MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

void AnswerStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  IpAndPort(socket_, getpeername, ip, port);
}

void AnswerStream::get_local_ip_and_port(std::string& ip, int& port) const {
  IpAndPort(socket_, getsockname, ip, port);
}

}  // namespace cli
