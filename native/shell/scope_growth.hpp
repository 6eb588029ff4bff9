#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "path_scope.hpp"

namespace zelk {

// How picks, drops and grants widen the scopes while the process runs (never stored). Every pick
// and drop is also a user choice: the place becomes grantable.

// Open panel: a file is granted itself; a folder its direct entries to the file system and
// everything below it to the asset protocol (and to later folder grants).
void grant_open_panel_pick(ShellScopes& scopes, const std::filesystem::path& picked);
// Save panel: the chosen path itself. The chooser does not append a filter's extension, so a name
// that carries none of the filters' extensions is also granted with the first one appended (the
// name the interface then writes to). `filter_extensions` holds each filter's extensions in order.
void grant_save_panel_pick(ShellScopes& scopes, const std::filesystem::path& chosen,
                           const std::vector<std::vector<std::string>>& filter_extensions = {});
// Native drop: a file itself, a folder with everything below it.
void grant_drop(ShellScopes& scopes, const std::filesystem::path& dropped);
// A folder the user chose for saving: everything below it, to both scopes.
void grant_authorized_folder(ShellScopes& scopes, const std::filesystem::path& folder);

}  // namespace zelk
