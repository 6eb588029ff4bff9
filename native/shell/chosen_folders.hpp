#pragma once

#include <filesystem>
#include <mutex>

#include "path_scope.hpp"

namespace zelk {

// Folders the user picked in the folder panel, kept by the host across runs, so the folder the
// interface grants again at start-up (the stored save or export folder) is still known as the
// user's choice. The record lives in the host's own folder, which the page's services cannot reach.
class ChosenFolders {
 public:
  static constexpr std::size_t kKept = 64;  // the newest picks; older ones must be picked again

  explicit ChosenFolders(std::filesystem::path record);

  // Makes every stored folder grantable again.
  void restore_into(ShellScopes& scopes) const;
  // Stores a folder the user has just picked (canonical form, once, newest last).
  void remember(const std::filesystem::path& folder);

 private:
  std::vector<std::string> read() const;

  std::filesystem::path record_;
  mutable std::mutex mutex_;
};

// The host's own part of the app-local data folder, kept out of the page's scopes.
std::filesystem::path host_private_folder(const std::filesystem::path& app_local_data);

}  // namespace zelk
