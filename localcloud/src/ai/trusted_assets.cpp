/*
 * Keeps reviewed assets in the trusted_assets table and ends their reviews lazily, without a
 * timer. Creating an asset stores it as pending together with the outcome, final text and ready
 * time already decided; a later lookup or listing copies these into the visible status once the
 * time has come. The review plan is shared between threads under a mutex, and changing it affects
 * only assets created afterwards.
 */
#include "ai/trusted_assets.hpp"

#include "accounts/credentials.hpp"
#include "clock.hpp"

namespace zelk::localcloud {

namespace {

constexpr const char* kPendingMessage = "素材审核中";
constexpr const char* kReadyMessage = "素材审核通过";
constexpr const char* kFailedMessage = "素材未通过审核";

// read_asset takes these by position, so their order must match the field order of TrustedAsset.
constexpr const char* kColumns = "asset_id, user_id, model, route_id, media_id, status, message, moderation";

TrustedAsset read_asset(const Statement& q) {
  return {q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), q.text(7)};
}

// Ends a review whose time has come; a no-op for every other asset.
void settle(Connection& c, const std::string& asset_id) {
  // With a creation time of 1000 and a duration of 3000, ready_at is 4000: a read at 3999 changes
  // nothing, one at 4000 settles the row. The status test lets this happen once, and an outcome of
  // 'pending' never matches.
  c.prepare(
       "UPDATE trusted_assets SET status = outcome, message = final_message "
       "WHERE asset_id = ?1 AND status = 'pending' AND outcome != 'pending' AND ready_at <= ?2")
      .bind(1, asset_id)
      .bind(2, now_ms())
      .run();
}

}  // namespace

TrustedAsset TrustedAssets::create(const std::string& user_id, const std::string& model, const std::string& route_id,
                                   const std::string& media_id, const std::string& moderation) {
  // One copy taken under the lock, so duration, outcome and message belong to the same plan even
  // if set_review runs meanwhile.
  const auto plan = review();
  // A custom message wins over both standard texts. An outcome of "pending" also picks the ready
  // text here, but settle never publishes it.
  const std::string final_message = !plan.message.empty()      ? plan.message
                                    : plan.outcome == "failed" ? kFailedMessage
                                                               : kReadyMessage;
  TrustedAsset asset{"asset_" + random_hex(12), user_id,   model, route_id, media_id, "pending",
                     kPendingMessage,           moderation};
  database_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO trusted_assets (asset_id, user_id, model, route_id, media_id, status, message, ready_at, "
         "outcome, final_message, moderation, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6, ?7, ?8, ?9, "
         "?10, ?11)")
        .bind(1, asset.asset_id)
        .bind(2, user_id)
        .bind(3, model)
        .bind(4, route_id)
        .bind(5, media_id)
        .bind(6, asset.message)
        .bind(7, now_ms() + plan.duration_ms)
        .bind(8, plan.outcome)
        .bind(9, final_message)
        .bind(10, moderation)
        .bind(11, now_ms())
        .run();
  });
  return asset;
}

std::optional<TrustedAsset> TrustedAssets::find(const std::string& user_id, const std::string& asset_id) {
  // A write rather than a read, because settle may update the row first.
  return database_.write([&](Connection& c) -> std::optional<TrustedAsset> {
    // Settling needs no owner, as the result is the same whoever reads first. The user_id test
    // below then makes another user's asset look like an unknown id.
    settle(c, asset_id);
    auto q = c.prepare(std::string("SELECT ") + kColumns + " FROM trusted_assets WHERE asset_id = ?1 AND user_id = ?2");
    q.bind(1, asset_id).bind(2, user_id);
    if (!q.step()) return std::nullopt;
    return read_asset(q);
  });
}

std::optional<std::string> TrustedAssets::ready_media(const std::string& user_id, const std::string& asset_id) {
  const auto asset = find(user_id, asset_id);
  // Pending, failed, unknown and foreign assets all give nothing.
  if (!asset || asset->status != "ready") return std::nullopt;
  return asset->media_id;
}

void TrustedAssets::set_review(const AssetReview& review) {
  std::lock_guard lock(mutex_);
  review_ = review;
}

AssetReview TrustedAssets::review() {
  std::lock_guard lock(mutex_);
  return review_;
}

json TrustedAssets::list() {
  return database_.write([&](Connection& c) {
    std::vector<std::string> ids;
    {
      // Ids are gathered in a scope of their own, so this query is finished before settle updates
      // the table it walks. The asset_id breaks ties between equal creation times.
      auto q = c.prepare("SELECT asset_id FROM trusted_assets ORDER BY created_at, asset_id");
      while (q.step()) ids.push_back(q.text(0));
    }
    json items = json::array();
    for (const auto& id : ids) {
      settle(c, id);
      auto q = c.prepare(
          "SELECT u.account, a.asset_id, a.user_id, a.model, a.route_id, a.media_id, a.status, a.message, "
          "a.moderation FROM trusted_assets a JOIN users u ON u.id = a.user_id WHERE a.asset_id = ?1");
      q.bind(1, id);
      // The inner join yields no row when the owner is gone from users; such an asset is left out.
      if (!q.step()) continue;
      items.push_back({{"account", q.text(0)},
                       {"assetId", q.text(1)},
                       {"model", q.text(3)},
                       {"routeId", q.text(4)},
                       {"status", q.text(6)},
                       {"message", q.text(7)},
                       {"moderation", q.text(8)}});
    }
    return items;
  });
}

}  // namespace zelk::localcloud
