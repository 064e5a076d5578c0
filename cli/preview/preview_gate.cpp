/*
 * Runs one poll loop over a wake-up eventfd, the listening socket and the connections whose
 * requests are incomplete. A new socket joins a list with its deadline, its bytes are gathered as
 * they come, and a whole request goes with its socket to the callback. The list belongs to the
 * loop's thread until that is joined, so it needs no lock; the count of connections handed on is
 * atomic because other threads lower it.
 */
#include "preview_gate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// Answers of the gate itself, sent at most once and without waiting: a
// client that does not read them loses them.
constexpr const char* kTimedOut = "408 Request Timeout";
constexpr const char* kHeadTooLarge = "431 Request Header Fields Too Large";
constexpr const char* kBodyTooLarge = "413 Content Too Large";
constexpr const char* kBadLength = "400 Bad Request";
constexpr const char* kBusy = "503 Service Unavailable";

// The 4 skips the status code and its space: "408 Request Timeout" has 19 characters, so the body
// is "Request Timeout" and its length 15. MSG_NOSIGNAL keeps a client already gone from raising
// SIGPIPE here.
void SendOnce(int socket, const char* status) {
  const std::string answer = std::string("HTTP/1.1 ") + status +
                             "\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                             "Content-Length: " +
                             std::to_string(std::string_view(status).size() - 4) + "\r\n\r\n" +
                             (status + 4);
  [[maybe_unused]] const ssize_t sent =
      send(socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The body's length as the head's Content-Length gives it (0 without one),
// or nothing when it is not a plain number.
std::optional<std::size_t> BodyLength(std::string_view head) {
  constexpr std::string_view kName = "content-length:";
  // Starting at the first line break leaves out the request line. The caller cuts off the blank
  // line, so the last header has no break after it: find gives npos and substr stops at the head's
  // end.
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
       at = head.find("\r\n", at + 2)) {
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - (at + 2));
    if (line.size() < kName.size() || !SameLetters(line.substr(0, kName.size()), kName)) continue;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // At most 18 digits stay below 10^18, which a 64-bit size_t holds, so the sum cannot wrap;
    // "42" gives 4, then 4 * 10 + 2.
    if (value.empty() || value.size() > 18) return std::nullopt;
    std::size_t length = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    return length;
  }
  return 0;
}

int MillisecondsUntil(Clock::time_point when) {
  // Rounded up: with 0.3 ms left, a timeout of 0 would make the loop spin until the deadline. The
  // cap of a minute only wakes poll early, and the loop then computes the rest again.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

}  // namespace

RequestGate::RequestGate(int listening, GateLimits limits,
                         std::function<void(ArrivedRequest)> arrived)
    : listening_(listening),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      limits_(limits),
      arrived_(std::move(arrived)) {
  thread_ = std::thread([this] { Run(); });
}

RequestGate::~RequestGate() {
  // The thread must be joined first: it changes sending_ and polls the descriptors closed below.
  Stop();
  for (const Sending& connection : sending_) close(connection.socket);
  close(wake_);
  close(listening_);
}

void RequestGate::Stop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  Wait();
}

void RequestGate::Wait() {
  if (thread_.joinable()) thread_.join();
}

void RequestGate::Run() {
  std::vector<pollfd> watched;
  for (;;) {
    watched.assign({{wake_, POLLIN, 0}, {listening_, POLLIN, 0}});
    for (const Sending& connection : sending_) watched.push_back({connection.socket, POLLIN, 0});
    const int timeout = sending_.empty() ? -1 : MillisecondsUntil(sending_.front().deadline);
    if (poll(watched.data(), watched.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The eventfd is never read, so a stop written before the poll began is still seen.
    if (watched[0].revents != 0) return;
    // Backwards, so that dropping one keeps the indices of those before it.
    for (std::size_t i = sending_.size(); i-- > 0;) {
      // Entry i was polled at i + 2, behind the eventfd and the listening socket. That holds only
      // until sending_ changes, so expiry and accepting come after this loop. Receive has already
      // closed the socket or handed it on, so the entry is only erased.
      if (watched[i + 2].revents != 0 && !Receive(sending_[i])) {
        sending_.erase(sending_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    while (!sending_.empty() && sending_.front().deadline <= Clock::now()) Drop(0, kTimedOut);
    if (watched[1].revents != 0) AcceptAll();
  }
}

void RequestGate::AcceptAll() {
  for (;;) {
    const int socket = accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket >= 0) {
      Admit(socket);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Out of descriptors: the oldest connection still sending makes room;
    // with none, a pause keeps the poll from spinning on the waiting one.
    if (errno == EMFILE || errno == ENFILE) {
      if (sending_.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
      Drop(0, kBusy);
      continue;
    }
    return;
  }
}

void RequestGate::Admit(int socket) {
  // With a cap of 2, one connection being answered and one sending, a third pushes out the one
  // sending. Were both being answered, the third would be refused, as those are no longer the
  // gate's to close.
  if (sending_.size() + handedOn_ >= limits_.maxConnections) {
    if (sending_.empty()) {
      SendOnce(socket, kBusy);
      close(socket);
      return;
    }
    Drop(0, kBusy);
  }
  sending_.push_back({socket, Clock::now() + limits_.deadline, {}});
}

bool RequestGate::Receive(Sending& connection) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = recv(connection.socket, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) {  // closed before its request was whole
      close(connection.socket);
      return false;
    }
    connection.bytes.append(chunk, static_cast<std::size_t>(got));
    const std::size_t headEnd = connection.bytes.find("\r\n\r\n");
    const char* refusal = nullptr;
    if (headEnd == std::string::npos) {
      if (connection.bytes.size() <= limits_.maxHead) continue;
      refusal = kHeadTooLarge;
    } else if (headEnd > limits_.maxHead) {
      refusal = kHeadTooLarge;
    } else if (const auto body = BodyLength(std::string_view(connection.bytes).substr(0, headEnd));
               !body) {
      refusal = kBadLength;
    } else if (*body > limits_.maxBody) {
      refusal = kBodyTooLarge;
    } else if (connection.bytes.size() < headEnd + 4 + *body) {
      // A head of 100 bytes and a body of 20 need 124 bytes, the blank line's 4 included.
      continue;
    } else {
      // Counted before the call, since another thread may close the socket and call Closed()
      // before arrived_ returns, which would take the unsigned count below 0.
      ++handedOn_;
      arrived_({connection.socket, std::move(connection.bytes)});
      return false;
    }
    SendOnce(connection.socket, refusal);
    close(connection.socket);
    return false;
  }
}

void RequestGate::Drop(std::size_t index, const char* answer) {
  SendOnce(sending_[index].socket, answer);
  close(sending_[index].socket);
  sending_.erase(sending_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace cli
