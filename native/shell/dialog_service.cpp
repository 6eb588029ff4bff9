/*
 * Turns the page's open and save calls into file panels and the picks into scope grants. A handler
 * parses the options and gives a DialogRunner a completion callback, which grants the picks,
 * stores those of a folder panel and then answers the call. The GTK runner calls back from a
 * signal after run() has returned, while the scripted one calls back before it returns. The
 * callback therefore owns copies of the options and the responder, but scopes, runner and chosen
 * must outlive the registered handlers.
 */
#include "dialog_service.hpp"

#include <fstream>
#include <sstream>

#include "scope_growth.hpp"

namespace zelk {

DialogOptions parse_dialog_options(const Json& args, bool save) {
  // When an `options` object is present, keys beside it are ignored; the two places are not
  // merged.
  const Json& source = args.contains("options") && args.at("options").is_object() ? args.at("options") : args;
  DialogOptions options;
  options.save = save;
  // A value of the wrong type counts as absent here and in `text`, so bad options fall back to
  // defaults instead of failing the call.
  const auto flag = [&](const char* key) { return source.contains(key) && source.at(key).is_boolean() && source.at(key).get<bool>(); };
  const auto text = [&](const char* key) {
    return source.contains(key) && source.at(key).is_string() ? source.at(key).get<std::string>() : std::string();
  };
  // Save panels drop both flags, so their answer is one path or null, never a list.
  options.directory = !save && flag("directory");
  options.multiple = !save && flag("multiple");
  // Only an explicit false turns the question off; a missing or non-boolean value keeps it on.
  options.confirm_overwrite = !(source.contains("confirmOverwrite") && source.at("confirmOverwrite").is_boolean() &&
                                !source.at("confirmOverwrite").get<bool>());
  options.title = text("title");
  options.default_path = text("defaultPath");
  if (source.contains("filters") && source.at("filters").is_array()) {
    for (const auto& filter : source.at("filters")) {
      // This check must precede value(), which throws when called on anything but an object.
      if (!filter.is_object()) continue;
      DialogFilter parsed;
      parsed.name = filter.value("name", "");
      if (filter.contains("extensions") && filter.at("extensions").is_array())
        for (const auto& extension : filter.at("extensions"))
          if (extension.is_string()) parsed.extensions.push_back(extension.get<std::string>());
      options.filters.push_back(std::move(parsed));
    }
  }
  return options;
}

Json grant_dialog_answer(ShellScopes& scopes, const DialogOptions& options,
                         const std::optional<std::vector<std::string>>& picks) {
  if (!picks || picks->empty()) return nullptr;
  std::vector<std::vector<std::string>> filter_extensions;
  for (const auto& filter : options.filters) filter_extensions.push_back(filter.extensions);
  Json paths = Json::array();
  for (const auto& pick : *picks) {
    // A relative pick is neither granted nor returned, so the page gets no path that was not
    // passed to a grant.
    if (!std::filesystem::path(pick).is_absolute()) continue;
    if (options.save) grant_save_panel_pick(scopes, pick, filter_extensions);
    else grant_open_panel_pick(scopes, pick);
    paths.push_back(pick);
  }
  // Needed before front(), which is undefined on an empty array. With `multiple`, one pick still
  // comes back as a list: ["/a"], not "/a".
  if (paths.empty()) return nullptr;
  return options.multiple ? paths : paths.front();
}

namespace {

class NativeDialogRunner final : public DialogRunner {
 public:
  explicit NativeDialogRunner(GtkWindow* parent) : parent_(parent) {}

  void run(const DialogOptions& options, Done done) override {
    const GtkFileChooserAction action = options.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), parent_, action, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, options.multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(files, options.save && options.confirm_overwrite);
    if (!options.default_path.empty()) {
      const std::filesystem::path path(options.default_path);
      std::error_code error;
      // An existing directory is opened itself. Otherwise the parent is opened, so
      // "/home/u/out.png" shows "/home/u"; a save panel prefills "out.png", while other panels
      // select the file only if it exists. The error_code overloads keep a failed lookup from
      // throwing.
      if (std::filesystem::is_directory(path, error)) {
        gtk_file_chooser_set_current_folder(files, path.c_str());
      } else {
        if (path.has_parent_path()) gtk_file_chooser_set_current_folder(files, path.parent_path().c_str());
        if (options.save) gtk_file_chooser_set_current_name(files, path.filename().c_str());
        else if (std::filesystem::exists(path, error)) gtk_file_chooser_set_filename(files, path.c_str());
      }
    }
    for (const auto& filter : options.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const auto& extension : filter.extensions) {
        // Extensions arrive without a dot: "png" becomes "*.png", while "*" stays as it is and
        // matches every file.
        const std::string pattern = extension == "*" ? "*" : "*." + extension;
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      }
      // The new filter has a floating reference that the chooser takes over, so it is not released
      // here.
      gtk_file_chooser_add_filter(files, gtk_filter);
    }
    // The signal can carry only a raw pointer, so the callback moves to the heap. The response
    // handler takes it back into a unique_ptr, which frees it and relies on the handler running
    // once per dialog.
    auto* callback = new Done(std::move(done));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       std::unique_ptr<Done> finish(static_cast<Done*>(data));
                       std::optional<std::vector<std::string>> picks;
                       // Any other response leaves `picks` as nullopt, the form that means
                       // cancelled.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         picks.emplace();
                         // The caller owns both the list and its strings: each name is freed once
                         // copied, then the list nodes.
                         GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                         for (GSList* name = names; name; name = name->next) {
                           picks->emplace_back(static_cast<char*>(name->data));
                           g_free(name->data);
                         }
                         g_slist_free(names);
                       }
                       (*finish)(std::move(picks));
                       // Drops the reference from gtk_file_chooser_native_new, which kept the
                       // dialog alive after run() returned. It comes last because the names are
                       // read from the dialog.
                       g_object_unref(dialog);
                     }),
                     callback);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

 private:
  GtkWindow* parent_;
};

class ScriptedDialogRunner final : public DialogRunner {
 public:
  explicit ScriptedDialogRunner(std::string file) : file_(std::move(file)) {}

  void run(const DialogOptions&, Done done) override {
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    Json answers = Json::parse(text.str(), nullptr, false);
    // A missing file reads as empty text, which fails to parse, so it ends as a cancelled panel,
    // just like a used-up list.
    if (answers.is_discarded() || !answers.is_array() || answers.empty()) return done(std::nullopt);
    Json answer = answers.front();
    answers.erase(answers.begin());
    // The rest is written back before `done` runs, so a callback that opens another panel gets the
    // next entry, not this one again.
    std::ofstream(file_) << answers.dump();
    if (answer.is_string()) return done(std::vector<std::string>{answer.get<std::string>()});
    if (answer.is_array()) {
      std::vector<std::string> picks;
      for (const auto& pick : answer)
        if (pick.is_string()) picks.push_back(pick.get<std::string>());
      return done(picks);
    }
    done(std::nullopt);
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<DialogRunner> make_native_dialog_runner(GtkWindow* parent) {
  return std::make_unique<NativeDialogRunner>(parent);
}

std::unique_ptr<DialogRunner> make_scripted_dialog_runner(std::string answers_file) {
  return std::make_unique<ScriptedDialogRunner>(std::move(answers_file));
}

void register_dialog_service(ServiceTable& table, ShellScopes& scopes, DialogRunner& runner, ChosenFolders* chosen) {
  for (const bool save : {false, true}) {
    table.add("dialog", save ? "save" : "open", [&scopes, &runner, chosen, save](ServiceRequest request) {
      DialogOptions options = parse_dialog_options(request.args, save);
      runner.run(options,
                 [&scopes, chosen, options, respond = request.respond](std::optional<std::vector<std::string>> picks) {
                   // Granting comes before the answer, so the page can use a path as soon as it
                   // receives it.
                   Json answer = grant_dialog_answer(scopes, options, picks);
                   // `directory` is false for save panels, so only folder picks from open panels
                   // reach the record.
                   if (chosen && options.directory && picks) {
                     for (const auto& pick : *picks)
                       if (std::filesystem::path(pick).is_absolute()) chosen->remember(pick);
                   }
                   respond(CommandResult::ok(std::move(answer)));
                 });
    });
  }
}

}  // namespace zelk
