/*
 * Serves the preview page over HTTP on the loopback address and passes its requests on to the
 * renderer. The constructor sets the routes, binds the port and starts a thread that listens; it
 * returns once the server runs or listening has ended. Every request first passes the check of its
 * Host and Origin, then its handler copies the parameters into a query and sends back the
 * renderer's reply. The destructor stops the server and joins the thread before the members go.
 */
#include "preview_server.h"

#include <httplib.h>

#include "command_error.h"
#include "preview_page.h"
#include "preview_setup_json.h"

namespace cli {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

// A name given twice stays as two entries; judging them is left to PreviewRequest.
PreviewQuery QueryOf(const httplib::Request& request) {
  PreviewQuery query;
  for (const auto& [name, value] : request.params) query.emplace_back(name, value);
  return query;
}

void Send(const PreviewReply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  response.set_content(reply.body, reply.contentType);
}

}  // namespace

PreviewServer::PreviewServer(EffectSession& session, const PreviewSetup& setup)
    : setup_(setup),
      session_(session),
      renderer_(session, setup),
      server_(std::make_unique<httplib::Server>()) {
  Route();
  // Binding happens here and not on the thread, so that the port is known and a failure can be
  // thrown to the caller. Both ways end in -1 on failure.
  port_ = setup.port == 0 ? server_->bind_to_any_port(kLoopback)
                          : (server_->bind_to_port(kLoopback, setup.port) ? setup.port : -1);
  if (port_ < 0) {
    throw FileError("cannot serve the preview on " + std::string(kLoopback) +
                    (setup.port == 0 ? "" : " port " + std::to_string(setup.port)) +
                    ": the port is taken or not allowed");
  }
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Lets the constructor's loop end if listening fails before the server was ever seen running.
    listenEnded_ = true;
  });
  // A stop before the server runs would be lost, and it would serve on.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
}

PreviewServer::~PreviewServer() {
  server_->stop();
  // Wait may have joined the thread already, and a second join would throw. For the same reason
  // Wait can be called only once.
  if (thread_.joinable()) thread_.join();
}

std::string PreviewServer::Address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/";
}

void PreviewServer::Wait() { thread_.join(); }

// A page of another site, or another name for this machine, is refused: a
// browser sends it requests under a name it resolves here (DNS rebinding).
bool PreviewServer::FromThisPage(const std::string& host, const std::string& origin) const {
  const std::string port = ":" + std::to_string(port_);
  const bool hostOk = host == kLoopback + port || host == "localhost" + port;
  const bool originOk = origin.empty() || origin == "http://" + host;
  return hostOk && originOk;
}

void PreviewServer::Route() {
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (FromThisPage(request.get_header_value("Host"), request.get_header_value("Origin"))) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        Send(TextReply(403, "this preview answers its own page only"), response);
        return httplib::Server::HandlerResponse::Handled;
      });
  server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(PreviewPage(), "text/html; charset=utf-8");
  });
  server_->Get("/setup", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(PreviewSetupJson(setup_, session_.controls(), renderer_.FullWidth(),
                                          renderer_.FullHeight()),
                         "application/json");
  });
  server_->Get("/input", [this](const httplib::Request&, httplib::Response& response) {
    Send(renderer_.Input(), response);
  });
  server_->Get("/render", [this](const httplib::Request& request, httplib::Response& response) {
    Send(renderer_.Render(QueryOf(request)), response);
  });
  // Saving writes a file, so it is a POST: browsers do not repeat it unasked, and they name the
  // Origin when another site sends one.
  server_->Post("/save", [this](const httplib::Request& request, httplib::Response& response) {
    Send(renderer_.Save(QueryOf(request)), response);
  });
}

}  // namespace cli
