/*
 * Builds the shared services, installs the server's hooks, registers the routes and then serves on
 * the loopback address. A request first meets the CORS hook, then the guarded wrapper around its
 * handler; error filling, test recording and logging follow. Exceptions are turned into JSON
 * answers on the way. The calls must come in the order bind, then run, with stop ending the
 * latter.
 */
#include "http/app.hpp"

#include <iostream>

#include "http/answers.hpp"
#include "http/cors.hpp"
#include "ai/generation.hpp"
#include "http/connection_gate.hpp"
#include "testing/test_controls.hpp"

namespace zelk::localcloud {

namespace {

constexpr const char* kHost = "127.0.0.1";

// Unlisted statuses keep their number and split at 500: 502 becomes internal_error, 403 becomes
// http_error.
ApiError error_for_status(int status) {
  switch (status) {
    case 400:
      return {400, "bad_request", "请求格式不正确", {}, {}};
    case 404:
      return {404, "not_found", "请求的地址不存在", {}, {}};
    case 405:
      return {405, "method_not_allowed", "不支持此请求方法", {}, {}};
    case 413:
      return {413, "payload_too_large", "请求体过大", {}, {}};
    case 415:
      return {415, "unsupported_media_type", "请求体必须是 application/json", {}, {}};
    case 416:
      return {416, "range_not_satisfiable", "请求的范围无效", {}, {}};
    default:
      if (status >= 500) return {status, "internal_error", "服务内部错误", {}, {}};
      return {status, "http_error", "请求失败", {}, {}};
  }
}

}  // namespace

// server_ refers into *gated_, so gated_ must stay declared before it in the class; members are
// initialised in declaration order.
CloudApp::CloudApp(ServerConfig config)
    : config_(std::move(config)), gated_(std::make_unique<GatedServer>()), server_(*gated_) {
  // The folder has to exist before the database file is opened in it, and the three stores are
  // built on that database.
  std::filesystem::create_directories(config_.data_dir);
  database_ = std::make_unique<Database>(config_.data_dir / "localcloud.sqlite3");
  stars_ = std::make_unique<StarLedger>(*database_);
  accounts_ = std::make_unique<AccountStore>(*database_, config_.starting_stars);
  media_ = std::make_unique<MediaStore>(*database_, config_.data_dir / "files");
  // Stays null when the controls are off, which is why each use tests the pointer.
  if (config_.test_controls) test_controls_ = std::make_unique<TestControls>();

  server_.set_payload_max_length(config_.max_upload_bytes);
  server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // Preflights end here, before routing. Other requests get their CORS headers now, so that
    // error answers carry them too.
    if (req.method == "OPTIONS") {
      answer_preflight(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    add_cors_headers(req, res);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Fills every answer of 400 and above that the routes left without a body (unknown paths,
  // oversized bodies, malformed requests) with a JSON error.
  server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // A streamed answer has an empty body but a content provider, and must not be replaced.
    if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
    send_error(res, error_for_status(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
  server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const DatabaseBusy&) {
      // The handler may have prepared a stream and its type before it threw; both are dropped so
      // the JSON error does not inherit them.
      res.headers.erase("Content-Type");
      res.content_provider_ = nullptr;
      send_error(res, {503, "busy", "服务繁忙，请稍后重试", {}, 1000});
      return;
    } catch (const std::exception& e) {
      std::cerr << "zelk-localcloud: " << req.method << " " << req.path << " failed: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "zelk-localcloud: " << req.method << " " << req.path << " failed\n";
    }
    res.headers.erase("Content-Type");
    res.content_provider_ = nullptr;
    // The exception text goes to the log only; the client gets the general 500 answer.
    send_error(res, error_for_status(500));
  });
  server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (test_controls_) test_controls_->record(req, res);
  });
  // Method, path and status only: queries, headers and bodies may carry secrets.
  server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::cerr << req.method << " " << req.path << " " << res.status << "\n";
  });

  register_account_routes(*this);
  register_star_routes(*this);
  register_media_routes(*this);
  // Receives the app while it is still under construction, so the services above must already
  // exist. The port and public address are not known yet.
  generation_ = std::make_unique<Generation>(*this);
  register_cloud_generation_routes(*this);
  register_relay_routes(*this);
  if (test_controls_) test_controls_->register_routes(*this);
}

CloudApp::~CloudApp() {
  // Handlers reach generation_ through the app, so the server goes down first. generation_ then
  // goes while the database and stores are still alive.
  gated_->shut_down();
  generation_.reset();
}

int CloudApp::bind() {
  if (config_.port == 0) {
    port_ = server_.bind_to_any_port(kHost);
  } else {
    // bind_to_port only reports success, so the port is filled in here to match bind_to_any_port,
    // which returns the number or -1.
    port_ = server_.bind_to_port(kHost, config_.port) ? config_.port : -1;
  }
  if (port_ > 0) {
    if (!gated_->widen_listen_queue()) std::cerr << "zelk-localcloud: the listen queue stays at the library's size\n";
    public_base_ = std::string("http://") + kHost + ":" + std::to_string(port_);
    // Results name this server's address, so interrupted renders resume once it is known.
    generation_->jobs().resume_renders();
  }
  return port_;
}

bool CloudApp::run() {
  // Blocks until the server stops, and relies on an earlier successful bind.
  const bool ok = server_.listen_after_bind();
  gated_->shut_down();
  return ok;
}

void CloudApp::stop() { server_.stop(); }

CloudApp::Handler CloudApp::guarded(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    // An intercepted request skips both the handler and after_handler. A handler that throws skips
    // after_handler as well, but its answer still reaches record in the post-routing hook.
    if (test_controls_ && test_controls_->intercept(req, res)) return;
    handler(req, res);
    if (test_controls_) test_controls_->after_handler(req, res);
  };
}

void CloudApp::get(const std::string& pattern, Handler handler) { server_.Get(pattern, guarded(std::move(handler))); }

void CloudApp::post(const std::string& pattern, Handler handler) { server_.Post(pattern, guarded(std::move(handler))); }

void CloudApp::put(const std::string& pattern, Handler handler) { server_.Put(pattern, guarded(std::move(handler))); }

void CloudApp::del(const std::string& pattern, Handler handler) {
  server_.Delete(pattern, guarded(std::move(handler)));
}

}  // namespace zelk::localcloud
