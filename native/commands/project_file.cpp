#include "project_file.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "json_indent.hpp"
#include "strict_json.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectFileName = "project.json";
constexpr std::string_view kBackupFileName = "project.json.bak";

// The rest of an open regular file, or nullopt on a read error. No size cap: the project's own file.
std::optional<std::string> read_all(int fd, const struct stat& status) {
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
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

// The whole current file, or nullopt when it cannot be read for any reason (absent, a folder,
// unreadable).
std::optional<std::string> read_current_file(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return read_all(file.get(), status);
}

bool exists_following_links(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Puts the backup's bytes back at the project file's name, through a synced temporary and a
// rename, so a crash during the restore cannot leave a partial project file. Best effort: on any
// failure the intact backup is still there for the reader.
void restore_from_backup(const fs::path& backup, const fs::path& target) {
  std::optional<std::string> bytes = read_current_file(backup);
  if (!bytes) return;
  FileResult<fs::path> temporary = unique_sibling_path(target, "write");
  if (!temporary.ok()) return;
  const HeldTemporary hold(temporary.value());
  if (!write_synced_file(temporary.value(), *bytes) &&
      system_calls().rename(temporary.value().c_str(), target.c_str()) == 0) {
    sync_parent_directory(target);
    return;
  }
  remove_file_quietly(temporary.value());
}

// What identifies one state of a file: any write changes the times, any replacement the inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
  }
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

bool is_earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The project files this process committed, each with the identity it had right after the commit.
// Trusting such a file without reading it through the snapshot check again is sound because its
// bytes are the content this process checked before writing it, and nothing can change them
// without changing the identity: a write through the file system moves the modification and change
// times (the change time cannot be set from user space), a replacement brings another inode, and
// an identity is only recorded once the coarse clock that stamps files has moved past both times,
// so a later change cannot carry the same stamps. A restart empties the table, and an identity
// that differs in any field means the full check. Not covered: writes to the device behind the
// file system, or the clock set back to the very nanosecond of both stamps.
class CommittedFiles {
 public:
  void record(const fs::path& target, const FileIdentity& identity) {
    const std::lock_guard lock(mutex_);
    // A bound on memory: forgetting only costs a full check.
    if (identities_.size() >= 4096) identities_.clear();
    identities_[target.native()] = identity;
  }
  void clear() {
    const std::lock_guard lock(mutex_);
    identities_.clear();
  }
  // The recorded identity, removed from the table: until the next clean commit records it again.
  std::optional<FileIdentity> take(const fs::path& target) {
    const std::lock_guard lock(mutex_);
    auto it = identities_.find(target.native());
    if (it == identities_.end()) return std::nullopt;
    FileIdentity identity = it->second;
    identities_.erase(it);
    return identity;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, FileIdentity> identities_;
};

std::atomic<std::uint64_t> full_checks{0};

CommittedFiles& committed_files() {
  static CommittedFiles files;
  return files;
}

// Records `target` as committed when it is still the inode of `temporary` (taken before the
// rename), with the content's size, and the file clock has moved past its times.
void record_committed(const fs::path& target, const struct stat& temporary, std::size_t size) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) return;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return;
  if (status.st_dev != temporary.st_dev || status.st_ino != temporary.st_ino ||
      static_cast<std::uint64_t>(status.st_size) != size || !is_earlier(status.st_mtim, now) ||
      !is_earlier(status.st_ctim, now)) {
    return;
  }
  committed_files().record(target, FileIdentity::of(status));
}

// What a save found of the current project file before it wrote anything.
struct CurrentFile {
  FileDescriptor file;  // open on the current regular file, if there is one
  struct stat before {};
  bool trusted = false;              // the very file this process committed: copied in the kernel
  std::optional<std::string> bytes;  // else its bytes, when they are a valid snapshot
};

void read_and_check(CurrentFile& current) {
  std::optional<std::string> bytes = read_all(current.file.get(), current.before);
  if (!bytes) return;
  full_checks.fetch_add(1, std::memory_order_relaxed);
  if (is_valid_project_snapshot(*bytes)) current.bytes = std::move(bytes);
}

// Opens the current project file and, unless it is the one this process committed, reads it
// through the full snapshot check. Absent, unreadable or not a regular file: left alone.
CurrentFile examine_current_file(const fs::path& target, const std::optional<FileIdentity>& committed) {
  CurrentFile current;
  FileDescriptor file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid() || ::fstat(file.get(), &current.before) != 0 || !S_ISREG(current.before.st_mode)) return current;
  current.file = std::move(file);
  current.trusted = committed && *committed == FileIdentity::of(current.before);
  if (!current.trusted) read_and_check(current);
  return current;
}

// Copies the current project file to the backup when it is a valid snapshot, or when it
// is the very file this process committed (unchanged before and after the copy). Answers a
// failure of the copy or of its move into place; nullopt when the backup was refreshed or the
// current file is left alone.
FileError secure_current_file(CurrentFile& current, const std::optional<FileIdentity>& committed,
                              const fs::path& backup_temporary, const fs::path& backup) {
  if (!current.file.valid()) return std::nullopt;
  if (current.trusted) {
    if (FileError error =
            write_synced_copy(backup_temporary, current.file.get(), static_cast<std::uint64_t>(current.before.st_size))) {
      return error;
    }
    struct stat after {};
    if (::fstat(current.file.get(), &after) == 0 && *committed == FileIdentity::of(after)) {
      return replace_file(backup_temporary, backup);
    }
    // Changed during the copy: what was copied is unknown; start over with the full check.
    remove_file_quietly(backup_temporary);
    read_and_check(current);
  }
  if (!current.bytes) return std::nullopt;
  if (FileError error = write_synced_file(backup_temporary, *current.bytes)) return error;
  return replace_file(backup_temporary, backup);
}

}  // namespace

std::uint64_t current_file_check_count() { return full_checks.load(std::memory_order_relaxed); }

void forget_committed_project_files() { committed_files().clear(); }

bool is_valid_project_snapshot(std::string_view bytes) {
  return is_strict_json_object_with_arrays(bytes, "nodes", "edges");
}

namespace {

constexpr std::string_view kInvalidSnapshotText = "工程快照缺少有效的节点或连线数据";

// Below this size a thread costs more than the reading and checking it would hide.
constexpr std::size_t kBackgroundCheckBytes = 256 * 1024;

// Runs `work` on a thread of its own while the caller writes and syncs the new text's temporary:
// the sync waits on the device, so the snapshot checks add no time of their own. Inline for small
// texts, or where no thread can be started.
class BesideTheWrite {
 public:
  BesideTheWrite(std::size_t size, const std::function<void()>& work) {
    if (size >= kBackgroundCheckBytes) {
      try {
        worker_ = std::thread([work, cpu = ::sched_getcpu()] {
          keep_off_cpu(cpu);
          work();
        });
        return;
      } catch (const std::system_error&) {
        // no thread to be had: run it here
      }
    }
    work();
  }
  ~BesideTheWrite() { wait(); }
  BesideTheWrite(const BesideTheWrite&) = delete;
  BesideTheWrite& operator=(const BesideTheWrite&) = delete;

  void wait() {
    if (worker_.joinable()) worker_.join();
  }
  bool on_thread() const { return worker_.joinable(); }

 private:
  // Moves the calling thread off `cpu`, where the saving thread issues its sync: part of the
  // kernel's work for that sync runs there, and a check on the same processor delayed the sync by
  // about its own length (1.3 ms per 1 MB save). A placement hint only; any failure is ignored.
  static void keep_off_cpu(int cpu) {
    if (cpu < 0) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed) || CPU_COUNT(&allowed) < 2) {
      return;
    }
    CPU_CLR(cpu, &allowed);
    (void)::sched_setaffinity(0, sizeof allowed, &allowed);
  }

  std::thread worker_;
};

bool is_folder(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Moves the checked, synced temporary into place once the current file is secured as the backup.
FileError commit_project_file(const fs::path& temporary, std::size_t size, const fs::path& target, CurrentFile& current,
                              const std::optional<FileIdentity>& committed, const fs::path& backup_temporary,
                              const fs::path& backup) {
  // Secure the current file as the backup (synced, so one valid generation survives a crash after
  // the rename), but only when it is itself a valid snapshot: a damaged current file never
  // overwrites an older good backup.
  if (FileError error = secure_current_file(current, committed, backup_temporary, backup)) return error;
  current.file = FileDescriptor();

  // The temporary's identity (one stat) is what the table records once it is the project file.
  struct stat written {};
  const bool known = ::stat(temporary.c_str(), &written) == 0;
  FileError replaced = replace_file(temporary, target);
  if (!replaced) {
    // The rename is durable only once the folder's entry is on the device.
    sync_parent_directory(target);
    if (known) record_committed(target, written, size);
    return std::nullopt;
  }
  // The remove-and-retry path removed the project file and the second rename failed.
  if (!exists_following_links(target) && exists_following_links(backup)) restore_from_backup(backup, target);
  return replaced;
}

FileError project_file_name_error(const fs::path& path) {
  if (path.filename().native() != kProjectFileName) return std::string("只能安全写入 project.json");
  return std::nullopt;
}

// What the write answers for a text that is not a valid snapshot, without looking at the text.
FileError invalid_snapshot_refusal(const fs::path& path) {
  if (FileError name_error = project_file_name_error(path)) return name_error;
  return std::string(kInvalidSnapshotText);
}

}  // namespace

FileError write_project_file_atomic_path(const fs::path& path, std::string_view content) {
  if (FileError name_error = project_file_name_error(path)) return name_error;

  // Checked beside the temporary's write; nothing but the temporary is touched before `valid` is
  // known, and an invalid text is named before any later refusal, as when it is checked up front.
  bool valid = false;
  std::optional<FileIdentity> committed;
  CurrentFile current;
  BesideTheWrite text_check(content.size(), [&] { valid = is_valid_project_snapshot(content); });
  // The current file on a thread of its own, so that neither check outlasts the sync; when both run
  // here, only after the text passed. Where the text check runs is read here: the other thread must
  // not touch `text_check` while it is being joined.
  const bool text_checked_apart = text_check.on_thread();
  BesideTheWrite current_check(content.size(), [&, text_checked_apart] {
    if (!text_checked_apart && !valid) return;
    // Any outcome but a clean commit leaves the project file to the full check next time.
    committed = committed_files().take(path);
    current = examine_current_file(path, committed);
  });
  const auto wait_for_checks = [&] {
    text_check.wait();
    current_check.wait();
    // A refused text touched nothing: the project file stays as trusted as it was.
    if (!valid && committed) {
      committed_files().record(path, *committed);
      committed.reset();
    }
  };
  const auto refusal = [&](std::string error) {
    wait_for_checks();
    return FileError(valid ? std::move(error) : std::string(kInvalidSnapshotText));
  };
  if (path.empty() || !path.has_relative_path() || !path.has_parent_path()) return refusal("工程文件缺少父目录");

  const fs::path folder = path.parent_path();
  // A missing folder is created, and its parent synced, only for a text that passed; an existing
  // one costs this single stat.
  if (!is_folder(folder)) {
    wait_for_checks();
    if (!valid) return std::string(kInvalidSnapshotText);
    if (std::error_code error = create_directories_synced(folder)) return "无法创建工程目录：" + os_error_text(error.value());
  }

  FileResult<fs::path> temporary = unique_sibling_path(path, "write");
  if (!temporary.ok()) return refusal(temporary.error());
  const fs::path backup = folder / kBackupFileName;
  FileResult<fs::path> backup_temporary = unique_sibling_path(backup, "backup");
  if (!backup_temporary.ok()) return refusal(backup_temporary.error());
  const HeldTemporary hold_temporary(temporary.value());
  const HeldTemporary hold_backup(backup_temporary.value());

  // The new text, complete and synced on the device, before anything else moves.
  FileError outcome = write_synced_file(temporary.value(), content);
  wait_for_checks();
  if (!valid) {
    remove_file_quietly(temporary.value());
    return std::string(kInvalidSnapshotText);
  }
  // Temporaries of earlier saves that were killed before their own clean-up (one listing of the
  // small folder for both kinds): without it every killed save would leave its text behind for good.
  remove_leftover_temporaries({{path, "write"}, {backup, "backup"}}, LeftoverKind::File);
  if (!outcome) {
    outcome = commit_project_file(temporary.value(), content.size(), path, current, committed, backup_temporary.value(),
                                  backup);
  }
  // After a clean commit the temporary is the project file and the backup's temporary the backup
  // (or never made): neither name is left to remove.
  if (outcome) {
    remove_file_quietly(temporary.value());
    remove_file_quietly(backup_temporary.value());
  }
  return outcome;
}

namespace {

// A save of `project.json` whose file text `file_text` makes from the page's content; a content it
// makes nothing of is refused with `refusal`, and one it finds too deep as any invalid snapshot.
CommandSpec project_file_command(std::string_view name, CompactLayout (*file_text)(std::string content),
                                 const char* refusal) {
  return CommandSpec{
      .name = name,
      .args = {{"path", ArgType::String}, {"content", ArgType::String}},
      .failure_label = "工程保存",
      .body = [file_text, refusal](const CommandArgs& args, CommandServices& services) {
        const std::string path = args.string("path");
        // The scope decides before anything else, also before the name test.
        if (!services.scopes.file_system.is_allowed(path)) return CommandResult::error("工程文件路径未获得写入授权");
        const CompactLayout content = file_text(args.string("content"));
        if (content.too_deep) return CommandResult::error(*invalid_snapshot_refusal(path));
        if (!content.text) return CommandResult::error(refusal);
        if (FileError error = write_project_file_atomic_path(path, *content.text)) return CommandResult::error(*error);
        return CommandResult::ok();
      },
  };
}

}  // namespace

void register_project_file_commands(CommandRegistry& registry) {
  registry.push_back(project_file_command(
      "write_project_file_atomic", [](std::string content) { return CompactLayout{.text = std::move(content)}; }, ""));
  // The same write for the page's compact text, laid out here as the two-space text of the file.
  registry.push_back(project_file_command(
      "write_project_file_compact", [](std::string content) { return indent_compact_json(content); },
      "工程数据不是紧凑的 JSON 文本"));
}

}  // namespace zelk
