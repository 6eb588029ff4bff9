#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::config {

struct ServiceGrant {
  std::string_view service;
  std::vector<std::string_view> commands;
};

// The one capability: which service commands the local interface in window `main` may call.
struct Capability {
  std::string_view identifier;
  std::vector<std::string_view> windows;
  std::vector<ServiceGrant> grants;

  bool grants_command(std::string_view service, std::string_view command) const;
  std::size_t granted_count() const;
};

const Capability& default_capability();

// Addresses the HTTP service may reach: URL patterns, bare ("http://host:port", also with a query)
// or ending in "*" (any non-empty rest).
struct HttpScope {
  std::vector<std::string_view> allowed_patterns;
};
// Checked when a request is created.
const HttpScope& http_request_scope();
// Checked on every redirect while a created request is sent: the same list without the
// development server's port 5173.
const HttpScope& http_transfer_scope();

}  // namespace zelk::config
