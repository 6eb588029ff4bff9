/*
 * Translates user choices into scope entries: each grant picks a reach for the path and hands it
 * to PathScope::allow, which canonicalises it and silently drops what it cannot canonicalise.
 * Folder or file is decided once, at the moment of the grant, and the stored reach does not change
 * if the place later does.
 */
#include "scope_growth.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The error overload does not throw. A missing or unreadable path counts as no folder and so gets
// the narrower Exact reach.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool ends_with_extension(const std::string& name, const std::string& extension) {
  if (extension == "*") return true;
  // The length test also protects the unsigned subtraction below from wrapping around.
  if (extension.empty() || name.size() <= extension.size()) return false;
  // For "clip.MP4" and "mp4" this is 8 - 3 - 1 = 4, the dot, and the comparison starts at index 5.
  const std::size_t dot = name.size() - extension.size() - 1;
  if (name[dot] != '.') return false;
  // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes of
  // UTF-8 names can be as plain char.
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::equal(extension.begin(), extension.end(), name.begin() + static_cast<std::ptrdiff_t>(dot) + 1,
                    [&](char a, char b) { return lower(a) == lower(b); });
}

// The chosen path with the first filter's first extension, when its name carries none of them.
std::optional<fs::path> with_filter_extension(const fs::path& chosen,
                                              const std::vector<std::vector<std::string>>& filter_extensions) {
  const std::string name = chosen.filename().string();
  if (name.empty() || filter_extensions.empty() || filter_extensions.front().empty()) return std::nullopt;
  const std::string& first = filter_extensions.front().front();
  if (first.empty() || first == "*") return std::nullopt;
  for (const auto& extensions : filter_extensions)
    for (const auto& extension : extensions)
      if (ends_with_extension(name, extension)) return std::nullopt;
  fs::path extended = chosen;
  // += appends text to the last component, giving "clip.mp4" from "clip"; /= would make a new
  // component below it.
  extended += "." + first;
  return extended;
}

}  // namespace

void grant_open_panel_pick(ShellScopes& scopes, const fs::path& picked) {
  if (is_folder(picked)) {
    scopes.file_system.allow(picked, PathScope::Reach::DirectEntries);
    scopes.assets.allow(picked, PathScope::Reach::Recursive);
    scopes.grantable.allow(picked, PathScope::Reach::Recursive);
  } else {
    scopes.file_system.allow(picked, PathScope::Reach::Exact);
    scopes.assets.allow(picked, PathScope::Reach::Exact);
    scopes.grantable.allow(picked, PathScope::Reach::Exact);
  }
}

void grant_save_panel_pick(ShellScopes& scopes, const fs::path& chosen,
                           const std::vector<std::vector<std::string>>& filter_extensions) {
  for (PathScope* scope : {&scopes.file_system, &scopes.assets, &scopes.grantable}) {
    scope->allow(chosen, PathScope::Reach::Exact);
    if (const auto extended = with_filter_extension(chosen, filter_extensions))
      scope->allow(*extended, PathScope::Reach::Exact);
  }
}

void grant_drop(ShellScopes& scopes, const fs::path& dropped) {
  const auto reach = is_folder(dropped) ? PathScope::Reach::Recursive : PathScope::Reach::Exact;
  scopes.file_system.allow(dropped, reach);
  scopes.assets.allow(dropped, reach);
  scopes.grantable.allow(dropped, reach);
}

void grant_authorized_folder(ShellScopes& scopes, const fs::path& folder) {
  // The grantable scope is left alone here, unlike in the pick and drop grants.
  scopes.file_system.allow(folder, PathScope::Reach::Recursive);
  scopes.assets.allow(folder, PathScope::Reach::Recursive);
}

}  // namespace zelk
