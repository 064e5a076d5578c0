// The first stage of each connection to the preview: accepted, and its
// request read whole before any thread is given to it, so that a client that
// sends slowly, or sends nothing, holds no more than its socket. One thread
// polls every connection; a request must arrive whole before a deadline set
// when its connection opens (later bytes do not move it), and at the cap on
// connections a new one pushes out the oldest still sending.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace cli {

// A request read whole (its head and the body its Content-Length gives).
struct ArrivedRequest {
  int socket;  // non-blocking; the receiver closes it, then calls Closed()
  std::string bytes;
};

struct GateLimits {
  std::chrono::milliseconds deadline;  // from a connection's opening to its whole request
  std::size_t maxConnections;          // open at once, those being answered included
  std::size_t maxHead;                 // the request line and headers
  std::size_t maxBody;
};

class RequestGate {
 public:
  // Takes the listening socket and serves on a thread of its own; `arrived`
  // runs on that thread and must not block.
  RequestGate(int listening, GateLimits limits, std::function<void(ArrivedRequest)> arrived);
  ~RequestGate();  // stops, closing the connections still sending
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // A connection handed on has been closed; from any thread.
  void Closed() { --handedOn_; }
  // Blocks until the gate stops (only on a failure of the system's poll).
  void Wait();
  // Hands on no more requests once it returns.
  void Stop();

 private:
  struct Sending {
    int socket;
    std::chrono::steady_clock::time_point deadline;
    std::string bytes;
  };
  void Run();
  void AcceptAll();
  void Admit(int socket);
  // Reads what has come; false once the connection is done with (handed on or dropped).
  bool Receive(Sending& connection);
  void Drop(std::size_t index, const char* answer);

  int listening_;
  int wake_;  // an eventfd: written to stop the thread
  GateLimits limits_;
  std::function<void(ArrivedRequest)> arrived_;
  std::vector<Sending> sending_;  // in order of opening, so of deadline
  std::atomic<std::size_t> handedOn_ = 0;
  std::thread thread_;
};

}  // namespace cli
