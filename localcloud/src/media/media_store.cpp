/*
 * Stores media as a file plus a database row, tied together by a random id. save writes the bytes
 * it is given and adopt links or copies an existing file; both put the file in place first and
 * then call insert_row, which removes it again if the row cannot be written. find goes from an id
 * to its row, url_for from a row to an address, and id_from_url from an address back to an id.
 * File failures come back as an ApiError, while a failed insert is thrown.
 */
#include "media/media_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "accounts/credentials.hpp"
#include "clock.hpp"
#include "http/url_coding.hpp"

namespace zelk::localcloud {

namespace {

// Uppercase digits are refused, so an id has a single spelling.
bool is_media_id(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Writes the whole file and syncs it and its folder before it becomes visible under its name.
bool write_durably(const std::filesystem::path& target, std::string_view bytes, std::string& reason) {
  // In the target's own folder, so that the rename stays within one filesystem and the name
  // appears in one step.
  const auto temporary = target.parent_path() / ("." + target.filename().string() + ".part");
  // O_EXCL makes an existing .part file an error instead of writing into it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < bytes.size()) {
    // One call may take fewer bytes than asked for, so the next starts after those already
    // written.
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // Read before close and unlink, which may change errno.
  if (!ok) reason = std::strerror(errno);
  ::close(fd);
  if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The new name is an entry in the folder, and syncing the file alone does not make that entry
  // last through a crash.
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

// Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole. For example, ../x becomes
// .._x, while an empty name or a bare .. becomes file.
std::string safe_file_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' ? '_' : c);
  }
  if (out.empty() || out == "." || out == "..") out = "file";
  return out;
}

MediaStore::MediaStore(Database& database, std::filesystem::path folder)
    : database_(database), folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

Outcome<StoredMedia> MediaStore::save(const std::string& user_id, const std::string& project_id,
                                      const std::string& file_name, const std::string& content_type,
                                      std::string_view bytes) {
  // find accepts only 32 lowercase hex digits, so the id made here must have that form.
  StoredMedia media{random_hex(16), user_id,
                    project_id,     safe_file_name(file_name),
                    content_type,   static_cast<std::int64_t>(bytes.size())};
  std::string reason;
  if (!write_durably(file_path(media), bytes, reason)) {
    return ApiError{500, "storage_failed", "文件保存失败：" + reason, {}, {}};
  }
  insert_row(media);
  return media;
}

Outcome<StoredMedia> MediaStore::adopt(const std::string& user_id, const std::string& file_name,
                                       const std::string& content_type, const std::filesystem::path& source) {
  std::error_code error;
  const auto size = std::filesystem::file_size(source, error);
  if (error) return ApiError{500, "storage_failed", "文件保存失败：" + error.message(), {}, {}};
  StoredMedia media{random_hex(16), user_id, "", safe_file_name(file_name), content_type,
                    static_cast<std::int64_t>(size)};
  // Rendered files never change, so every job's address may share the cached bytes.
  std::filesystem::create_hard_link(source, file_path(media), error);
  // A hard link cannot cross filesystems, for one. The copy sets error anew, so the check below
  // sees the link's failure only through the copy's own result.
  if (error) std::filesystem::copy_file(source, file_path(media), error);
  if (error) return ApiError{500, "storage_failed", "文件保存失败：" + error.message(), {}, {}};
  insert_row(media);
  return media;
}

void MediaStore::insert_row(const StoredMedia& media) {
  try {
    database_.write([&](Connection& connection) {
      auto insert = connection.prepare(
          "INSERT INTO media (id, user_id, project_id, file_name, content_type, size, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      insert.bind(1, media.id);
      // Media without an owner gets NULL here, not an empty text.
      if (media.user_id.empty()) {
        insert.bind_null(2);
      } else {
        insert.bind(2, media.user_id);
      }
      insert.bind(3, media.project_id).bind(4, media.file_name).bind(5, media.content_type).bind(6, media.size);
      insert.bind(7, now_ms()).run();
    });
  } catch (...) {
    // No row, no file: an orphan would never be served or cleaned.
    std::filesystem::remove(file_path(media));
    throw;
  }
}

std::optional<StoredMedia> MediaStore::find(std::string_view id) {
  if (!is_media_id(id)) return std::nullopt;
  return database_.read([&](Connection& connection) -> std::optional<StoredMedia> {
    auto query =
        connection.prepare("SELECT id, user_id, project_id, file_name, content_type, size FROM media WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return StoredMedia{query.text(0), query.text(1), query.text(2), query.text(3), query.text(4), query.integer(5)};
  });
}

// The id alone identifies the file. The name is encoded so that a ? or # in it does not end the
// path early.
std::string MediaStore::url_for(const StoredMedia& media, const std::string& public_base) {
  return public_base + "/files/" + media.id + "/" + percent_encode(media.file_name);
}

// Accepts plain http to the two loopback hosts on the given port. The id ends at the first slash,
// ? or #, so ID/a.png?x=1 gives ID, and the file name after it is not compared with the stored
// one.
std::optional<std::string> MediaStore::id_from_url(std::string_view url, int port) {
  const std::string port_text = ":" + std::to_string(port) + "/files/";
  for (const std::string host : {"http://127.0.0.1", "http://localhost"}) {
    const std::string prefix = host + port_text;
    if (url.size() <= prefix.size() || url.substr(0, prefix.size()) != prefix) continue;
    auto rest = url.substr(prefix.size());
    const auto end = rest.find_first_of("/?#");
    const auto id = rest.substr(0, end);
    if (is_media_id(id)) return std::string(id);
  }
  return std::nullopt;
}

}  // namespace zelk::localcloud
