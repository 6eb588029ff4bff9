#include "folder_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_manager_launcher.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRootText = "不能选择系统根目录，请选择一个普通文件夹";
constexpr std::string_view kRelativeText = "所选路径必须是绝对路径";

// Reads the probe back through a second, independent open.
FileResult<std::string> read_probe_back(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return FileResult<std::string>::failure(os_error_text(errno));
  std::string bytes;
  char buffer[256];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return FileResult<std::string>::failure(os_error_text(errno));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    if (bytes.size() > kProbeText.size()) break;  // already wrong; no need to read on
  }
  return bytes;
}

FileError probe_with_file(int fd, const fs::path& probe) {
  if (FileError error = write_all(fd, kProbeText)) return "无法写入所选目录：" + *error;
  if (FileError error = full_sync(fd)) return "无法完成目录写入：" + *error;
  FileResult<std::string> read_back = read_probe_back(probe);
  if (!read_back.ok()) return "无法读取写入测试文件：" + read_back.error();
  if (read_back.value() != kProbeText) return std::string("目录写入后读取校验失败");
  return std::nullopt;
}


}  // namespace

bool is_system_root(const fs::path& path) {
  if (path.empty()) return true;
  const fs::path normal = path.lexically_normal();
  return normal.has_root_directory() && !normal.has_relative_path();
}

FileError verify_writable_directory_path(const fs::path& folder) {
  if (is_system_root(folder)) return std::string(kRootText);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return "无法访问所选目录：" + os_error_text(errno);
  if (!S_ISDIR(status.st_mode)) return std::string("所选位置不是文件夹");
  FileResult<std::string> stamp = nanoseconds_since_epoch_text();
  if (!stamp.ok()) return stamp.error();
  const fs::path probe =
      folder / (".zelkai-write-test-" + std::to_string(::getpid()) + "-" + stamp.value() + ".tmp");

  const HeldTemporary hold(probe);
  const int fd = system_calls().open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A failed exclusive creation may have met someone else's file: only our own probe is removed.
  if (fd < 0) return "无法在所选目录创建文件：" + os_error_text(errno);
  FileError outcome;
  {
    FileDescriptor file(fd);
    outcome = probe_with_file(file.get(), probe);
  }
  remove_file_quietly(probe);
  return outcome;
}

namespace {

// Only the app-local data folder and the user's own choices may be granted.
FileError outside_grantable_places(const ShellScopes& scopes, const fs::path& folder) {
  const std::optional<fs::path> canonical = PathScope::canonical_form(folder);
  if (canonical && scopes.grantable.is_allowed(*canonical)) return std::nullopt;
  return "forbidden path: " + folder.string();
}

}  // namespace

FileError grant_folder(ShellScopes& scopes, const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return std::string(kRelativeText);
  // Canonical, so a link that leads to the root is refused like the root itself.
  const std::optional<fs::path> canonical = PathScope::canonical_form(folder);
  if (!canonical || is_system_root(folder) || is_system_root(*canonical)) return std::string(kRootText);
  if (FileError refusal = outside_grantable_places(scopes, folder)) return refusal;
  scopes.file_system.allow(folder, PathScope::Reach::Recursive);
  scopes.assets.allow(folder, PathScope::Reach::Recursive);
  return std::nullopt;
}

void register_folder_access_commands(CommandRegistry& registry) {
  registry.push_back(CommandSpec{
      .name = "authorize_path",
      .args = {{"path", ArgType::String}},
      .failure_label = "目录授权",
      .body = [](const CommandArgs& args, CommandServices& services) {
        if (FileError error = grant_folder(services.scopes, args.string("path"))) return CommandResult::error(*error);
        return CommandResult::ok();
      },
  });
  registry.push_back(CommandSpec{
      .name = "verify_writable_directory",
      .args = {{"path", ArgType::String}},
      .failure_label = "目录验证",
      .body = [](const CommandArgs& args, CommandServices& services) {
        const fs::path folder = args.string("path");
        // A relative folder could be probed but never granted: refuse it before the probe.
        if (!folder.empty() && !folder.is_absolute()) return CommandResult::error(std::string(kRelativeText));
        // A folder the grant would refuse is not probed either: nothing is written there.
        if (!is_system_root(folder)) {
          if (FileError refusal = outside_grantable_places(services.scopes, folder))
            return CommandResult::error("目录授权失败：" + *refusal);
        }
        if (FileError error = verify_writable_directory_path(folder)) return CommandResult::error(*error);
        if (FileError error = grant_folder(services.scopes, folder)) return CommandResult::error("目录授权失败：" + *error);
        return CommandResult::ok();
      },
  });
  registry.push_back(CommandSpec{
      .name = "open_save_folder",
      .args = {{"path", ArgType::String}},
      .failure_label = "打开目录",
      .body = [](const CommandArgs& args, CommandServices& services) {
        const fs::path folder = args.string("path");
        // Folders only, and only through the file manager: nothing named by the path is ever run.
        if (folder.empty() || !folder.is_absolute()) return CommandResult::error(std::string(kRelativeText));
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) {
          // Nothing to show: the page learns of a moved folder elsewhere, and nothing is started.
          if (errno == ENOENT || errno == ENOTDIR) return CommandResult::ok();
          return CommandResult::error("无法访问所选目录：" + os_error_text(errno));
        }
        if (!S_ISDIR(status.st_mode)) return CommandResult::error("所选位置不是文件夹");
        FileManagerLauncher* launcher = services.file_manager;
        static const std::unique_ptr<FileManagerLauncher> desktop_launcher = make_desktop_file_manager_launcher();
        if (!launcher) launcher = desktop_launcher.get();
        if (LaunchError error = launcher->show_folders(folder)) return CommandResult::error(*error);
        return CommandResult::ok();
      },
  });
}

}  // namespace zelk
