#include "preview_server.h"

#include <httplib.h>

#include "command_error.h"
#include "numbers.h"
#include "preview_answer_stream.h"
#include "preview_answerers.h"
#include "preview_gate.h"
#include "preview_listen.h"
#include "preview_page.h"
#include "preview_setup_json.h"

namespace cli {

// cpp-httplib's routing and answers, for one request read whole: its own
// accepting and reading would give each connection a thread for as long as
// the client keeps sending, a byte at a time.
class PreviewHttp : public httplib::Server {
 public:
  void Answer(httplib::Stream& stream) {
    bool closed = true;
    process_request(stream, true, closed, nullptr);
  }
};

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// A page's requests are small and come at once; a client gets this long from
// opening its connection to its request's last byte, and as long again to
// take its answer, however it spreads the bytes.
constexpr GateLimits kLimits = {std::chrono::seconds(10), 128, 16 * 1024, 64 * 1024};
constexpr std::chrono::seconds kAnswerTime{30};
// Renders run one at a time; more threads let the page, its setup and a
// Save be answered while previews wait for the renderer.
constexpr std::size_t kAnswerThreads = 8;

// The query as the request's target has it: cpp-httplib's parameters drop
// an empty name ("?=5" would read as an option named 5).
PreviewQuery QueryOf(const httplib::Request& request) {
  PreviewQuery query;
  const std::size_t start = request.target.find('?');
  if (start == std::string::npos) return query;
  const std::string_view text = std::string_view(request.target).substr(start + 1);
  for (const std::string_view pair : SplitList(text, '&')) {
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const auto decoded = [](std::string_view part) {
      return httplib::detail::decode_url(std::string(part), true);
    };
    query.emplace_back(decoded(pair.substr(0, equals)),
                       equals == std::string_view::npos ? "" : decoded(pair.substr(equals + 1)));
  }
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
      http_(std::make_unique<PreviewHttp>()) {
  Route();
  const int listening = ListenExclusively(kLoopback, setup.port);
  if (listening < 0) {
    throw FileError("cannot serve the preview on " + std::string(kLoopback) +
                    (setup.port == 0 ? "" : " port " + std::to_string(setup.port)) +
                    ": the port is taken or not allowed");
  }
  port_ = PortOf(listening);
  answerers_ = std::make_unique<Answerers>(
      kAnswerThreads,
      [this](ArrivedRequest& request) {
        AnswerStream stream(request.socket, std::move(request.bytes), kAnswerTime);
        http_->Answer(stream);
      },
      [this] { gate_->Closed(); });
  gate_ = std::make_unique<RequestGate>(
      listening, kLimits, [this](ArrivedRequest request) { answerers_->Put(std::move(request)); });
}

// No request is handed on once the gate has stopped; those being answered
// end before the gate they report to goes.
PreviewServer::~PreviewServer() {
  gate_->Stop();
  answerers_.reset();
}

std::string PreviewServer::Address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/";
}

void PreviewServer::Wait() { gate_->Wait(); }

// A page of another site, or another name for this machine, is refused: a
// browser sends it requests under a name it resolves here (DNS rebinding).
bool PreviewServer::FromThisPage(const std::string& host, const std::string& origin) const {
  const std::string port = ":" + std::to_string(port_);
  const bool hostOk = host == kLoopback + port || host == "localhost" + port;
  const bool originOk = origin.empty() || origin == "http://" + host;
  return hostOk && originOk;
}

void PreviewServer::Route() {
  http_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (FromThisPage(request.get_header_value("Host"), request.get_header_value("Origin"))) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        Send(TextReply(403, "this preview answers its own page only"), response);
        return httplib::Server::HandlerResponse::Handled;
      });
  http_->Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(PreviewPage(), "text/html; charset=utf-8");
  });
  http_->Get("/setup", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(PreviewSetupJson(setup_, session_.controls(), renderer_.FullWidth(),
                                          renderer_.FullHeight()),
                         "application/json");
  });
  http_->Get("/input", [this](const httplib::Request& request, httplib::Response& response) {
    Send(renderer_.Input(QueryOf(request)), response);
  });
  http_->Get("/render", [this](const httplib::Request& request, httplib::Response& response) {
    Send(renderer_.Render(QueryOf(request)), response);
  });
  http_->Post("/save", [this](const httplib::Request& request, httplib::Response& response) {
    Send(renderer_.Save(QueryOf(request)), response);
  });
}

}  // namespace cli
