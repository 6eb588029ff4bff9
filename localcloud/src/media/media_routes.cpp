// Uploads (/api/beta/assets), the stored files (/files/...), and the media preview and download
// paths, which serve only addresses of this server: no open proxy.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "accounts/auth.hpp"
#include "http/answers.hpp"
#include "http/app.hpp"
#include "http/byte_ranges.hpp"
#include "http/url_coding.hpp"
#include "media/media_store.hpp"

namespace zelk::localcloud {

namespace {

using httplib::Request;
using httplib::Response;

constexpr std::size_t kReadChunkBytes = 64 * 1024;

ApiError media_not_found() { return {404, "media_not_found", "媒体文件不存在或已删除", {}, {}}; }

// Streams a stored file, or the one range of it that a read asks for. The library never sees a
// Range header (GatedServer holds it back), so the status, Content-Range and length are set here.
void serve_file(CloudApp& app, const Request& req, Response& res, const StoredMedia& media) {
  const auto path = app.media().file_path(media);
  auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
  struct stat info {};
  if (!*stream || ::stat(path.c_str(), &info) != 0) return send_error(res, media_not_found());
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // Stored files are not rewritten in place; size and modification time tell a replaced one apart.
  const std::string etag = "\"" + std::to_string(size) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
                           std::to_string(info.st_mtim.tv_nsec) + "\"";
  // A second Range header makes the request ambiguous: the whole file answers it.
  const std::string range = req.get_header_value_count("Range") == 1 ? req.get_header_value("Range") : "";
  const auto answer = select_byte_range(req.method, range, req.get_header_value("If-Range"), etag, size);
  if (req.method == "GET" || req.method == "HEAD") {
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", etag);
  }
  if (answer.status == 416) {
    res.status = 416;
    res.set_header("Content-Range", answer.content_range);
    return;  // the error handler adds the JSON body
  }
  res.set_header("X-Content-Type-Options", "nosniff");
  // Uploaded bytes may be anything (HTML included): never let them run as a page of this origin.
  res.set_header("Content-Security-Policy", "sandbox");
  res.set_header("Cache-Control", "private, max-age=86400");
  res.status = answer.status;
  if (answer.status == 206) res.set_header("Content-Range", answer.content_range);
  res.set_content_provider(
      static_cast<std::size_t>(answer.length), media.content_type,
      [stream, start = answer.offset](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::array<char, kReadChunkBytes> buffer{};
        stream->clear();
        stream->seekg(static_cast<std::streamoff>(start + offset));
        stream->read(buffer.data(), static_cast<std::streamsize>(std::min(length, buffer.size())));
        const auto got = stream->gcount();
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<std::size_t>(got));
      });
}

// The stored media named by the `url` field of a JSON body; errors are answered.
std::optional<StoredMedia> media_from_body(CloudApp& app, const Request& req, Response& res) {
  auto body = read_json_object(req);
  if (!body) {
    send_error(res, body.error());
    return std::nullopt;
  }
  auto url = text_field(body.value(), "url");
  if (!url) {
    send_error(res, url.error());
    return std::nullopt;
  }
  const auto id = MediaStore::id_from_url(url.value(), app.port());
  if (!id) {
    send_error(res, {400, "unsupported_media_url", "只支持本服务提供的媒体地址", {}, {}});
    return std::nullopt;
  }
  auto media = app.media().find(*id);
  if (!media) send_error(res, media_not_found());
  return media;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  const auto start = text.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start);
}

}  // namespace

void register_media_routes(CloudApp& app) {
  app.post("/api/beta/assets", [&app](const Request& req, Response& res) {
    const auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    std::string content_type = trimmed(req.get_header_value("Content-Type"));
    if (content_type.empty()) content_type = "application/octet-stream";
    const auto file_name = percent_decode(req.get_header_value("X-Zelk-File-Name"));
    if (!file_name) return send_error(res, invalid_request("X-Zelk-File-Name 必须是 URI 编码的文件名"));
    auto media =
        app.media().save(user->id, req.get_header_value("X-Zelk-Project-Id"), *file_name, content_type, req.body);
    if (!media) return send_error(res, media.error());
    send_json(res, {{"url", MediaStore::url_for(media.value(), app.public_base())}});
  });

  app.get(R"(/files/([0-9a-f]{32})(?:/[^/]*)?)", [&app](const Request& req, Response& res) {
    const auto media = app.media().find(req.matches[1].str());
    if (!media) return send_error(res, media_not_found());
    serve_file(app, req, res, *media);
  });

  app.post("/api/ai/media/preview-tokens", [&app](const Request& req, Response& res) {
    if (!require_user(app.accounts(), req, res)) return;
    const auto media = media_from_body(app, req, res);
    // Stored files are already served by unguessable addresses that media elements can play.
    if (media) send_json(res, {{"previewUrl", MediaStore::url_for(*media, app.public_base())}});
  });

  app.post("/api/ai/media/download", [&app](const Request& req, Response& res) {
    if (!require_user(app.accounts(), req, res)) return;
    const auto media = media_from_body(app, req, res);
    if (media) serve_file(app, req, res, *media);
  });
}

}  // namespace zelk::localcloud
