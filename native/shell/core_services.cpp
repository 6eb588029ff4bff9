/*
 * Answers the page's path, app and event calls through handlers added to the service table. The
 * path handlers work on path text with the path_* helpers, most of which start from
 * path_normalize, so symbolic links are not resolved. App answers are fixed at registration. The
 * event handlers share one EventHub, which records listener ids per event and turns an emit into a
 * script for its deliver callback. Handlers hold the paths and the hub by reference, so both must
 * outlive the table.
 */
#include "core_services.hpp"

#include <filesystem>
#include <glib.h>

namespace zelk {

namespace fs = std::filesystem;

void EventHub::unlisten(const std::string& event, double id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  // An event with no ids left loses its map entry, so names the page no longer uses do not pile
  // up.
  if (it->second.empty()) listeners_.erase(it);
}

bool EventHub::has_listener(const std::string& event) const {
  auto it = listeners_.find(event);
  return it != listeners_.end() && !it->second.empty();
}

void EventHub::emit(const std::string& event, const Json& payload) const {
  // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw on it, for instance on a file name in another encoding.
  const auto dump = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  // The leading test makes the script do nothing on a page without the shell object. Dumping the
  // event name as JSON also quotes and escapes it as a script string. Listeners are not consulted
  // here; a caller that cares asks has_listener() first.
  deliver_("window.__ZELK_SHELL__ && window.__ZELK_SHELL__.__deliver(" + dump(event) + ", " + dump(payload) + ");");
}

// Purely lexical: "a/./b/../c/" becomes "a/c". The size test keeps the root "/" from being cut
// down to nothing.
std::string path_normalize(const std::string& path) {
  if (path.empty()) return ".";
  std::string normal = fs::path(path).lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal.empty() ? "." : normal;
}

// Joins as text, so a later part with a leading slash does not restart the path: "a", "", "/b"
// gives "a//b", normalized to "a/b". No usable parts give ".".
std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return path_normalize(joined);
}

// Normalizing first makes "/a/b/" yield "/a" instead of "/a/b". A bare name yields "." and the
// root yields itself.
std::string path_dirname(const std::string& path) {
  const std::string normal = path_normalize(path);
  const fs::path parent = fs::path(normal).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string path_basename(const std::string& path, const std::string& strip_extension) {
  std::string name = fs::path(path_normalize(path)).filename().string();
  // The name must be longer than the suffix, so "a.txt" without ".txt" is "a", while a file called
  // just ".txt" keeps its name.
  if (!strip_extension.empty() && name.size() > strip_extension.size() &&
      name.compare(name.size() - strip_extension.size(), strip_extension.size(), strip_extension) == 0)
    name.resize(name.size() - strip_extension.size());
  return name;
}

std::string path_extname(const std::string& path) {
  const std::string name = path_basename(path);
  const auto dot = name.rfind('.');
  // The extension comes back without its dot: "a.tar.gz" gives "gz". A dot in first place marks a
  // hidden file, so ".profile" has no extension.
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

namespace {

// A missing or non-array key gives an empty list and non-string entries are skipped, so callers
// answer normally instead of with an error.
std::vector<std::string> string_list(const ServiceRequest& request, const std::string& key) {
  std::vector<std::string> parts;
  if (request.args.contains(key) && request.args.at(key).is_array())
    for (const auto& part : request.args.at(key))
      if (part.is_string()) parts.push_back(part.get<std::string>());
  return parts;
}

std::optional<fs::path> standard_directory(const std::string& name, const AppPaths& paths) {
  if (name == "AppLocalData" || name == "AppData") return paths.app_local_data;
  if (name == "AppCache") return fs::path(g_get_user_cache_dir()) / "com.zelk.studio";
  if (name == "AppConfig") return fs::path(g_get_user_config_dir()) / "com.zelk.studio";
  if (name == "Download") return paths.downloads;
  if (name == "Home") return paths.home;
  if (name == "Resource") return paths.resources;
  if (name == "Temp") return fs::path(g_get_tmp_dir());
  if (name == "Document") {
    // GLib returns null when the user has no such folder configured, hence the fallback under
    // home. The string belongs to GLib and must not be freed.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return documents ? fs::path(documents) : paths.home / "Documents";
  }
  if (name == "Desktop") {
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    return desktop ? fs::path(desktop) : paths.home / "Desktop";
  }
  return std::nullopt;
}

}  // namespace

void register_path_service(ServiceTable& table, const AppContext& context) {
  const AppPaths& paths = context.paths;
  table.add("path", "resolve_directory", [&paths](ServiceRequest request) {
    auto directory = string_arg(request, "directory");
    if (!directory) return;
    auto base = standard_directory(*directory, paths);
    if (!base) return request.respond(CommandResult::error("unknown directory: " + *directory));
    fs::path result = *base;
    // The optional path is joined as text, so "/x" on the base "/data" gives "/data/x" rather than
    // replacing the base.
    if (request.args.contains("path") && request.args.at("path").is_string())
      result = path_join({result.string(), request.args.at("path").get<std::string>()});
    request.respond(CommandResult::ok(path_normalize(result.string())));
  });
  table.add("path", "join", [](ServiceRequest request) {
    request.respond(CommandResult::ok(path_join(string_list(request, "paths"))));
  });
  table.add("path", "resolve", [&paths](ServiceRequest request) {
    fs::path result = paths.app_local_data;
    // Unlike join, an absolute part discards what came before: "a", "/b", "c" ends as "/b/c".
    // Without one, the result starts from the app-local data folder.
    for (const auto& part : string_list(request, "paths")) result = fs::path(part).is_absolute() ? fs::path(part) : result / part;
    request.respond(CommandResult::ok(path_normalize(result.string())));
  });
  table.add("path", "normalize", [](ServiceRequest request) {
    if (auto path = string_arg(request, "path")) request.respond(CommandResult::ok(path_normalize(*path)));
  });
  table.add("path", "dirname", [](ServiceRequest request) {
    if (auto path = string_arg(request, "path")) request.respond(CommandResult::ok(path_dirname(*path)));
  });
  table.add("path", "basename", [](ServiceRequest request) {
    auto path = string_arg(request, "path");
    if (!path) return;
    const std::string ext = request.args.contains("ext") && request.args.at("ext").is_string()
                                ? request.args.at("ext").get<std::string>()
                                : std::string();
    request.respond(CommandResult::ok(path_basename(*path, ext)));
  });
  table.add("path", "extname", [](ServiceRequest request) {
    if (auto path = string_arg(request, "path")) request.respond(CommandResult::ok(path_extname(*path)));
  });
  table.add("path", "is_absolute", [](ServiceRequest request) {
    if (auto path = string_arg(request, "path")) request.respond(CommandResult::ok(fs::path(*path).is_absolute()));
  });
}

void register_app_service(ServiceTable& table, const AppContext& context) {
  // The value is copied into the handler, so later changes to the configuration do not alter the
  // answer.
  const auto answer = [](Json value) {
    return [value](ServiceRequest request) { request.respond(CommandResult::ok(value)); };
  };
  table.add("app", "name", answer(context.config.identity.product_name));
  table.add("app", "version", answer(context.config.identity.version));
  table.add("app", "identifier", answer(context.config.identity.bundle_identifier));
  table.add("app", "shell_version", answer(context.config.identity.version));
}

void register_event_service(ServiceTable& table, EventHub& hub) {
  // Decodes the pair shared by listen and unlisten. A bad eventId is answered here, so callers
  // must simply return on nullopt; responding again would break the one-answer rule.
  const auto listener_args = [](const ServiceRequest& request) -> std::optional<std::pair<std::string, double>> {
    auto event = string_arg(request, "event");
    if (!event) return std::nullopt;
    if (!request.args.contains("eventId") || !request.args.at("eventId").is_number()) {
      request.respond(CommandResult::error(invalid_args_text("eventId", request.name, "expected a number")));
      return std::nullopt;
    }
    return std::pair{*event, request.args.at("eventId").get<double>()};
  };
  table.add("event", "listen", [&hub, listener_args](ServiceRequest request) {
    auto args = listener_args(request);
    if (!args) return;
    // Ids sit in a set, so listening twice with one id counts once and a single unlisten removes
    // it.
    hub.listen(args->first, args->second);
    request.respond(CommandResult::ok(args->second));
  });
  table.add("event", "unlisten", [&hub, listener_args](ServiceRequest request) {
    auto args = listener_args(request);
    if (!args) return;
    hub.unlisten(args->first, args->second);
    request.respond(CommandResult::ok());
  });
  const auto emit = [&hub](ServiceRequest request) {
    auto event = string_arg(request, "event");
    if (!event) return;
    // A target other than "main" is answered as a success but delivers nothing; without a target
    // the event is delivered. A missing payload goes out as null.
    if (request.args.contains("target") && request.args.at("target") != "main") return request.respond(CommandResult::ok());
    hub.emit(*event, request.args.value("payload", Json()));
    request.respond(CommandResult::ok());
  };
  table.add("event", "emit", emit);
  table.add("event", "emit_to", emit);
}

}  // namespace zelk
