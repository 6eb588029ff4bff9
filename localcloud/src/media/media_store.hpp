#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/answers.hpp"
#include "storage/database.hpp"

namespace zelk::localcloud {

struct StoredMedia {
  std::string id;  // 32 lower-case hex digits; also the file's name on disk
  std::string user_id;  // empty for results of relay jobs
  std::string project_id;
  std::string file_name;
  std::string content_type;
  std::int64_t size = 0;
};

// Media this server serves back under `/files/<id>/<name>`: uploads now, generated results later.
// The address is a capability: anyone holding it may read the file, as media elements send no
// bearer token. Files are stored under server-made names only.
class MediaStore {
 public:
  MediaStore(Database& database, std::filesystem::path folder);

  Outcome<StoredMedia> save(const std::string& user_id, const std::string& project_id, const std::string& file_name,
                            const std::string& content_type, std::string_view bytes);
  // A finished file (a rendered result) served under a new address; `user_id` may be empty.
  Outcome<StoredMedia> adopt(const std::string& user_id, const std::string& file_name, const std::string& content_type,
                             const std::filesystem::path& source);
  std::optional<StoredMedia> find(std::string_view id);
  std::filesystem::path file_path(const StoredMedia& media) const { return folder_ / media.id; }

  static std::string url_for(const StoredMedia& media, const std::string& public_base);
  // The media id of an address this server serves, or nothing for any other address.
  static std::optional<std::string> id_from_url(std::string_view url, int port);

 private:
  void insert_row(const StoredMedia& media);

  Database& database_;
  std::filesystem::path folder_;
};

// The name as it may appear in a URL path segment and on a download: no separators or controls.
std::string safe_file_name(std::string_view name);

}  // namespace zelk::localcloud
