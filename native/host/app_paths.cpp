/*
 * Derives the per-user folders from GLib and the install folders from the running executable,
 * creating only the app-local data folder and throwing if that fails.
 */
#include "app_paths.hpp"

#include <glib.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace zelk {

namespace fs = std::filesystem;

namespace {

fs::path executable_path() {
  std::error_code error;
  auto path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

}  // namespace

AppPaths resolve_app_paths(const std::string& bundle_identifier) {
  AppPaths paths;
  paths.home = g_get_home_dir();
  paths.app_local_data = fs::path(g_get_user_data_dir()) / bundle_identifier;
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib returns null when no download folder is configured.
  paths.downloads = downloads ? fs::path(downloads) : paths.home / "Downloads";
  paths.executable_dir = executable_path().parent_path();
  // Resolved by text alone: /opt/x/bin gives /opt/x/share/zelk-ai-studio. If the executable link
  // was unreadable, the result is the relative ../share/zelk-ai-studio.
  paths.resources = (paths.executable_dir / ".." / "share" / "zelk-ai-studio").lexically_normal();

  std::error_code error;
  fs::create_directories(paths.app_local_data, error);
  if (error || !fs::is_directory(paths.app_local_data))
    throw std::runtime_error("cannot create the app-local data folder " + paths.app_local_data.string() + ": " +
                             (error ? error.message() : "not a folder"));
  return paths;
}

}  // namespace zelk
