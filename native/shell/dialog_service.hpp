#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chosen_folders.hpp"
#include "path_scope.hpp"
#include "services.hpp"

namespace zelk {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  // a save panel asks before it offers an existing name; off where the command refuses existing targets
  bool confirm_overwrite = true;
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

// Reads {directory, multiple, filters: [{name, extensions}], defaultPath, title, confirmOverwrite},
// given at the top level or inside `options`.
DialogOptions parse_dialog_options(const Json& args, bool save);

// Grants the picks (open panel: files themselves, folders as their direct entries to the file
// system and recursively to assets; save panel: the path) and shapes the answer: null when
// cancelled, a path, or a list of paths for `multiple`.
Json grant_dialog_answer(ShellScopes& scopes, const DialogOptions& options,
                         const std::optional<std::vector<std::string>>& picks);

// Shows a panel; `done` receives the chosen paths, or nullopt when cancelled.
class DialogRunner {
 public:
  using Done = std::function<void(std::optional<std::vector<std::string>>)>;
  virtual ~DialogRunner() = default;
  virtual void run(const DialogOptions& options, Done done) = 0;
};

// The GTK native file chooser, modal to `parent`.
std::unique_ptr<DialogRunner> make_native_dialog_runner(GtkWindow* parent);

// For automated tests only: answers come from a JSON file holding a list; each panel takes the
// first entry (null, a path, or a list of paths) and writes the rest back.
std::unique_ptr<DialogRunner> make_scripted_dialog_runner(std::string answers_file);

// Folders picked in the folder panel are also stored in `chosen`, when given.
void register_dialog_service(ServiceTable& table, ShellScopes& scopes, DialogRunner& runner,
                             ChosenFolders* chosen = nullptr);

}  // namespace zelk
