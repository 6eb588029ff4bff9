#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "../../config/capability.hpp"
#include "../host/worker_pool.hpp"
#include "services.hpp"

namespace zelk {

// True when `url` matches one of the scope's patterns (scheme and host compared without case).
bool url_in_http_scope(const config::HttpScope& scope, std::string_view url);
std::string url_not_allowed_text(std::string_view url);

// The HTTP service: create a request (fetch), send it (fetch_send → status and headers), read
// its body in chunks (fetch_read_body → bytes, then null at the end), cancel either. Transfers
// run on their own worker pool so long downloads never hold up file work; every redirect is
// checked against the scope again; certificates are verified.
class HttpService {
 public:
  using Scope = std::function<bool(std::string_view url)>;
  // The configured scopes: creation against the request scope, redirects against the transfer
  // scope.
  HttpService();
  // One scope for both (tests against a local server).
  explicit HttpService(Scope scope);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  void register_into(ServiceTable& table);

  struct Transfer;

 private:
  void fetch(ServiceRequest request);
  void send(ServiceRequest request);
  void read_body(ServiceRequest request);
  void cancel(ServiceRequest request, bool body_only);
  std::shared_ptr<Transfer> find(const ServiceRequest& request);

  Scope scope_;
  Scope redirect_scope_;
  WorkerPool pool_;
  double next_id_ = 1;
  std::map<double, std::shared_ptr<Transfer>> transfers_;  // main loop only
};

}  // namespace zelk
