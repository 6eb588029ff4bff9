/*
 * Holds the application's fixed settings and builds the content security policy text from them.
 * The settings live in function-local statics, built once on first use and shared by reference for
 * the rest of the run. The policy is stored as an ordered list of directives, and both text
 * functions use the same builder, so the configured and the served text differ only in the script
 * hashes.
 */
#include "app_config.hpp"

namespace zelk::config {

const AppConfig& app_config() {
  // Designated initializers must follow the order in which the header declares the members.
  static const AppConfig config{
      .identity = {.bundle_identifier = "com.zelk.studio",
                   .product_name = "Zelk 2.9.2",
                   .version = "2.9.2"},
      .window = {.label = "main",
                 .page = "index.html",
                 .title = "Zelk 2.9.2",
                 .inner_width = 800,
                 .inner_height = 600,
                 .resizable = true,
                 .decorated = true},
      .content_security_policy =
          {
              {"default-src", {"'self'"}},
              {"img-src", {"'self'", "asset:", "http:", "https:", "data:", "blob:"}},
              {"media-src", {"'self'", "asset:", "http:", "https:", "data:", "blob:"}},
              {"connect-src", {"'self'", "https:", "http://127.0.0.1:5173", "http://127.0.0.1:8787"}},
              {"style-src", {"'self'", "'unsafe-inline'"}},
              {"script-src", {"'self'"}},
          },
      .asset_protocol_scope = {"$APPLOCALDATA/**", "$HOME/**"},
      .development_server = {.host = "127.0.0.1", .port = 5175},
      .frontend_dist = "../dist",
  };
  return config;
}

const PackageInfo& package_info() {
  static const PackageInfo info{.name = "Zelk 2.9.2",
                                .version = "2.9.2",
                                .authors = "you",
                                .description = "A desktop application"};
  return info;
}

std::string policy_text(const std::vector<PolicyDirective>& directives) {
  return policy_with_script_hashes(directives, {});
}

std::string policy_with_script_hashes(const std::vector<PolicyDirective>& directives,
                                      const std::vector<std::string>& script_hashes) {
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
    // Hashes go in exactly as given, so the caller supplies any quotes. With 'self' configured and
    // one hash H the result is "script-src 'self' H"; a list without script-src drops the hashes.
    if (directive.name == "script-src")
      for (const auto& hash : script_hashes) text += " " + hash;
  }
  return text;
}

}  // namespace zelk::config
