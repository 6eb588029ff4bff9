/*
 * Decides which browser origins may read this server's answers and writes the matching CORS
 * headers. Both entry points test the Origin header against one fixed list: add_cors_headers
 * extends an ordinary answer and grants nothing to other origins, while answer_preflight builds
 * the whole reply, either 403 or 204. No state is kept between requests.
 */
#include "http/cors.hpp"

#include <strings.h>

#include <string>

#include "http/answers.hpp"

namespace zelk::localcloud {

namespace {

constexpr std::string_view kAllowedOrigins[] = {"zelk://localhost", "http://127.0.0.1:5175"};
constexpr const char* kAllowedMethods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr const char* kExposedHeaders = "x-zelk-retry-after-ms";
constexpr const char* kPreflightMaxAgeSeconds = "600";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The match is exact, scheme and port included, so another port on the same host is refused, and
// so is a missing Origin, read as empty text.
bool is_allowed_origin(std::string_view origin) {
  for (auto allowed : kAllowedOrigins) {
    if (origin == allowed) return true;
  }
  return false;
}

void add_cors_headers(const httplib::Request& req, httplib::Response& res) {
  const std::string origin = req.get_header_value("Origin");
  // Set before the origin test, because a refused answer depends on Origin too and a cache must
  // not hand it to an allowed page.
  res.set_header("Vary", "Origin");
  if (!is_allowed_origin(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Expose-Headers", kExposedHeaders);
}

void answer_preflight(const httplib::Request& req, httplib::Response& res) {
  const std::string origin = req.get_header_value("Origin");
  if (!is_allowed_origin(origin)) {
    send_error(res, {403, "origin_not_allowed", "此来源不允许访问", {}, {}});
    return;
  }
  // CORS cannot name a header prefix, so the allowed ones among those asked for are echoed.
  std::string allowed = "Authorization, Content-Type, Idempotency-Key";
  const std::string requested = req.get_header_value("Access-Control-Request-Headers");
  std::string_view rest = requested;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const auto name = trim(rest.substr(0, comma));
    // The prefix has 7 characters, so a bare x-zelk- is not echoed.
    const bool prefixed = name.size() > 7 && equals_ignoring_case(name.substr(0, 7), "x-zelk-");
    if (prefixed) allowed += ", " + std::string(name);
    // Without a further comma this was the last name and the empty view ends the loop; npos + 1
    // would wrap to 0 and repeat it forever.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  res.status = 204;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Methods", kAllowedMethods);
  res.set_header("Access-Control-Allow-Headers", allowed);
  res.set_header("Access-Control-Max-Age", kPreflightMaxAgeSeconds);
  res.set_header("Vary", "Origin, Access-Control-Request-Headers");
}

}  // namespace zelk::localcloud
