/*
 * Turns a desktop drag into data for the page: URI text becomes local paths, and the paths that
 * exist become the event's JSON, with the scopes widened on the way when it is a drop.
 */
#include "native_drop.hpp"

#include <glib.h>

#include <filesystem>

#include "scope_growth.hpp"

namespace zelk {

std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    if (uri.empty() || uri.front() == '#') continue;
    char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) continue;
    paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

Json native_drop_payload(ShellScopes& scopes, const std::vector<std::string>& paths, double x, double y, bool grant) {
  Json kept = Json::array();
  for (const auto& path : paths) {
    std::error_code error;
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, error)) continue;
    // Granted before the payload is returned, so the scopes are already widened when the caller
    // sends it.
    if (grant) grant_drop(scopes, path);
    kept.push_back(path);
  }
  return {{"paths", kept}, {"position", {{"x", x}, {"y", y}}}};
}

}  // namespace zelk
