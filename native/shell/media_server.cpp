#include "media_server.hpp"

#include <httplib.h>
#include <openssl/rand.h>

#include <fstream>
#include <thread>

#include "asset_protocol.hpp"

namespace zelk {

namespace {

std::string random_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

}  // namespace

struct MediaServer::Impl {
  httplib::Server server;
  std::thread thread;
};

MediaServer::MediaServer(const PathScope& assets) : impl_(std::make_unique<Impl>()) {
  const std::string token = random_token();
  if (token.empty()) return;
  auto& server = impl_->server;
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string prefix = "/" + token + "/";

  server.Get(".*", [&assets, host, prefix](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Host") != host || request.path.rfind(prefix, 0) != 0) {
      response.status = 404;
      return;
    }
    // The router decodes the path; re-encode nothing: resolve it as an asset address.
    const std::string encoded = request.target.substr(prefix.size());
    AssetAnswer answer = resolve_asset_request(assets, "asset://localhost/" + encoded, "");
    if (answer.status != 200) {
      response.status = answer.status;
      return;
    }
    auto file = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
    if (!*file) {
      response.status = 404;
      return;
    }
    // httplib answers Range requests (206, Content-Range) from a sized content provider.
    response.set_header("Accept-Ranges", "bytes");
    response.set_content_provider(
        answer.total, answer.content_type,
        [file](size_t offset, size_t length, httplib::DataSink& sink) {
          char buffer[64 * 1024];
          file->clear();
          file->seekg(static_cast<std::streamoff>(offset));
          while (length > 0) {
            const auto want = static_cast<std::streamsize>(std::min(length, sizeof buffer));
            file->read(buffer, want);
            const auto got = file->gcount();
            if (got <= 0) return false;
            if (!sink.write(buffer, static_cast<size_t>(got))) return false;
            offset += static_cast<size_t>(got);
            length -= static_cast<size_t>(got);
          }
          return true;
        });
  });
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  base_url_ = "http://" + host + prefix;
}

MediaServer::~MediaServer() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace zelk
