#include "project_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "strict_json.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectFileName = "project.json";
constexpr std::string_view kBackupFileName = "project.json.bak";

// The whole current file, or nullopt when it cannot be read for any reason (absent, a folder,
// unreadable). No size cap: the project's own file.
std::optional<std::string> read_current_file(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

bool exists_following_links(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// C6: puts the backup's bytes back at the project file's name. A plain copy, like the rest of the
// recovery it is best effort: a damaged copy still leaves the intact backup for the reader.
void restore_from_backup(const fs::path& backup, const fs::path& target) {
  std::optional<std::string> bytes = read_current_file(backup);
  if (!bytes) return;
  FileDescriptor file(system_calls().open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return;
  (void)write_all(file.get(), *bytes);
}

}  // namespace

bool is_valid_project_snapshot(std::string_view bytes) {
  return is_strict_json_object_with_arrays(bytes, "nodes", "edges");
}

FileError commit_project_file(const fs::path& temporary, std::string_view content, const fs::path& target,
                              const fs::path& backup_temporary, const fs::path& backup) {
  // C1: the new text, complete and on the device, before anything else moves.
  if (FileError error = write_synced_file(temporary, content)) return error;

  // C2, C3: secure the current file as the backup, but only when it is itself a valid snapshot;
  // a damaged current file never overwrites an older good backup.
  if (std::optional<std::string> current = read_current_file(target); current && is_valid_project_snapshot(*current)) {
    if (FileError error = write_synced_file(backup_temporary, *current)) return error;
    if (FileError error = replace_file(backup_temporary, backup)) return error;
  }

  // C4, C5.
  FileError replaced = replace_file(temporary, target);
  if (!replaced) {
    sync_parent_directory(target);
    return std::nullopt;
  }
  // C6: the remove-and-retry path removed the project file and the second rename failed.
  if (!exists_following_links(target) && exists_following_links(backup)) restore_from_backup(backup, target);
  return replaced;
}

FileError write_project_file_atomic_path(const fs::path& path, std::string_view content) {
  const fs::path name = path.filename();
  if (name.native() != kProjectFileName) return std::string("只能安全写入 project.json");
  if (!is_valid_project_snapshot(content)) return std::string("工程快照缺少有效的节点或连线数据");
  if (path.empty() || !path.has_relative_path() || !path.has_parent_path()) return std::string("工程文件缺少父目录");

  const fs::path folder = path.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return "无法创建工程目录：" + os_error_text(error.value());

  FileResult<fs::path> temporary = unique_sibling_path(path, "write");
  if (!temporary.ok()) return temporary.error();
  const fs::path backup = folder / kBackupFileName;
  FileResult<fs::path> backup_temporary = unique_sibling_path(backup, "backup");
  if (!backup_temporary.ok()) return backup_temporary.error();

  FileError outcome = commit_project_file(temporary.value(), content, path, backup_temporary.value(), backup);
  remove_file_quietly(temporary.value());
  remove_file_quietly(backup_temporary.value());
  return outcome;
}

void register_project_file_commands(CommandRegistry& registry) {
  registry.push_back(CommandSpec{
      .name = "write_project_file_atomic",
      .args = {{"path", ArgType::String}, {"content", ArgType::String}},
      .failure_label = "工程保存",
      .body = [](const CommandArgs& args, CommandServices& services) {
        const std::string path = args.string("path");
        // The scope decides before anything else, also before the name test.
        if (!services.scopes.file_system.is_allowed(path)) return CommandResult::error("工程文件路径未获得写入授权");
        if (FileError error = write_project_file_atomic_path(path, args.string("content"))) {
          return CommandResult::error(*error);
        }
        return CommandResult::ok();
      },
  });
}

}  // namespace zelk
