#pragma once

#include <filesystem>

namespace zelk {

// The folders the shell exposes to the page and the commands.
struct AppPaths {
  std::filesystem::path app_local_data;  // $XDG_DATA_HOME/com.zelk.studio
  std::filesystem::path home;
  std::filesystem::path downloads;
  std::filesystem::path executable_dir;
  std::filesystem::path resources;  // <executable folder>/../share/zelk-ai-studio
};

// Resolves the folders from the environment and creates the app-local data folder.
// Throws std::runtime_error when that folder cannot be created.
AppPaths resolve_app_paths(const std::string& bundle_identifier);

}  // namespace zelk
