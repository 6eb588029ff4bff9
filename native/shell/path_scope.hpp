#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// A set of allowed locations compared by canonical path and whole components (links resolved,
// ".." collapsed). Shared between the page's services and the native commands; grows only while
// the process runs.
class PathScope {
 public:
  enum class Reach {
    Exact,          // the path itself
    DirectEntries,  // the folder and its direct entries
    Recursive,      // the folder and everything below it
  };

  void allow(const std::filesystem::path& path, Reach reach);
  // Keeps a folder and everything below it out of the scope, whatever is allowed around it.
  void forbid(const std::filesystem::path& folder);
  bool is_allowed(const std::filesystem::path& path) const;
  // The entry itself, a final link not followed (what remove and lstat act on).
  bool is_allowed_entry(const std::filesystem::path& path) const;

  // Canonical form used for every comparison; nullopt for relative or empty paths and for a ".."
  // that follows a missing component.
  static std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path);

 private:
  struct Entry {
    std::filesystem::path path;
    Reach reach;
  };
  bool covers(const std::filesystem::path& canonical) const;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<std::filesystem::path> forbidden_;
};

// `path` without its trailing slashes ("/" stays "/"): a command's target "…/x.mp4/" names x.mp4.
std::string without_trailing_slashes(std::string path);

// The scopes of the running shell: file-system services and the asset protocol, and where a
// page's folder grant may reach (the app-local data folder and what the user chose: panel picks,
// drops, folders picked in earlier runs). A path the page sends is never enough by itself.
struct ShellScopes {
  PathScope file_system;
  PathScope assets;
  PathScope grantable;
};

}  // namespace zelk
