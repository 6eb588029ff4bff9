#pragma once

#include <memory>
#include <string>
#include <vector>

#include "path_scope.hpp"

namespace zelk {

// WebKitGTK's media player cannot read custom URI schemes (GStreamer only takes http(s), blob
// and data sources), so audio and video of the asset scope are also served over loopback HTTP.
// The address carries a random token made at start and the Host header must be ours, so neither
// other local programs nor web pages elsewhere can read through it.
// Answers carry CORS for the interface's own origins only, so the page can draw and read back
// video frames.
// Remove when the media player reads custom schemes.
class MediaServer {
 public:
  MediaServer(const PathScope& assets, std::vector<std::string> allowed_origins);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:<port>/<token>/": an asset address's encoded path appended to it names the
  // same file. Empty when the server could not start.
  const std::string& base_url() const { return base_url_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string base_url_;
};

}  // namespace zelk
