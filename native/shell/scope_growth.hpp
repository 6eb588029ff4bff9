#pragma once

#include <filesystem>

#include "path_scope.hpp"

namespace zelk {

// How picks, drops and grants widen the two scopes while the process runs (never stored).

// Open panel: a file is granted itself; a folder its direct entries to the file system and
// everything below it to the asset protocol.
void grant_open_panel_pick(ShellScopes& scopes, const std::filesystem::path& picked);
// Save panel: the chosen path itself.
void grant_save_panel_pick(ShellScopes& scopes, const std::filesystem::path& chosen);
// Native drop: a file itself, a folder with everything below it.
void grant_drop(ShellScopes& scopes, const std::filesystem::path& dropped);
// A folder the user chose for saving: everything below it, to both scopes.
void grant_authorized_folder(ShellScopes& scopes, const std::filesystem::path& folder);

}  // namespace zelk
