/*
 * Keeps picked folders in one JSON record and feeds them back into the grantable scope. Both
 * public methods take the mutex before calling read(), which takes no lock itself. No list stays
 * in memory: remember() rereads the record, edits the list and replaces the file. A missing or
 * malformed record reads as an empty list, and a failed write is not reported.
 */
#include "chosen_folders.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "../commands/command.hpp"
#include "../commands/durable_file.hpp"

namespace zelk {

namespace fs = std::filesystem;

ChosenFolders::ChosenFolders(fs::path record) : record_(std::move(record)) {}

fs::path host_private_folder(const fs::path& app_local_data) { return app_local_data / "host"; }

std::vector<std::string> ChosenFolders::read() const {
  std::ifstream in(record_, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  const Json stored = Json::parse(text.str(), nullptr, false);
  std::vector<std::string> folders;
  if (!stored.is_object() || !stored.contains("folders") || !stored.at("folders").is_array()) return folders;
  for (const auto& folder : stored.at("folders"))
    if (folder.is_string() && fs::path(folder.get<std::string>()).is_absolute())
      folders.push_back(folder.get<std::string>());
  return folders;
}

void ChosenFolders::restore_into(ShellScopes& scopes) const {
  std::lock_guard lock(mutex_);
  for (const auto& folder : read()) scopes.grantable.allow(folder, PathScope::Reach::Recursive);
}

void ChosenFolders::remember(const fs::path& folder) {
  const auto canonical = PathScope::canonical_form(folder);
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  std::vector<std::string> folders = read();
  // Erasing before appending moves a repeated pick to the end: [A, B, C] plus A becomes [B, C, A].
  // With 65 entries, the trim below then drops the first, the oldest pick.
  folders.erase(std::remove(folders.begin(), folders.end(), canonical->string()), folders.end());
  folders.push_back(canonical->string());
  if (folders.size() > kKept) folders.erase(folders.begin(), folders.end() - static_cast<std::ptrdiff_t>(kKept));

  // Written aside and renamed, so a crash leaves the old record or the new one.
  if (create_directories_synced(record_.parent_path())) return;
  FileResult<fs::path> temporary = unique_sibling_path(record_, "write");
  if (!temporary.ok()) return;
  // The replace runs only if the write reported no error; after either failure the old record
  // stays in place.
  if (write_synced_file(temporary.value(), Json{{"folders", folders}}.dump()) ||
      replace_file(temporary.value(), record_)) {
    remove_file_quietly(temporary.value());
    return;
  }
  sync_parent_directory(record_);
}

}  // namespace zelk
