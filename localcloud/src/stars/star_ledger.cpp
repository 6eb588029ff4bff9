/*
 * Changes and reports users' star balances, with a history row beside each change made here.
 * apply() makes the change and needs the caller's open write transaction; set_balance() opens one
 * and goes through apply(), so an exception in either step undoes both. balance() and recent()
 * read under the database's lock, and parse_transaction_limit() bounds the count that a request
 * may ask of recent().
 */
#include "stars/star_ledger.hpp"

#include <cmath>
#include <cstdlib>

#include "accounts/credentials.hpp"
#include "clock.hpp"

namespace zelk::localcloud {

nlohmann::json to_json(const StarTransaction& transaction) {
  return {{"id", transaction.id},
          {"type", transaction.type},
          {"stars", transaction.stars},
          {"balanceAfter", transaction.balance_after},
          {"createdAt", iso_time(transaction.created_at)}};
}

std::int64_t StarLedger::apply(Connection& connection, const std::string& user_id, std::int64_t stars,
                               const std::string& type, const std::optional<std::string>& request_id,
                               std::int64_t now) {
  // Adds in SQL and takes the new balance from the same statement, so no stale value can slip in:
  // 1000 with stars -30 gives 970, and the history row gets -30 and 970.
  auto update =
      connection.prepare("UPDATE users SET star_balance = star_balance + ?1 WHERE id = ?2 RETURNING star_balance");
  update.bind(1, stars).bind(2, user_id);
  if (!update.step()) throw DatabaseError("no such user for a star change");
  const auto balance_after = update.integer(0);
  // The balance is read before this, because run() steps past the returned row to finish the
  // UPDATE.
  update.run();

  // The unique index star_transactions_once refuses a second consume or refund with the same user
  // and request id. The insert then throws, and the caller's rollback takes the balance change
  // back with it.
  auto insert = connection.prepare(
      "INSERT INTO star_transactions (id, user_id, type, stars, balance_after, request_id, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  insert.bind(1, "txn_" + random_hex(12)).bind(2, user_id).bind(3, type).bind(4, stars).bind(5, balance_after);
  if (request_id) {
    insert.bind(6, *request_id);
  } else {
    insert.bind_null(6);
  }
  insert.bind(7, now).run();
  return balance_after;
}

std::int64_t StarLedger::balance(const std::string& user_id) {
  return database_.read([&](Connection& connection) -> std::int64_t {
    auto query = connection.prepare("SELECT star_balance FROM users WHERE id = ?1");
    query.bind(1, user_id);
    return query.step() ? query.integer(0) : 0;
  });
}

std::vector<StarTransaction> StarLedger::recent(const std::string& user_id, int limit) {
  return database_.read([&](Connection& connection) {
    auto query = connection.prepare(
        "SELECT id, type, stars, balance_after, request_id, created_at FROM star_transactions "
        "WHERE user_id = ?1 ORDER BY seq DESC LIMIT ?2");
    query.bind(1, user_id).bind(2, static_cast<std::int64_t>(limit));
    std::vector<StarTransaction> items;
    while (query.step()) {
      StarTransaction item;
      item.id = query.text(0);
      item.type = query.text(1);
      item.stars = query.integer(2);
      item.balance_after = query.integer(3);
      if (!query.is_null(4)) item.request_id = query.text(4);
      item.created_at = query.integer(5);
      items.push_back(std::move(item));
    }
    return items;
  });
}

std::int64_t StarLedger::set_balance(const std::string& user_id, std::int64_t target) {
  return database_.write([&](Connection& connection) -> std::int64_t {
    auto query = connection.prepare("SELECT star_balance FROM users WHERE id = ?1");
    query.bind(1, user_id);
    if (!query.step()) throw DatabaseError("no such user for a star change");
    const auto current = query.integer(0);
    if (current == target) return current;
    // Going from 1000 to a target of 250 records -750. The balance was read under the same write
    // lock, so no other change can fall in between.
    return apply(connection, user_id, target - current, "adjust", std::nullopt, now_ms());
  });
}

std::optional<int> parse_transaction_limit(const std::optional<std::string>& raw) {
  constexpr int kDefault = 100;
  constexpr int kMax = 200;
  if (!raw) return kDefault;
  const char* begin = raw->c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // "12.9" is read and becomes 12, "1e2" is 100, and "1e999" overflows to infinity and is refused.
  // The empty text needs its own check, because strtod stops at its start, which is also its end.
  if (raw->empty() || end != begin + raw->size() || !std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  // Clamped while still a double, since converting a value outside int's range is undefined.
  if (whole < 1) return 1;
  if (whole > kMax) return kMax;
  return static_cast<int>(whole);
}

}  // namespace zelk::localcloud
