#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace zelk::localcloud {

using json = nlohmann::json;

// How the review of new uploads ends (a test control).
struct AssetReview {
  std::int64_t duration_ms = 3000;
  std::string outcome = "ready";  // ready, failed, or pending (never ends)
  std::string message;            // "" gives the outcome's own text
};

struct TrustedAsset {
  std::string asset_id, user_id, model, route_id, media_id, status, message, moderation;
};

// Media a route reviewed in advance, referenced later as asset://<id>. A review ends when it is
// first read after its time, so every reader sees the same final status.
class TrustedAssets {
 public:
  explicit TrustedAssets(Database& database) : database_(database) {}

  TrustedAsset create(const std::string& user_id, const std::string& model, const std::string& route_id,
                      const std::string& media_id, const std::string& moderation);
  std::optional<TrustedAsset> find(const std::string& user_id, const std::string& asset_id);
  // The stored media of an asset that passed its review.
  std::optional<std::string> ready_media(const std::string& user_id, const std::string& asset_id);

  void set_review(const AssetReview& review);
  AssetReview review();
  json list();

 private:
  Database& database_;
  std::mutex mutex_;
  AssetReview review_;
};

}  // namespace zelk::localcloud
