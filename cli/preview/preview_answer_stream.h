// A connection of the preview as cpp-httplib reads and writes it: the
// request from the bytes the gate read whole, the answer sent to the socket
// within a deadline that runs from the answer's first byte, so that a client
// that reads slowly cannot hold the thread that answers it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <optional>
#include <string>

namespace cli {

class AnswerStream : public httplib::Stream {
 public:
  AnswerStream(int socket, std::string request, std::chrono::milliseconds sendTime)
      : socket_(socket), request_(std::move(request)), sendTime_(sendTime) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override;
  ssize_t read(char* to, size_t size) override;
  ssize_t write(const char* from, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return socket_; }

 private:
  int socket_;
  std::string request_;
  std::size_t read_ = 0;
  std::chrono::milliseconds sendTime_;
  mutable std::optional<std::chrono::steady_clock::time_point> sendDeadline_;
};

}  // namespace cli
