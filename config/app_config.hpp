#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::config {

struct Identity {
  std::string bundle_identifier;
  std::string product_name;
  std::string version;
};

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int inner_width;
  int inner_height;
  bool resizable;
  bool decorated;
};

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct DevelopmentServer {
  std::string host;
  int port;
};

struct AppConfig {
  Identity identity;
  WindowConfig window;
  std::vector<PolicyDirective> content_security_policy;
  // Patterns with "$APPLOCALDATA" and "$HOME" placeholders, resolved at start.
  std::vector<std::string> asset_protocol_scope;
  DevelopmentServer development_server;
  std::string frontend_dist;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
};

const AppConfig& app_config();
const PackageInfo& package_info();

// The policy text as configured, directives joined by "; ".
std::string policy_text(const std::vector<PolicyDirective>& directives);

// The served policy: the configured one with the given script hashes added to script-src.
std::string policy_with_script_hashes(const std::vector<PolicyDirective>& directives,
                                      const std::vector<std::string>& script_hashes);

}  // namespace zelk::config
