#pragma once

#include <map>
#include <string>
#include <string_view>

#include "asset_table.hpp"

namespace zelk {

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::map<std::string, std::string> headers;
  std::string error;  // set when the request fails (no body is served)
};

// Percent-decodes a URL path; malformed escapes stay as they are.
std::string percent_decode(std::string_view text);

// The path part of a URL: scheme and host removed, query and fragment stripped, percent-decoded.
std::string request_path_of(std::string_view uri);

std::string content_type_for_path(std::string_view path);

// Answers a request of the app scheme from the embedded table: the path itself, path + ".html",
// path + "/index.html", then "/index.html". Pages carry the given security policy.
SchemeResponse serve_app_asset(const AssetTable& table, std::string_view request_path, const std::string& policy);

}  // namespace zelk
