#pragma once

// Granting folders to the shell's scopes, proving a folder writable, and showing a folder in the
// desktop file manager.

#include <filesystem>
#include <string_view>

#include "command.hpp"
#include "durable_file.hpp"

namespace zelk {

// The 28 bytes the probe writes and reads back.
inline constexpr std::string_view kProbeText = "Zelk AI Studio storage check";

// Proves by a real, synced write that `folder` can hold files; removes the probe file it created.
FileError verify_writable_directory_path(const std::filesystem::path& folder);

// The empty path and every path that reduces to the file-system root.
bool is_system_root(const std::filesystem::path& path);

// Adds `folder` with everything below it to both the file-system and the asset scope, so a save
// folder outside the home folder still shows its media. Refuses relative paths, the root, and with
// the scope's "forbidden path" text any folder outside the grantable places (the app-local data
// folder and the user's own choices): the page alone can never widen what it reaches.
FileError grant_folder(ShellScopes& scopes, const std::filesystem::path& folder);

// `authorize_path`, `verify_writable_directory` and `open_save_folder`, each with `path`.
void register_folder_access_commands(CommandRegistry& registry);

}  // namespace zelk
