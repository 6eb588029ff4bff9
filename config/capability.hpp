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

// Plain-HTTP origins the HTTP service may reach besides any HTTPS address.
struct HttpScope {
  std::vector<std::string_view> allowed_patterns;
};
const HttpScope& http_request_scope();

}  // namespace zelk::config
