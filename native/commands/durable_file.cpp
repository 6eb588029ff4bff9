/*
 * Provides the steps of a save that must survive a crash, plus a size-limited read and the removal
 * of temporaries that killed writes left. A save takes a name from unique_sibling_path, holds it
 * with HeldTemporary, fills it with write_synced_file or write_synced_copy, moves it with
 * replace_file and ends with sync_parent_directory; keeping that order is up to the caller.
 * Writes, syncs, renames and file unlinks go through system_calls(), while status checks, plain
 * reads and listings call the system directly. The process shares two things: the installed calls
 * and the locked set of held names.
 */
#include "durable_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace zelk {

namespace fs = std::filesystem;

// The leading :: matters in these bodies: without it the name would find the member itself and the
// call would recurse.
int SystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t SystemCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t SystemCalls::copy_file_range(int in, off_t* offset, int out, std::size_t size) {
  // The null output offset makes the kernel write at the position of out and advance it, so
  // copy_bytes can go on with plain writes after a partial kernel copy.
  return ::copy_file_range(in, offset, out, nullptr, size, 0);
}
int SystemCalls::fsync(int fd) { return ::fsync(fd); }
int SystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int SystemCalls::unlink(const char* path) { return ::unlink(path); }

namespace {

SystemCalls& real_system_calls() {
  static SystemCalls calls;
  return calls;
}

std::atomic<SystemCalls*> installed_calls{nullptr};

// The whole-file name of a path, "" when it has none ("/", "a/..", "a/").
std::string final_component(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return name.string();
}

bool has_parent_folder(const fs::path& path) { return !path.empty() && path.has_relative_path(); }

}  // namespace

SystemCalls& system_calls() {
  SystemCalls* calls = installed_calls.load();
  return calls ? *calls : real_system_calls();
}

// The old pointer is kept and put back, so nested scopes work when they end in reverse order. The
// object behind calls must outlive the scope, since only its address is stored.
ScopedSystemCalls::ScopedSystemCalls(SystemCalls& calls) : previous_(installed_calls.exchange(&calls)) {}
ScopedSystemCalls::~ScopedSystemCalls() { installed_calls.store(previous_); }

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU form returns the text, which may or may not live in `buffer`.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

// The own descriptor is closed first, and other is left at -1 so that it is not closed twice.
// Without the self check, a self-move would close the descriptor and go on holding its number.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Handles short writes: if 10 bytes are offered and 4 accepted, the next round offers the 6 from
// offset 4. Empty input succeeds without a system call.
FileError write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = system_calls().write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (count == 0) return std::string(kZeroWriteText);
    written += static_cast<std::size_t>(count);
  }
  return std::nullopt;
}

FileError full_sync(int fd) {
  while (system_calls().fsync(fd) != 0) {
    if (errno != EINTR) return os_error_text(errno);
  }
  return std::nullopt;
}

FileResult<std::string> nanoseconds_since_epoch_text() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A negative second count would wrap to a huge number in the unsigned cast below.
  if (now.tv_sec < 0) return FileResult<std::string>::failure("system clock is set before 1970-01-01");
  const std::uint64_t nanoseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
  return std::to_string(nanoseconds);
}

// For /p/a.json, tag save, pid 42 and stamp 7 this gives /p/.a.json-save-42-7.tmp. Staying in the
// target's folder lets the later rename work within one file system. pid_of_leftover parses this
// form, so both must change together.
FileResult<fs::path> unique_sibling_path(const fs::path& target, std::string_view tag) {
  if (!has_parent_folder(target)) return FileResult<fs::path>::failure("工程文件缺少父目录");
  const std::string name = final_component(target);
  if (name.empty() || !is_valid_utf8(name)) return FileResult<fs::path>::failure("工程文件名称无效");
  FileResult<std::string> stamp = nanoseconds_since_epoch_text();
  if (!stamp.ok()) return FileResult<fs::path>::failure(stamp.error());
  std::string sibling = ".";
  sibling.append(name).append("-").append(tag).append("-").append(std::to_string(::getpid()));
  sibling.append("-").append(stamp.value()).append(".tmp");
  return target.parent_path() / sibling;
}

FileError write_synced_file(const fs::path& path, std::string_view bytes) {
  FileDescriptor file(system_calls().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.valid()) return "无法创建工程临时文件：" + os_error_text(errno);
  if (FileError error = write_all(file.get(), bytes)) return "无法写入工程临时文件：" + *error;
  // The sync must come before the caller's rename; otherwise a power loss could leave the target
  // name on a file whose data never reached the disk.
  if (FileError error = full_sync(file.get())) return "无法同步工程临时文件：" + *error;
  return std::nullopt;
}

namespace {

// Copies `size` bytes from `source` at offset 0 to `target`: in the kernel, or through a buffer
// where the file systems do not support that.
FileError copy_bytes(int source, int target, std::uint64_t size) {
  // offset and left carry over from the kernel loop to the buffer loop. With size 10 and 6 bytes
  // copied before the kernel gives up, the second loop reads from offset 6 with 4 left.
  off_t offset = 0;
  std::uint64_t left = size;
  while (left > 0) {
    const ssize_t count = system_calls().copy_file_range(source, &offset, target, static_cast<std::size_t>(left));
    if (count < 0) {
      if (errno == EINTR) continue;
      // These errors mean that the kernel or this pair of file systems cannot do the copy, so the
      // buffer takes over; other errors are reported as failures.
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
      return os_error_text(errno);
    }
    if (count == 0) return std::string(kZeroWriteText);  // the source is shorter than `size`
    left -= static_cast<std::uint64_t>(count);
  }
  std::vector<char> buffer(left > 0 ? 1 << 20 : 0);
  while (left > 0) {
    // pread takes its own offset and so leaves the position of source alone, which the header
    // promises.
    const ssize_t count = ::pread(source, buffer.data(), std::min<std::uint64_t>(left, buffer.size()), offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (count == 0) return std::string(kZeroWriteText);
    if (FileError error = write_all(target, std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
      return error;
    }
    offset += count;
    left -= static_cast<std::uint64_t>(count);
  }
  return std::nullopt;
}

}  // namespace

FileError write_synced_copy(const fs::path& path, int source, std::uint64_t size) {
  FileDescriptor file(system_calls().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.valid()) return "无法创建工程临时文件：" + os_error_text(errno);
  if (FileError error = copy_bytes(source, file.get(), size)) return "无法写入工程临时文件：" + *error;
  if (FileError error = full_sync(file.get())) return "无法同步工程临时文件：" + *error;
  return std::nullopt;
}

FileError replace_file(const fs::path& from, const fs::path& to) {
  if (system_calls().rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  // Saved now because the calls below overwrite errno; the last text reports both errors.
  const std::string first_error = os_error_text(errno);
  struct stat target_status {};
  if (::stat(to.c_str(), &target_status) != 0) return "无法完成工程文件替换：" + first_error;
  if (system_calls().unlink(to.c_str()) != 0) return "无法替换旧工程文件：" + os_error_text(errno);
  if (system_calls().rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return "无法完成工程文件替换：" + os_error_text(errno) + "（初始替换错误：" + first_error + "）";
}

// A rename or a new file is an entry in its folder, and syncing the file itself does not cover
// that entry.
void sync_parent_directory(const fs::path& path) {
  if (!has_parent_folder(path)) return;
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  FileDescriptor folder(system_calls().open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folder.valid()) return;
  (void)full_sync(folder.get());
}

FileResult<std::string> read_limited_file(const fs::path& path, std::string_view label, FinalLink final_link) {
  using Result = FileResult<std::string>;
  const auto read_failure = [&](int error_number) {
    return Result::failure("无法读取" + std::string(label) + "：" + os_error_text(error_number));
  };
  const bool follow = final_link == FinalLink::Follow;
  struct stat status {};
  if ((follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) return read_failure(errno);
  if (!S_ISREG(status.st_mode)) return Result::failure(std::string(label) + "不是有效文件");
  if (static_cast<std::uint64_t>(status.st_size) > kReadLimitBytes) {
    return Result::failure(std::string(label) + "超过安全读取上限");
  }
  // Non-blocking so a FIFO swapped in after the check cannot hang the worker; checked again below.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
  if (!file.valid()) {
    if (errno == ELOOP && !follow) return Result::failure(std::string(label) + "不是有效文件");
    return read_failure(errno);
  }
  // Asks about the opened file, not the name, which may lead to something else by now. The size
  // found here sets the first buffer.
  if (::fstat(file.get(), &status) != 0) return read_failure(errno);
  if (!S_ISREG(status.st_mode)) return Result::failure(std::string(label) + "不是有效文件");

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  for (;;) {
    // A file that grew since the check is read up to one byte past the cap, then refused.
    if (filled == bytes.size()) {
      if (bytes.size() > kReadLimitBytes) return Result::failure(std::string(label) + "超过安全读取上限");
      // A 10-byte file fills its buffer, which then grows to 65546 so that the next read can
      // return 0 and show the end. A file of exactly 67108864 bytes gets one spare byte and
      // passes.
      bytes.resize(std::min<std::size_t>(bytes.size() + 65536, kReadLimitBytes + 1));
    }
    const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return read_failure(errno);
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

void remove_file_quietly(const fs::path& path) { (void)system_calls().unlink(path.c_str()); }

namespace {

std::mutex held_mutex;
std::set<std::string>& held_temporaries() {
  static std::set<std::string> paths;
  return paths;
}

bool is_held(const fs::path& path) {
  const std::lock_guard lock(held_mutex);
  return held_temporaries().contains(path.native());
}

// Decimal digits without a leading zero, at most `max_digits` of them.
bool is_plain_number(std::string_view text, std::size_t max_digits) {
  // Refusing a leading zero also refuses "0", so pid_of_leftover can use 0 for no match.
  if (text.empty() || text.size() > max_digits || text.front() == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The pid in a name "<prefix><pid>-<ns>.tmp", or 0 when the name is not exactly of that form.
pid_t pid_of_leftover(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return 0;
  // The 4 is the length of ".tmp". The subtraction cannot wrap: the prefix ends in "-", which
  // ".tmp" does not contain, so the two cannot overlap. From .a.json-save-42-7.tmp with prefix
  // .a.json-save- the middle is 42-7.
  const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos) return 0;
  const std::string_view pid = middle.substr(0, dash);
  // The clock stamp is a count of nanoseconds that fits in 128 bits: at most 39 digits.
  if (!is_plain_number(pid, 10) || !is_plain_number(middle.substr(dash + 1), 39)) return 0;
  // Ten digits fit, so stoull cannot throw; a value above 2147483647, such as 9999999999, gives 0.
  const unsigned long long value = std::stoull(std::string(pid));
  return value > static_cast<unsigned long long>(INT_MAX) ? 0 : static_cast<pid_t>(value);
}

// A process with this pid runs (EPERM: it runs under another user). A reused pid only keeps a
// leftover longer; it never removes a live write's file.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

// Hold the name before the file is created, or a clean-up on another thread could find the file
// unheld and remove it.
HeldTemporary::HeldTemporary(fs::path path) : path_(std::move(path)) {
  const std::lock_guard lock(held_mutex);
  held_temporaries().insert(path_.native());
}

HeldTemporary::~HeldTemporary() {
  const std::lock_guard lock(held_mutex);
  held_temporaries().erase(path_.native());
}

int remove_leftover_temporaries(const fs::path& target, std::string_view tag, LeftoverKind kind) {
  return remove_leftover_temporaries({TemporaryName{target, tag}}, kind);
}

// Collects names first and removes after the listing is closed, because changing a folder while
// readdir walks it leaves open which entries still appear.
int remove_leftover_temporaries(std::initializer_list<TemporaryName> names, LeftoverKind kind) {
  // The exact name prefix ".<name>-<tag>-" of each target, grouped by the folder that holds it.
  struct Folder {
    fs::path path;
    std::vector<std::string> prefixes;
  };
  std::vector<Folder> folders;
  for (const TemporaryName& entry : names) {
    const std::string name = final_component(entry.target);
    if (name.empty() || !has_parent_folder(entry.target)) continue;
    fs::path folder = entry.target.parent_path();
    if (folder.empty()) folder = ".";
    std::string prefix = ".";
    prefix.append(name).append("-").append(entry.tag).append("-");
    auto known = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.path == folder; });
    if (known == folders.end()) known = folders.insert(folders.end(), Folder{std::move(folder), {}});
    known->prefixes.push_back(std::move(prefix));
  }

  std::vector<fs::path> candidates;
  for (const Folder& folder : folders) {
    DIR* listing = ::opendir(folder.path.c_str());
    if (!listing) continue;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view entry_name = entry->d_name;
      for (const std::string& prefix : folder.prefixes) {
        const pid_t pid = pid_of_leftover(entry_name, prefix);
        if (pid == 0) continue;
        const fs::path path = folder.path / entry_name;
        // A new process can get the pid of the killed one, so its own pid proves nothing and the
        // held set decides. For another pid, a running process keeps its file.
        if (!(pid == ::getpid() ? is_held(path) : process_runs(pid))) candidates.push_back(path);
        break;
      }
    }
    ::closedir(listing);
  }
  int removed = 0;
  for (const fs::path& path : candidates) {
    struct stat status {};
    // The entry may have gone since the listing. lstat keeps links out, since it reports a link as
    // neither a regular file nor a folder.
    if (::lstat(path.c_str(), &status) != 0) continue;
    bool gone = false;
    if (kind == LeftoverKind::File && S_ISREG(status.st_mode)) {
      gone = system_calls().unlink(path.c_str()) == 0;
    } else if (kind == LeftoverKind::Folder && S_ISDIR(status.st_mode)) {
      // remove_all removes links themselves, never what they point to.
      std::error_code error;
      // On error remove_all returns the largest value, not 0, so the count alone would look like
      // success.
      gone = fs::remove_all(path, error) > 0 && !error;
    }
    if (!gone) continue;
    ++removed;
    std::fprintf(stderr, "zelk-ai-studio: removed a temporary left by an interrupted write: %s\n", path.c_str());
  }
  return removed;
}

std::error_code create_directories_synced(const fs::path& folder) {
  // The missing folders, deepest first.
  std::vector<fs::path> missing;
  // Must run before the folders are created, as afterwards new ones cannot be told from old. With
  // only /a present, /a/b/c records /a/b/c and /a/b; the later pass syncs /a, then /a/b.
  for (fs::path at = folder; !at.empty() && has_parent_folder(at); at = at.parent_path()) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error;
  // Each new folder's entry lives in its parent: sync them from the top down.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) sync_parent_directory(*it);
  return {};
}

bool is_valid_utf8(std::string_view text) {
  // Unsigned bytes are needed because a signed char would make bytes from 0x80 up negative, and
  // they would pass as ASCII below.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Limits for the second byte only; later bytes take 0x80 to 0xBF. E0 80 80 fails since 0x80 is
    // below 0xA0, while E4 B8 AD passes and moves i on by 3.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    // Must come before the byte checks, which would otherwise read past the end of a cut-off
    // character.
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace zelk
