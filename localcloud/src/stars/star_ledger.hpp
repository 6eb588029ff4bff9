#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace zelk::localcloud {

struct StarTransaction {
  std::string id;
  std::string type;        // "grant", "refund", "consume", "adjust", ...
  std::int64_t stars = 0;  // signed: positive adds, negative takes
  std::int64_t balance_after = 0;
  std::optional<std::string> request_id;
  std::int64_t created_at = 0;
};

nlohmann::json to_json(const StarTransaction& transaction);

// The balance lives on the user's row; every change writes a transaction in the same database
// transaction, so the ledger and the balance never disagree.
class StarLedger {
 public:
  explicit StarLedger(Database& database) : database_(database) {}

  // Inside an open write: adds `stars` (signed) and records it. Returns the new balance.
  static std::int64_t apply(Connection& connection, const std::string& user_id, std::int64_t stars,
                            const std::string& type, const std::optional<std::string>& request_id, std::int64_t now);

  std::int64_t balance(const std::string& user_id);
  // Newest first.
  std::vector<StarTransaction> recent(const std::string& user_id, int limit);
  // Moves the balance to `target` with one "adjust" transaction (nothing when equal).
  std::int64_t set_balance(const std::string& user_id, std::int64_t target);

 private:
  Database& database_;
};

// The `limit` query parameter: truncated to a whole number and clamped to 1..200; 100 when absent.
std::optional<int> parse_transaction_limit(const std::optional<std::string>& raw);

}  // namespace zelk::localcloud
