// The preview's web server: one page and the requests it makes, answered on
// 127.0.0.1 only, to requests that name that address. Each connection's
// request is read whole by a gate of its own before a thread answers it.
#pragma once

#include <memory>
#include <string>

#include "effect_session.h"
#include "preview_renderer.h"
#include "preview_request.h"

namespace cli {

class PreviewHttp;
class RequestGate;
class Answerers;

class PreviewServer {
 public:
  // Binds 127.0.0.1 at the setup's port (any free one for 0), shared with no
  // other program, and serves on threads of its own; a file error when the
  // port cannot be had. The session and the setup outlive the server.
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
  std::unique_ptr<PreviewHttp> http_;
  int port_ = 0;
  std::unique_ptr<Answerers> answerers_;
  std::unique_ptr<RequestGate> gate_;
};

}  // namespace cli
