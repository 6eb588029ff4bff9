#include "portable_project.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "folder_access.hpp"
#include "json_indent.hpp"
#include "media_sniff.hpp"
#include "portable_manifest.hpp"
#include "project_file.hpp"
#include "strict_json.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBufferBytes = 1048576;
constexpr std::string_view kAssetPrefix = "assets/";
constexpr std::string_view kOutsideScopeText = "便携工程路径未获得访问授权";

constexpr std::array<std::string_view, 13> kMediaExtensions = {"png", "jpg", "gif",  "mp4", "mov", "mp3", "wav",
                                                                "m4a", "aac", "jpeg", "webp", "webm", "flac"};
constexpr std::array<std::string_view, 6> kUnsavedPrefixes = {"browser-media://", "blob:",       "data:image/",
                                                               "data:video/",      "data:audio/", "file:"};

std::string with_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool is_unicode_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `text[at]` and its length in bytes; `text` is valid UTF-8.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  length = std::min(length, text.size() - at);
  std::uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return {value, length};
}

// Leading and trailing white space as Unicode defines it removed.
std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [c, length] = code_point_at(text, 0);
    if (!is_unicode_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, length] = code_point_at(text, start);
    if (!is_unicode_white_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

void classify_string(const std::string& text, TextSet& assets, TextSet& unsaved) {
  std::string slashed = with_slashes(text);
  if (slashed.starts_with(kAssetPrefix)) {
    assets.insert(std::move(slashed));
    return;
  }
  const std::string lowered = ascii_lower(trim_unicode_white_space(text));
  for (std::string_view prefix : kUnsavedPrefixes) {
    if (lowered.starts_with(prefix)) {
      unsaved.insert(text);
      return;
    }
  }
  const std::string_view before_query = std::string_view(lowered).substr(0, lowered.find_first_of("?#"));
  const std::size_t dot = before_query.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? before_query : before_query.substr(dot + 1);
  bool is_media = false;
  for (std::string_view media : kMediaExtensions) is_media = is_media || extension == media;
  if (!is_media) return;
  const bool names_location = text.starts_with('/') || lowered.starts_with("http://") ||
                              lowered.starts_with("https://") || (text.size() >= 2 && text[1] == ':');
  if (names_location) unsaved.insert(text);
}

// Whole-component prefix test of two canonical paths.
bool lies_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

FileResult<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return FileResult<fs::path>::failure(os_error_text(error.value()));
  return resolved;
}

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext new_sha256() {
  DigestContext context(EVP_MD_CTX_new());
  if (context) EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  return context;
}

std::string finish_sha256(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

bool add_to_count(std::uint64_t& count, std::size_t bytes) {
  if (count > std::numeric_limits<std::uint64_t>::max() - bytes) return false;
  count += bytes;
  return true;
}

bool is_regular_file_following_links(const fs::path& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists_without_following_links(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

void remove_tree_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Moves a finished folder into place without ever replacing what another writer put there.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: nothing stood there a moment ago, a plain rename is the best left.
  return system_calls().rename(from.c_str(), to.c_str());
}

bool digest_matches(const FileDigest& digest, std::uint64_t size, std::string_view sha256) {
  return digest.size == size && equal_ignoring_ascii_case(digest.sha256, sha256);
}

// A snapshot's text in the layout of every project file (strings and numbers as written), with the
// members of each object in byte order of their names; nullopt when it is not strict JSON.
std::optional<std::string> pretty_snapshot(std::string_view snapshot_json) {
  const std::optional<std::string> sorted = compact_json_with_sorted_members(snapshot_json);
  if (!sorted) return std::nullopt;
  return indent_compact_json(*sorted).text;
}

// A link as the entry's own name is never followed; links further up are judged by where they lead.
bool is_link(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

FileResult<std::string> read_head(const fs::path& path) {
  FileDescriptor input(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!input.valid()) return FileResult<std::string>::failure("无法读取便携工程素材：" + os_error_text(errno));
  std::string head(kMediaHeadBytes, '\0');
  std::size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t count = ::read(input.get(), head.data() + filled, head.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return FileResult<std::string>::failure("读取便携工程素材失败：" + os_error_text(errno));
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  head.resize(filled);
  return head;
}

void keep_head(std::string& head, std::string_view chunk) {
  if (head.size() < kMediaHeadBytes) head.append(chunk.substr(0, kMediaHeadBytes - head.size()));
}

// Digests a file's chunks on a thread of its own while the caller reads (and writes) the next
// chunk, so that a copy costs the longer of the two rather than their sum. One chunk is in hand at
// a time: the caller alternates between two buffers. Inline for a file of one chunk, or where no
// thread can be started.
class ChunkDigester {
 public:
  explicit ChunkDigester(bool beside) {
    if (!beside) return;
    try {
      worker_ = std::thread([this] { digest_handed_chunks(); });
    } catch (const std::system_error&) {
      // no thread to be had: digest here
    }
  }
  ~ChunkDigester() {
    if (!worker_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  ChunkDigester(const ChunkDigester&) = delete;
  ChunkDigester& operator=(const ChunkDigester&) = delete;

  // `chunk` stays untouched until the next `add` or `finish` returns.
  void add(std::string_view chunk) {
    if (!worker_.joinable()) {
      EVP_DigestUpdate(context_.get(), chunk.data(), chunk.size());
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !handed_; });
    handed_ = chunk;
    changed_.notify_all();
  }

  // The lowercase hexadecimal SHA-256 of every chunk added.
  std::string finish() {
    if (worker_.joinable()) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !handed_; });
    }
    return finish_sha256(context_.get());
  }

 private:
  void digest_handed_chunks() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return handed_ || stopping_; });
      if (!handed_) return;
      const std::string_view chunk = *handed_;
      lock.unlock();
      EVP_DigestUpdate(context_.get(), chunk.data(), chunk.size());
      lock.lock();
      handed_.reset();
      changed_.notify_all();
    }
  }

  DigestContext context_ = new_sha256();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string_view> handed_;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once the members above exist
};

// Two buffers of the copy size, one being filled while the other is digested.
class ChunkBuffers {
 public:
  ChunkBuffers() : bytes_(2 * kCopyBufferBytes) {}
  char* next() {
    turn_ ^= 1;
    return bytes_.data() + turn_ * kCopyBufferBytes;
  }

 private:
  std::vector<char> bytes_;
  std::size_t turn_ = 0;
};

bool larger_than_one_chunk(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) > kCopyBufferBytes;
}

}  // namespace

bool portable_asset_is_declared_media(std::string_view declared_type, std::string_view head) {
  // An opaque file is carried along unchecked, whatever its name: only media types are ever served.
  if (declared_type.empty() || declared_type == "application/octet-stream") return true;
  return is_media_type(declared_type) && head_matches_media_type(head, declared_type);
}

Json inspection_to_json(const PortableProjectInspection& inspection) {
  return Json{{"projectName", inspection.project_name},
              {"snapshotJson", inspection.snapshot_json},
              {"assetCount", inspection.asset_count},
              {"totalAssetBytes", inspection.total_asset_bytes}};
}

void collect_portable_asset_refs(const nlohmann::json& value, TextSet& assets, TextSet& unsaved) {
  if (value.is_string()) {
    classify_string(value.get_ref<const std::string&>(), assets, unsaved);
  } else if (value.is_array() || value.is_object()) {
    for (const nlohmann::json& element : value) collect_portable_asset_refs(element, assets, unsaved);
  }
}

FileResult<std::string> safe_asset_relative_path(std::string_view reference) {
  std::string slashed = with_slashes(reference);
  if (!slashed.starts_with(kAssetPrefix)) return FileResult<std::string>::failure("便携工程包含无效的素材路径");
  std::size_t start = 0;
  while (start <= slashed.size()) {
    const std::size_t end = std::min(slashed.find('/', start), slashed.size());
    if (std::string_view(slashed).substr(start, end - start) == "..") {
      return FileResult<std::string>::failure("便携工程素材路径不安全：" + std::string(reference));
    }
    start = end + 1;
  }
  return slashed;
}

std::string_view mime_type_for_asset_path(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string extension = ascii_lower(name.substr(dot + 1));
  struct Entry {
    std::string_view extension;
    std::string_view mime_type;
  };
  static constexpr Entry kTable[] = {
      {"png", "image/png"},  {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"mp4", "video/mp4"},      {"mov", "video/quicktime"}, {"webm", "video/webm"},
      {"mp3", "audio/mpeg"}, {"wav", "audio/wav"},       {"m4a", "audio/mp4"},   {"aac", "audio/aac"},
      {"flac", "audio/flac"},
  };
  for (const Entry& entry : kTable) {
    if (extension == entry.extension) return entry.mime_type;
  }
  return "application/octet-stream";
}

bool is_portable_project_folder(const fs::path& path) {
  std::string_view text = path.native();
  while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
  const std::size_t slash = text.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return is_valid_utf8(extension) && ascii_lower(extension) == "zelkproject";
}

namespace {

// Copies and digests `source` into the new file `target`, whose descriptor is left in `output`
// for the caller to sync.
// Reads `size` bytes of `fd` at `offset` into `buffer`; nullopt or the OS text (a file shorter
// than that reads as an input/output error).
FileError read_exactly(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t count = ::pread(fd, buffer + filled, size - filled, offset + static_cast<off_t>(filled));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return os_error_text(count < 0 ? errno : EIO);
    filled += static_cast<std::size_t>(count);
  }
  return std::nullopt;
}

bool kernel_copy_unsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// Copies and digests `source` into the new file `target`, whose descriptor is left in `output`
// for the caller to sync. The kernel copies each chunk from file to file, as `cp` does: a copy
// through a buffer of this process paid for every byte a second time on its way into the new file.
// The chunk is then read back from the copy, so that the digest is of the bytes the copy holds.
// Where the kernel cannot copy between the two files (another kind of file system), the chunks go
// through the buffer.
FileResult<FileDigest> copy_file_unsynced(const fs::path& source, const fs::path& target, FileDescriptor& output) {
  using Result = FileResult<FileDigest>;
  const fs::path parent = target.parent_path();
  if (parent.empty()) return Result::failure("便携工程素材缺少目标目录");
  if (std::error_code error = create_directories_synced(parent)) {
    return Result::failure("无法创建素材目录：" + os_error_text(error.value()));
  }
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!input.valid()) return Result::failure("无法读取源素材：" + os_error_text(errno));
  output = FileDescriptor(system_calls().open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!output.valid()) return Result::failure("无法创建便携工程素材：" + os_error_text(errno));

  ChunkBuffers buffers;
  ChunkDigester digest(larger_than_one_chunk(input.get()));
  FileDigest result;
  bool in_kernel = true;
  off_t source_offset = 0;
  for (;;) {
    char* buffer = buffers.next();
    std::size_t size = 0;
    if (in_kernel) {
      const ssize_t count = system_calls().copy_file_range(input.get(), &source_offset, output.get(), kCopyBufferBytes);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && kernel_copy_unsupported(errno)) {
        in_kernel = false;
        continue;
      }
      if (count < 0) return Result::failure("写入便携工程素材失败：" + os_error_text(errno));
      if (count == 0) break;
      size = static_cast<std::size_t>(count);
      if (FileError read_error = read_exactly(output.get(), buffer, size, static_cast<off_t>(result.size))) {
        return Result::failure("写入便携工程素材失败：" + *read_error);
      }
    } else {
      const ssize_t count = ::pread(input.get(), buffer, kCopyBufferBytes, source_offset);
      if (count < 0) return Result::failure("读取源素材失败：" + os_error_text(errno));
      if (count == 0) break;
      size = static_cast<std::size_t>(count);
      source_offset += count;
      if (FileError write_error = write_all(output.get(), std::string_view(buffer, size))) {
        return Result::failure("写入便携工程素材失败：" + *write_error);
      }
    }
    const std::string_view chunk(buffer, size);
    // Starts the device on this chunk now, so that the sync waits only for what is still in flight.
    (void)::sync_file_range(output.get(), static_cast<off_t>(result.size), static_cast<off_t>(size),
                            SYNC_FILE_RANGE_WRITE);
    digest.add(chunk);
    keep_head(result.head, chunk);
    if (!add_to_count(result.size, size)) return Result::failure("便携工程素材大小溢出");
  }
  result.sha256 = digest.finish();
  return result;
}

constexpr std::string_view kCopySyncFailureText = "同步便携工程素材失败：";

// A run of copies held open until the run ends, then synced one after another: by then the device
// has had the whole run to write them, and the first sync commits the file system's record of all
// of them, where a sync after each copy waited for a commit of its own. Past a bound on open
// files, the copies held are synced early.
class HeldCopies {
 public:
  FileError hold(FileDescriptor copy) {
    if (copies_.size() >= kMostHeld) {
      if (FileError failure = sync()) return failure;
    }
    copies_.push_back(std::move(copy));
    return std::nullopt;
  }
  // nullopt once every copy held is on the device, else the first failure's text.
  FileError sync() {
    for (const FileDescriptor& copy : copies_) {
      if (FileError failure = full_sync(copy.get())) return std::string(kCopySyncFailureText) + *failure;
    }
    copies_.clear();
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kMostHeld = 64;
  std::vector<FileDescriptor> copies_;
};

FileResult<FileDigest> copy_file_with_hash(const fs::path& source, const fs::path& target, HeldCopies& held) {
  FileDescriptor output;
  FileResult<FileDigest> copy = copy_file_unsynced(source, target, output);
  if (!copy.ok()) return copy;
  if (FileError failure = held.hold(std::move(output))) return FileResult<FileDigest>::failure(*failure);
  return copy;
}

}  // namespace

FileResult<FileDigest> copy_file_with_hash(const fs::path& source, const fs::path& target) {
  HeldCopies held;
  FileResult<FileDigest> copy = copy_file_with_hash(source, target, held);
  if (!copy.ok()) return copy;
  if (FileError failure = held.sync()) return FileResult<FileDigest>::failure(*failure);
  return copy;
}


FileResult<FileDigest> hash_file(const fs::path& path) {
  using Result = FileResult<FileDigest>;
  FileDescriptor input(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!input.valid()) return Result::failure("无法读取便携工程素材：" + os_error_text(errno));
  ChunkBuffers buffers;
  ChunkDigester digest(larger_than_one_chunk(input.get()));
  FileDigest result;
  for (;;) {
    char* buffer = buffers.next();
    const ssize_t count = ::read(input.get(), buffer, kCopyBufferBytes);
    if (count < 0) return Result::failure("读取便携工程素材失败：" + os_error_text(errno));
    if (count == 0) break;
    const std::string_view chunk(buffer, static_cast<std::size_t>(count));
    digest.add(chunk);
    keep_head(result.head, chunk);
    if (!add_to_count(result.size, chunk.size())) return Result::failure("便携工程素材大小溢出");
  }
  result.sha256 = digest.finish();
  return result;
}

FileResult<bool> directory_tree_is_empty(const fs::path& path) {
  using Result = FileResult<bool>;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return true;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
  if (!folder) return Result::failure("无法检查目标工程目录：" + os_error_text(errno));
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (!entry) {
      if (errno != 0) return Result::failure("无法检查目标工程目录：" + os_error_text(errno));
      return true;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat entry_status {};
      if (::fstatat(::dirfd(folder.get()), entry->d_name, &entry_status, AT_SYMLINK_NOFOLLOW) != 0) {
        return Result::failure("无法检查目标工程目录：" + os_error_text(errno));
      }
      is_folder = S_ISDIR(entry_status.st_mode);
    }
    if (!is_folder) return false;  // a file or a link, whatever it points at
    Result nested = directory_tree_is_empty(path / entry->d_name);
    if (!nested.ok() || !nested.value()) return nested;
  }
}

namespace {

// Digests of different files are independent: a few threads cut a verifying pass over many files
// to a fraction, while more would only crowd the processor the copy and the device need.
constexpr std::size_t kDigestThreads = 4;

// Runs `check` for 0 … count − 1, several side by side when asked, and answers the failure of the
// smallest index; checks past a failure already found are skipped. Every index below the answer
// has been checked, so the answer is the one a pass in order would give.
FileError first_failure_in_order(std::size_t count, const std::function<FileError(std::size_t)>& check,
                                 bool side_by_side) {
  std::vector<FileError> failures(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed_at{count};
  const auto work = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= count || index > failed_at.load()) return;
      failures[index] = check(index);
      if (!failures[index]) continue;
      std::size_t known = failed_at.load();
      while (index < known && !failed_at.compare_exchange_weak(known, index)) {
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t wanted = side_by_side ? std::min({kDigestThreads, processors, count}) : 1;
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads, the same answer
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  for (FileError& failure : failures) {
    if (failure) return failure;
  }
  return std::nullopt;
}

}  // namespace

FileResult<PortableProjectInspection> load_portable_project_folder_path(const fs::path& folder, bool verify_digests) {
  using Result = FileResult<PortableProjectInspection>;
  if (!is_portable_project_folder(folder)) return Result::failure("请选择以 .zelkproject 结尾的便携工程文件夹");
  FileResult<fs::path> root = canonical_path(folder);
  if (!root.ok()) return Result::failure("无法打开便携工程：" + root.error());
  struct stat status {};
  if (::stat(root.value().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return Result::failure("所选便携工程不是文件夹");
  }

  FileResult<std::string> manifest_bytes =
      read_limited_file(root.value() / "manifest.json", "manifest.json", FinalLink::Refuse);
  if (!manifest_bytes.ok()) return Result::failure(manifest_bytes.error());
  std::optional<PortableProjectManifest> manifest = decode_portable_manifest(manifest_bytes.value());
  if (!manifest) return Result::failure("manifest.json 已损坏");
  if (manifest->kind != kPortableProjectKind || manifest->version != kPortableProjectVersion) {
    return Result::failure("不是受支持的 ZelkAI 便携工程");
  }
  if (trim_unicode_white_space(manifest->project.name).empty()) return Result::failure("便携工程缺少工程名称");

  FileResult<std::string> project_bytes =
      read_limited_file(root.value() / "project.json", "project.json", FinalLink::Refuse);
  if (!project_bytes.ok()) return Result::failure(project_bytes.error());
  std::optional<JsonNode> snapshot;
  if (is_valid_project_snapshot(project_bytes.value())) snapshot = parse_strict_json(project_bytes.value());
  if (!snapshot) return Result::failure("project.json 缺少有效的节点或连线数据");
  const nlohmann::json snapshot_value = to_nlohmann(*snapshot);
  TextSet references;
  TextSet unsaved;
  collect_portable_asset_refs(snapshot_value, references, unsaved);
  if (!unsaved.empty()) return Result::failure("便携工程仍包含未落盘素材：" + *unsaved.begin());

  // The checks of each entry that need only its name and size, in list order up to the first
  // failure; the checks of the files' content then run side by side, and of all failures the one
  // met first in list order is the answer.
  struct ListedFile {
    const PortableAssetManifest* asset;
    std::string relative;
    fs::path file;
    std::uint64_t size;
  };
  std::vector<ListedFile> listed;
  listed.reserve(manifest->assets.size());
  TextSet keys;
  std::uint64_t total = 0;
  const auto list_entry = [&](const PortableAssetManifest& asset) -> FileError {
    FileResult<std::string> relative = safe_asset_relative_path(asset.path);
    if (!relative.ok()) return relative.error();
    if (!keys.insert(relative.value()).second) return "manifest.json 包含重复素材：" + asset.path;
    if (is_link(root.value() / relative.value())) return "便携工程素材路径无效：" + asset.path;
    FileResult<fs::path> file = canonical_path(root.value() / relative.value());
    if (!file.ok()) return "便携工程缺少素材“" + asset.path + "”：" + file.error();
    struct stat file_status {};
    if (!lies_within(file.value(), root.value())) return "便携工程素材路径无效：" + asset.path;
    if (::stat(file.value().c_str(), &file_status) != 0) {
      return "无法检查素材“" + asset.path + "”：" + os_error_text(errno);
    }
    if (!S_ISREG(file_status.st_mode)) return "便携工程素材路径无效：" + asset.path;
    const auto size = static_cast<std::uint64_t>(file_status.st_size);
    if (size != asset.size_bytes) return "便携工程素材大小不匹配：" + asset.path;
    listed.push_back({&asset, relative.value(), file.value(), size});
    // Judged after this entry's content, as the entry is listed.
    if (!add_to_count(total, size)) return std::string("便携工程素材总量溢出");
    return std::nullopt;
  };
  FileError listing_failure;
  for (const PortableAssetManifest& asset : manifest->assets) {
    if ((listing_failure = list_entry(asset))) break;
  }
  const auto check_content = [&](std::size_t index) -> FileError {
    const ListedFile& entry = listed[index];
    std::string head;
    if (verify_digests) {
      FileResult<FileDigest> digest = hash_file(entry.file);
      if (!digest.ok()) return digest.error();
      if (!digest_matches(digest.value(), entry.size, entry.asset->sha256)) {
        return "便携工程素材校验失败：" + entry.asset->path;
      }
      head = digest.value().head;
    } else {
      FileResult<std::string> read = read_head(entry.file);
      if (!read.ok()) return read.error();
      head = read.value();
    }
    if (!portable_asset_is_declared_media(entry.asset->mime_type, head)) {
      return "便携工程素材校验失败：" + entry.asset->path;
    }
    return std::nullopt;
  };
  if (FileError content_failure = first_failure_in_order(listed.size(), check_content, verify_digests)) {
    return Result::failure(*content_failure);
  }
  if (listing_failure) return Result::failure(*listing_failure);

  std::size_t missing = 0;
  for (const std::string& reference : references) missing += keys.count(reference) == 0 ? 1 : 0;
  std::size_t extra = 0;
  for (const std::string& key : keys) extra += references.count(key) == 0 ? 1 : 0;
  if (missing != 0 || extra != 0) {
    return Result::failure("便携工程素材清单不完整（缺少 " + std::to_string(missing) + "，多余 " + std::to_string(extra) +
                           "）");
  }

  std::optional<std::string> snapshot_text = pretty_snapshot(project_bytes.value());
  if (!snapshot_text) return Result::failure("project.json 缺少有效的节点或连线数据");
  PortableProjectInspection inspection;
  inspection.project_name = manifest->project.name;
  inspection.snapshot_json = std::move(*snapshot_text);
  inspection.asset_count = manifest->assets.size();
  inspection.total_asset_bytes = total;
  return inspection;
}

namespace {

// The folders that received copied assets, each synced once after the copies, so that the files'
// entries are on the device before the staged tree is moved into place.
class AssetFolders {
 public:
  void add(const fs::path& file) { files_.emplace(file.parent_path(), file); }
  void sync() const {
    for (const auto& [folder, file] : files_) sync_parent_directory(file);
  }

 private:
  std::map<fs::path, fs::path> files_;
};

// Fills the staging folder and moves it to the target in one rename.
FileError write_portable_staging(const PortableExportRequest& request, const fs::path& target, const TextSet& references, const fs::path& source_root, const fs::path& staging) {
  if (std::error_code error = create_directories_synced(staging / "assets")) {
    return "无法创建便携工程临时目录：" + os_error_text(error.value());
  }
  AssetFolders folders;
  HeldCopies copies;

  PortableProjectManifest manifest;
  manifest.kind = kPortableProjectKind;
  manifest.version = kPortableProjectVersion;
  manifest.created_at = request.created_at;
  manifest.project.name = std::string(trim_unicode_white_space(request.project_name));
  manifest.assets.reserve(references.size());
  for (const std::string& reference : references) {
    FileResult<std::string> relative = safe_asset_relative_path(reference);
    if (!relative.ok()) return relative.error();
    FileResult<fs::path> file = canonical_path(source_root / relative.value());
    if (!file.ok()) return "无法读取工程素材“" + reference + "”：" + file.error();
    struct stat status {};
    if (!lies_within(file.value(), source_root) || !is_regular_file_following_links(file.value(), status)) {
      return "工程素材路径无效：" + reference;
    }
    FileResult<FileDigest> copy = copy_file_with_hash(file.value(), staging / relative.value(), copies);
    if (!copy.ok()) return copy.error();
    const std::string mime_type(mime_type_for_asset_path(reference));
    // The folder would fail its own inspection: refused before anything reaches the target.
    if (!portable_asset_is_declared_media(mime_type, copy.value().head)) {
      return "便携工程素材校验失败：" + reference;
    }
    folders.add(staging / relative.value());
    manifest.assets.push_back({reference, copy.value().size, copy.value().sha256, mime_type});
  }

  std::optional<std::string> laid_out = pretty_snapshot(request.snapshot_json);
  if (!laid_out) return std::string("无法整理工程快照：") + "工程快照不是有效 JSON";
  const std::string project_text = std::move(*laid_out);
  const std::string manifest_text = encode_portable_manifest(manifest);
  // The folder's own inspection reads both files under the 64 MiB cap: a folder it would refuse is
  // never moved into place.
  if (project_text.size() > kReadLimitBytes) return std::string("project.json超过安全读取上限");
  if (manifest_text.size() > kReadLimitBytes) return std::string("manifest.json超过安全读取上限");
  if (FileError sync_error = copies.sync()) return sync_error;
  folders.sync();
  if (FileError write_error = write_synced_file(staging / "project.json", project_text)) return write_error;
  if (FileError write_error = write_synced_file(staging / "manifest.json", manifest_text)) return write_error;
  sync_parent_directory(staging / "manifest.json");

  if (rename_no_replace(staging, target) != 0) return "无法完成便携工程保存：" + os_error_text(errno);
  sync_parent_directory(target);
  return std::nullopt;
}

// Copies every listed file into the staging `assets`, verifies each copy, then swaps the staged
// tree in for the target's `assets`, which must hold nothing but folders.
FileError stage_portable_import_assets(const fs::path& staging, const std::vector<PortableAssetManifest>& assets,
                                       const fs::path& source_root, const fs::path& target_root) {
  if (std::error_code error = create_directories_synced(staging / "assets")) {
    return "无法创建导入临时目录：" + os_error_text(error.value());
  }
  AssetFolders folders;
  HeldCopies copies;
  for (const PortableAssetManifest& asset : assets) {
    FileResult<std::string> relative = safe_asset_relative_path(asset.path);
    if (!relative.ok()) return relative.error();
    if (is_link(source_root / relative.value())) return "便携工程素材路径无效：" + asset.path;
    FileResult<fs::path> file = canonical_path(source_root / relative.value());
    if (!file.ok()) return "便携工程缺少素材“" + asset.path + "”：" + file.error();
    struct stat status {};
    if (!lies_within(file.value(), source_root) || !is_regular_file_following_links(file.value(), status)) {
      return "便携工程素材路径无效：" + asset.path;
    }
    FileResult<FileDigest> copy = copy_file_with_hash(file.value(), staging / relative.value(), copies);
    if (!copy.ok()) return copy.error();
    if (!digest_matches(copy.value(), asset.size_bytes, asset.sha256) ||
        !portable_asset_is_declared_media(asset.mime_type, copy.value().head)) {
      return "便携工程素材校验失败：" + asset.path;
    }
    folders.add(staging / relative.value());
  }
  if (FileError sync_error = copies.sync()) return sync_error;
  folders.sync();

  const fs::path target_assets = target_root / "assets";
  FileResult<bool> empty = directory_tree_is_empty(target_assets);
  if (!empty.ok()) return empty.error();
  if (!empty.value()) return std::string("新工程目录已包含素材，已取消导入以避免覆盖");
  if (exists_without_following_links(target_assets)) {
    std::error_code error;
    fs::remove_all(target_assets, error);
    if (error) return "无法准备新工程素材目录：" + os_error_text(error.value());
  }
  if (rename_no_replace(staging / "assets", target_assets) != 0) return "无法完成便携工程素材导入：" + os_error_text(errno);
  sync_parent_directory(target_assets);
  return std::nullopt;
}

}  // namespace

namespace {

// The folders above `folder` (itself included) that do not exist yet, deepest first.
std::vector<fs::path> missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty() && at != at.root_path() && !exists_without_following_links(at);
       at = at.parent_path()) {
    missing.push_back(at);
  }
  return missing;
}

// Removes again the folders an export made and left empty.
void remove_made_folders(const std::vector<fs::path>& made) {
  for (const fs::path& folder : made) {
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) break;  // something else is in it now
  }
  if (!made.empty()) sync_parent_directory(made.back());
}

}  // namespace

FileResult<PortableProjectInspection> export_portable_project_folder_path(const PortableExportRequest& request) {
  using Result = FileResult<PortableProjectInspection>;
  // "…/X.zelkproject/" names X.zelkproject, never a folder below it.
  const fs::path target = without_trailing_slashes(request.target_path.string());
  if (!is_portable_project_folder(target)) {
    return Result::failure("便携工程文件夹名称必须以 .zelkproject 结尾");
  }
  // Anything at the name, a dangling link included, is never replaced.
  if (exists_without_following_links(target)) return Result::failure("同名便携工程已存在，请使用新名称保存");
  if (trim_unicode_white_space(request.project_name).empty()) return Result::failure("工程名称不能为空");
  std::optional<JsonNode> snapshot = parse_strict_json(request.snapshot_json);
  if (!snapshot) return Result::failure("工程快照不是有效 JSON");
  if (!is_valid_project_snapshot(request.snapshot_json)) return Result::failure("工程快照缺少有效的节点或连线数据");
  TextSet references;
  TextSet unsaved;
  collect_portable_asset_refs(to_nlohmann(*snapshot), references, unsaved);
  if (!unsaved.empty()) {
    return Result::failure("素材“" + *unsaved.begin() + "”尚未保存到当前工程，请先导入本地后再制作便携工程");
  }
  FileResult<fs::path> source_root = canonical_path(request.source_project_dir);
  if (!source_root.ok()) return Result::failure("无法读取当前工程目录：" + source_root.error());
  struct stat status {};
  if (::stat(source_root.value().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return Result::failure("当前工程目录不存在");
  }
  if (!target.has_relative_path()) return Result::failure("便携工程缺少目标目录");
  const fs::path parent = target.parent_path();
  // A refused export removes the folders it made for its target.
  const std::vector<fs::path> made = missing_folders(parent);
  if (!parent.empty()) {
    if (std::error_code error = create_directories_synced(parent)) {
      remove_made_folders(made);
      return Result::failure("无法创建目标目录：" + os_error_text(error.value()));
    }
  }
  // Probes ".zelkai-write-test-<pid>-<ns>.tmp" of killed exports, then the new probe.
  remove_leftover_temporaries(parent / "zelkai", "write-test", LeftoverKind::File);
  if (FileError probe = verify_writable_directory_path(parent)) {
    remove_made_folders(made);
    return Result::failure(*probe);
  }
  FileResult<fs::path> staging = unique_sibling_path(target, "portable");
  if (!staging.ok()) {
    remove_made_folders(made);
    return Result::failure(staging.error());
  }
  // Staging folders of earlier exports to this name that were killed midway.
  remove_leftover_temporaries(target, "portable", LeftoverKind::Folder);
  const HeldTemporary hold(staging.value());

  if (FileError failure =
          write_portable_staging(request, target, references, source_root.value(), staging.value())) {
    remove_tree_quietly(staging.value());
    remove_made_folders(made);
    return Result::failure(*failure);
  }
  return load_portable_project_folder_path(target, true);
}

FileResult<PortableProjectInspection> import_portable_project_folder_path(const fs::path& source,
                                                                          const fs::path& target_project_dir) {
  using Result = FileResult<PortableProjectInspection>;
  Result inspection = load_portable_project_folder_path(source, false);
  if (!inspection.ok()) return inspection;
  FileResult<fs::path> source_root = canonical_path(source);
  if (!source_root.ok()) return Result::failure("无法打开便携工程：" + source_root.error());
  FileResult<std::string> manifest_bytes =
      read_limited_file(source_root.value() / "manifest.json", "manifest.json", FinalLink::Refuse);
  if (!manifest_bytes.ok()) return Result::failure(manifest_bytes.error());
  std::optional<PortableProjectManifest> manifest = decode_portable_manifest(manifest_bytes.value());
  if (!manifest) return Result::failure("manifest.json 已损坏");
  FileResult<fs::path> target_root = canonical_path(target_project_dir);
  if (!target_root.ok()) return Result::failure("无法访问新工程目录：" + target_root.error());
  struct stat status {};
  if (::stat(target_root.value().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return Result::failure("新工程目录不存在");
  }
  FileResult<fs::path> staging = unique_sibling_path(target_root.value(), "portable-import");
  if (!staging.ok()) return Result::failure(staging.error());
  remove_leftover_temporaries(target_root.value(), "portable-import", LeftoverKind::Folder);
  const HeldTemporary hold(staging.value());

  FileError staged = stage_portable_import_assets(staging.value(), manifest->assets, source_root.value(), target_root.value());
  remove_tree_quietly(staging.value());
  if (staged) return Result::failure(*staged);

  Result verified = load_portable_project_folder_path(source, true);
  if (!verified.ok()) return verified;
  return inspection;
}

void register_portable_project_commands(CommandRegistry& registry) {
  const auto answer = [](FileResult<PortableProjectInspection> result) {
    return result.ok() ? CommandResult::ok(inspection_to_json(result.value())) : CommandResult::error(result.error());
  };
  registry.push_back(CommandSpec{
      .name = "export_portable_project_folder",
      .args = {{"sourceProjectDir", ArgType::String},
               {"targetPath", ArgType::String},
               {"projectName", ArgType::String},
               {"createdAt", ArgType::String},
               {"snapshotJson", ArgType::String}},
      .failure_label = "便携工程保存",
      .body = [answer](const CommandArgs& args, CommandServices& services) {
        // Trailing slashes are ignored: "…/X.zelkproject/" names X.zelkproject.
        PortableExportRequest request{args.string("sourceProjectDir"), without_trailing_slashes(args.string("targetPath")),
                                      args.string("projectName"), args.string("createdAt"), args.string("snapshotJson")};
        const PathScope& scope = services.scopes.file_system;
        if (!scope.is_allowed(request.source_project_dir) || !scope.is_allowed(request.target_path)) {
          return CommandResult::error(std::string(kOutsideScopeText));
        }
        return answer(export_portable_project_folder_path(request));
      },
      .lane = CommandLane::Long,
  });
  registry.push_back(CommandSpec{
      .name = "inspect_portable_project_folder",
      .args = {{"sourcePath", ArgType::String}},
      .failure_label = "便携工程检查",
      .body = [answer](const CommandArgs& args, CommandServices& services) {
        const fs::path source = args.string("sourcePath");
        if (!services.scopes.file_system.is_allowed(source)) return CommandResult::error(std::string(kOutsideScopeText));
        return answer(load_portable_project_folder_path(source, false));
      },
  });
  registry.push_back(CommandSpec{
      .name = "import_portable_project_folder",
      .args = {{"sourcePath", ArgType::String}, {"targetProjectDir", ArgType::String}},
      .failure_label = "便携工程导入",
      .body = [answer](const CommandArgs& args, CommandServices& services) {
        const fs::path source = args.string("sourcePath");
        const fs::path target = args.string("targetProjectDir");
        const PathScope& scope = services.scopes.file_system;
        if (!scope.is_allowed(source) || !scope.is_allowed(target)) {
          return CommandResult::error(std::string(kOutsideScopeText));
        }
        return answer(import_portable_project_folder_path(source, target));
      },
      .lane = CommandLane::Long,
  });
}

}  // namespace zelk
