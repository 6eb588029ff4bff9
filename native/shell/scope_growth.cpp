#include "scope_growth.hpp"

#include <system_error>

namespace zelk {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

void grant_open_panel_pick(ShellScopes& scopes, const fs::path& picked) {
  if (is_folder(picked)) {
    scopes.file_system.allow(picked, PathScope::Reach::DirectEntries);
    scopes.assets.allow(picked, PathScope::Reach::Recursive);
  } else {
    scopes.file_system.allow(picked, PathScope::Reach::Exact);
    scopes.assets.allow(picked, PathScope::Reach::Exact);
  }
}

void grant_save_panel_pick(ShellScopes& scopes, const fs::path& chosen) {
  scopes.file_system.allow(chosen, PathScope::Reach::Exact);
  scopes.assets.allow(chosen, PathScope::Reach::Exact);
}

void grant_drop(ShellScopes& scopes, const fs::path& dropped) {
  const auto reach = is_folder(dropped) ? PathScope::Reach::Recursive : PathScope::Reach::Exact;
  scopes.file_system.allow(dropped, reach);
  scopes.assets.allow(dropped, reach);
}

void grant_authorized_folder(ShellScopes& scopes, const fs::path& folder) {
  scopes.file_system.allow(folder, PathScope::Reach::Recursive);
  scopes.assets.allow(folder, PathScope::Reach::Recursive);
}

}  // namespace zelk
