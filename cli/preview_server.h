// The preview's web server: one page and the requests it makes, answered on
// 127.0.0.1 only, to requests that name that address.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "effect_session.h"
#include "preview_renderer.h"
#include "preview_request.h"

namespace httplib {
class Server;
}

namespace cli {

class PreviewServer {
 public:
  // Binds 127.0.0.1 at the setup's port (any free one for 0) and serves on a
  // thread of its own; a file error when the port cannot be had. The session
  // and the setup outlive the server.
  PreviewServer(EffectSession& session, const PreviewSetup& setup);
  ~PreviewServer();  // stops serving, then rendering
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  int Port() const { return port_; }
  std::string Address() const;  // "http://127.0.0.1:PORT/"
  // Blocks until the server stops.
  void Wait();

 private:
  void Route();
  bool FromThisPage(const std::string& host, const std::string& origin) const;

  const PreviewSetup& setup_;
  EffectSession& session_;
  PreviewRenderer renderer_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> listenEnded_ = false;
  std::thread thread_;
};

}  // namespace cli
