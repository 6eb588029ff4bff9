#pragma once

// Primitives for files that must survive a crash or a power loss: a hidden sibling temporary file,
// created exclusively, written whole and synced, moved over its target, then the folder synced.
// All of them block and run on the worker pool.

#include <sys/types.h>

#include <cstdint>
#include <system_error>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zelk {

// nullopt on success, else the error text for the page.
using FileError = std::optional<std::string>;

// A value, or the error text for the page.
template <class T>
class FileResult {
 public:
  FileResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  static FileResult failure(std::string text) { return FileResult(std::in_place_index<1>, std::move(text)); }

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I>
  FileResult(std::in_place_index_t<I> index, std::string text) : state_(index, std::move(text)) {}
  std::variant<T, std::string> state_;
};

// The system calls the durable primitives make, behind one seam so tests can inject failures.
// Errors follow the system convention: -1 and errno.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  // Copies inside the kernel from `in` at `*offset` (advanced) to `out`'s position.
  virtual ssize_t copy_file_range(int in, off_t* offset, int out, std::size_t size);
  virtual int fsync(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
};

// The calls in force: the real ones unless a test installed others.
SystemCalls& system_calls();

// Installs `calls` for its lifetime (tests only; not for concurrent use).
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCalls& calls);
  ~ScopedSystemCalls();
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls* previous_;
};

// "<description> (os error N)".
std::string os_error_text(int error_number);
// The text of a write that the system accepted with zero bytes.
inline constexpr std::string_view kZeroWriteText = "failed to write whole buffer";

// Largest file `read_limited_file` reads: 64 MiB.
inline constexpr std::uint64_t kReadLimitBytes = 67108864;

// Owns a file descriptor; closes it on every path.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes every byte: interrupted writes are repeated, a zero-byte write is an error. nullopt on
// success, else the OS error text.
FileError write_all(int fd, std::string_view bytes);
// Syncs a file's data and metadata to the device, repeated while interrupted; nullopt or the OS text.
FileError full_sync(int fd);

// Nanoseconds since 1970 from the system clock, or the clock's error text.
FileResult<std::string> nanoseconds_since_epoch_text();

// ".<name>-<tag>-<pid>-<ns>.tmp" beside `target`. Creates nothing.
FileResult<std::filesystem::path> unique_sibling_path(const std::filesystem::path& target, std::string_view tag);

// Creates `path` exclusively (0666 before the umask), writes `bytes`, syncs and closes it. A partly
// written file stays for the caller to remove.
FileError write_synced_file(const std::filesystem::path& path, std::string_view bytes);

// As `write_synced_file`, with the first `size` bytes of the open file `source` (its position
// untouched), copied inside the kernel where the file system allows it. Failures of the copy are
// write failures.
FileError write_synced_copy(const std::filesystem::path& path, int source, std::uint64_t size);

// Renames `from` onto `to`; when that fails and `to` exists, removes it and renames once more.
FileError replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Syncs the folder that holds `path`; every failure is ignored.
void sync_parent_directory(const std::filesystem::path& path);

// Whether a symbolic link as the last component of a path is followed.
enum class FinalLink { Follow, Refuse };

// Reads a whole regular file of at most 64 MiB; `label` names it in the texts. With
// `FinalLink::Refuse` a link at the name is "not a valid file", whatever it points at.
FileResult<std::string> read_limited_file(const std::filesystem::path& path, std::string_view label,
                                          FinalLink final_link = FinalLink::Follow);

// Removes a file through the seam, ignoring every failure.
void remove_file_quietly(const std::filesystem::path& path);

// Marks a temporary name as in use by a write of this process for its lifetime, so that the
// leftovers clean-up of a concurrent write leaves it alone.
class HeldTemporary {
 public:
  explicit HeldTemporary(std::filesystem::path path);
  ~HeldTemporary();
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;

 private:
  std::filesystem::path path_;
};

enum class LeftoverKind { File, Folder };

// Removes the temporaries that `unique_sibling_path(target, tag)` names and a killed write left
// behind: exact ".<name>-<tag>-<pid>-<ns>.tmp" names of the given kind (links never), written by a
// process that no longer runs, or by this one outside any write in flight. Each removal is logged
// on stderr; every failure is ignored. Answers how many it removed.
int remove_leftover_temporaries(const std::filesystem::path& target, std::string_view tag, LeftoverKind kind);

// The temporaries of one target and tag, as `unique_sibling_path(target, tag)` names them.
struct TemporaryName {
  std::filesystem::path target;
  std::string_view tag;
};

// As above for several targets at once, with one listing per folder they live in.
int remove_leftover_temporaries(std::initializer_list<TemporaryName> names, LeftoverKind kind);

// Creates `folder` and its missing ancestors (0777 before the umask), then syncs the parent of
// every folder it created, so a power loss cannot drop a new folder with the files below it.
std::error_code create_directories_synced(const std::filesystem::path& folder);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace zelk
