#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ai/catalogue.hpp"
#include "ai/jobs.hpp"
#include "ai/render.hpp"
#include "ai/trusted_assets.hpp"
#include "http/answers.hpp"

namespace zelk::localcloud {

class CloudApp;

// Chat replies queued by the test controls, answered verbatim in order.
struct QueuedReply {
  std::string owner;  // "" for any owner
  std::string match;  // "" or a text the last user message must contain
  std::string text;
};

// Switches of the relay stand-in (a test control).
struct RelaySwitches {
  bool async_images = true;  // false: /v1/images/generations?async=true answers 404
  bool raw_speech = false;   // true: /v1/audio/speech answers the WAV bytes
  bool directory = true;     // false: /v1/models answers 404
};

// The generation services shared by the cloud paths, the relays and the test controls.
class Generation {
 public:
  explicit Generation(CloudApp& app);
  ~Generation();

  const Catalogue& catalogue() const { return Catalogue::builtin(); }
  RouteBook& routes() { return *routes_; }
  JobStore& jobs() { return *jobs_; }
  TrustedAssets& assets() { return *assets_; }

  // Media references of a request, as ids of stored media: this server's /files/ addresses,
  // data: addresses (stored first) and, with a user, that account's ready asset:// ids.
  Outcome<std::vector<std::string>> resolve_references(const std::vector<std::string>& urls, const std::string& user_id,
                                                       bool allow_assets);

  // Chat reply: a queued one, else "OK" when asked for it, else a fixed text.
  std::string chat_reply(const std::string& owner, const std::string& model, const json& messages);
  void queue_reply(QueuedReply reply);
  json queued_replies();
  void clear_replies();

  RelaySwitches relay_switches();
  void set_relay_switches(const RelaySwitches& switches);

 private:
  Outcome<json> render(const Job& job);
  Outcome<std::string> cached(const std::string& key, const std::string& extension,
                              const std::function<bool(const std::filesystem::path&)>& make);
  Outcome<std::string> publish(const Job& job, const std::string& cached_path, const std::string& name,
                               const std::string& type);

  CloudApp& app_;
  std::unique_ptr<RouteBook> routes_;
  std::unique_ptr<TrustedAssets> assets_;
  std::unique_ptr<RenderPool> pool_;
  std::unique_ptr<JobStore> jobs_;
  std::filesystem::path cache_;
  std::mutex mutex_;
  std::deque<QueuedReply> replies_;
  RelaySwitches relay_;
};

// Pixel size of an image request: `size` "WxH", else `image_size` tier with `aspect_ratio`;
// the long side at most 4096.
PixelSize image_request_size(const json& body);
// Pixel size of a video request: `size`, else resolution and ratio; long side at most 1920.
PixelSize video_request_size(const json& body);
// Whole number from a JSON number or numeric text.
std::optional<double> json_number(const json& value);

}  // namespace zelk::localcloud
