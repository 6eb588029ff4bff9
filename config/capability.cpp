/*
 * Defines what the interface may call and which addresses the HTTP service may reach. Permissions
 * are an allow list: a service and command pair that is not found in a grant is refused. The two
 * HTTP scopes are layered, the request scope being a copy of the transfer scope with the
 * development server's addresses added. All tables are built once on first use and hold string
 * views of literals, so an entry made at run time would need storage that outlives them.
 */
#include "capability.hpp"

#include <algorithm>

namespace zelk::config {

bool Capability::grants_command(std::string_view service, std::string_view command) const {
  return std::any_of(grants.begin(), grants.end(), [&](const ServiceGrant& grant) {
    // Service and command must match within the same grant, exactly and with case. So ("fs",
    // "watch") is granted, while ("image", "watch") is not, although both names occur in the
    // table.
    return grant.service == service &&
           std::find(grant.commands.begin(), grant.commands.end(), command) != grant.commands.end();
  });
}

std::size_t Capability::granted_count() const {
  std::size_t count = 0;
  // Adds up list entries without comparing them, so a command entered twice would count twice.
  for (const auto& grant : grants) count += grant.commands.size();
  return count;
}

const Capability& default_capability() {
  static const Capability capability{
      .identifier = "default",
      .windows = {"main"},
      .grants =
          {
              {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
                       "shell_version"}},
              {"event", {"emit", "emit_to", "listen", "unlisten"}},
              {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
              {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
              {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                        "resolve_directory"}},
              {"resources", {"close"}},
              {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                        "set_visible"}},
              {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
              {"window", {"available_monitors", "close", "current_monitor", "cursor_position", "destroy",
                          "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                          "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                          "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                          "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                          "primary_monitor", "scale_factor", "theme", "title"}},
              {"dialog", {"open", "save"}},
              {"fs", {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
                      "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
                      "remove", "rename", "seek", "size", "stat", "truncate", "unwatch", "watch", "write",
                      "write_file", "write_text_file"}},
              {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
          },
  };
  return capability;
}

const HttpScope& http_transfer_scope() {
  static const HttpScope scope{.allowed_patterns = {"https://*", "https://*/*", "http://127.0.0.1:8787",
                                                    "http://127.0.0.1:8787/*", "http://localhost:8787",
                                                    "http://localhost:8787/*"}};
  return scope;
}

const HttpScope& http_request_scope() {
  static const HttpScope scope = [] {
    // This is a copy, so the additions below stay out of the transfer scope: that one keeps 6
    // patterns and this one ends with 10. A pattern added to the transfer scope is allowed here as
    // well, so an address that may be requested but not redirected to belongs in the loop below.
    HttpScope request = http_transfer_scope();
    for (std::string_view pattern : {"http://127.0.0.1:5173", "http://127.0.0.1:5173/*", "http://localhost:5173",
                                     "http://localhost:5173/*"})
      request.allowed_patterns.push_back(pattern);
    return request;
  }();
  return scope;
}

}  // namespace zelk::config
