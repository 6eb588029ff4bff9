/*
 * Registers accounts, checks passwords, opens and resolves sessions, and carries out password
 * resets on top of the database. Typed account text goes through parse_account first, and the
 * resulting key is what the users table is searched by. Where a secret is checked and then acted
 * on, the order is read, verify outside the database call, then write with a second check, because
 * the row may change in between. Session tokens go to the caller in clear while the table gets
 * their SHA-256. Counts of failed logins live in memory under their own mutex, so a restart
 * forgets them.
 */
#include "accounts/account_store.hpp"

#include <algorithm>
#include <thread>

#include "accounts/account_rules.hpp"
#include "accounts/credentials.hpp"
#include "clock.hpp"
#include "stars/star_ledger.hpp"

namespace zelk::localcloud {

namespace {

constexpr const char* kDevelopmentAccount = "dev@zelk.local";

ApiError error(int status, const char* code, const char* message) { return {status, code, message, {}, {}}; }

ApiError bad_account() { return error(400, "account_must_be_phone_or_email", "请输入正确的手机号或邮箱"); }
ApiError short_password() { return error(400, "password_too_short", "密码至少 6 位"); }
ApiError bad_credentials() { return error(401, "invalid_credentials", "账号或密码不正确"); }
ApiError disabled_user() { return error(403, "user_disabled", "账号已被停用，请联系管理员"); }
ApiError bad_reset_code() { return error(400, "invalid_or_expired_reset_code", "重置码无效或已过期"); }
ApiError locked_reset_code() { return error(429, "reset_code_locked", "错误次数过多，请重新提交找回申请"); }

// Past this many accounts with failures the record starts over, so it cannot grow without end.
constexpr std::size_t kMaxTrackedLoginFailures = 10'000;

constexpr const char* kUserColumns = "id, account, is_phone, disabled, star_balance";

// Reads five columns starting at `first`, in the order of kUserColumns. user_for_token spells out
// the same order in its join, so a change to one of the three has to be made in all of them.
User read_user(const Statement& row, int first = 0) {
  return User{row.text(first), row.text(first + 1), row.integer(first + 2) != 0, row.integer(first + 3) != 0,
              row.integer(first + 4)};
}

std::optional<User> user_by_key(Connection& connection, const std::string& key) {
  auto query = connection.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE account_key = ?1");
  query.bind(1, key);
  if (!query.step()) return std::nullopt;
  return read_user(query);
}

// Nothing means there is no such user, while an empty string means a user stored without a
// password, as the development account is. Login treats the two alike.
std::optional<std::string> password_hash_of(Connection& connection, const std::string& user_id) {
  auto query = connection.prepare("SELECT password_hash FROM users WHERE id = ?1");
  query.bind(1, user_id);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

User insert_user(Connection& connection, const AccountName& name, const std::string& password_hash,
                 std::int64_t starting_stars, std::int64_t now) {
  User user{"user_" + random_hex(10), name.display, name.is_phone, false, 0};
  connection
      .prepare(
          "INSERT INTO users (id, account, account_key, is_phone, password_hash, star_balance, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)")
      .bind(1, user.id)
      .bind(2, name.display)
      .bind(3, name.key)
      .bind(4, std::int64_t{name.is_phone ? 1 : 0})
      .bind(5, password_hash)
      .bind(6, now)
      .run();
  // The row is inserted with balance 0 and the grant goes through the ledger on the same
  // connection, so both belong to the caller's transaction. The ledger's result becomes the
  // balance of the returned user; a starting amount of zero or less makes no ledger call.
  if (starting_stars > 0) {
    user.star_balance = StarLedger::apply(connection, user.id, starting_stars, "grant", std::nullopt, now);
  }
  return user;
}

void delete_sessions(Connection& connection, const std::string& user_id) {
  connection.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, user_id).run();
}

}  // namespace

nlohmann::json session_answer(const User& user, const std::optional<std::string>& token) {
  nlohmann::json user_json = {{"id", user.id}, {"account", user.account}};
  if (user.is_phone) user_json["phone"] = user.account;
  nlohmann::json answer = {{"user", user_json}, {"starBalance", user.star_balance}};
  // The key is left out, not set to null, when there is no token to hand over.
  if (token) answer["token"] = *token;
  return answer;
}

// Works on the caller's connection, so a session is opened in the same write as the checks or
// inserts before it. The returned string of 64 hex characters is the one clear copy of the token;
// it cannot be read back from the table.
std::string AccountStore::open_session(Connection& connection, const std::string& user_id, std::int64_t now) {
  const std::string token = random_hex(32);
  connection.prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)")
      .bind(1, sha256_hex(token))
      .bind(2, user_id)
      .bind(3, now)
      .bind(4, now + kSessionLifetimeMs)
      .run();
  return token;
}

Outcome<SignedIn> AccountStore::register_account(std::string_view account, std::string_view password) {
  const auto name = parse_account(account);
  if (!name) return bad_account();
  if (!password_long_enough(password)) return short_password();
  // Hashed before the write begins, so the slow derivation does not hold up other users of the
  // database. The price is a wasted hash when the account turns out to exist.
  const std::string hash = hash_secret(password);
  // The existence check and the insert share one immediate transaction, and account_key is unique:
  // of concurrent registrations of one account exactly one wins.
  return database_.write([&](Connection& connection) -> Outcome<SignedIn> {
    if (user_by_key(connection, name->key)) {
      return error(409, "account_exists", "该账号已注册，请直接登录");
    }
    const auto now = now_ms();
    User user = insert_user(connection, *name, hash, starting_stars_, now);
    std::string token = open_session(connection, user.id, now);
    return SignedIn{std::move(user), std::move(token)};
  });
}

// Failures 1 to 3 cost nothing, the 4th gives 250 ms, the 5th 500, the 6th 1000, and the 9th
// reaches 8000, where the delay stays.
std::int64_t login_failure_delay_ms(int consecutive_failures) {
  if (consecutive_failures <= kFreeLoginFailures) return 0;
  // The cap keeps the shift in range however high the count climbs: 250 << 16 is 16,384,000, far
  // above the ceiling and well within 64 bits.
  const int doublings = std::min(consecutive_failures - kFreeLoginFailures - 1, 16);
  return std::min(kLoginDelayBaseMs << doublings, kLoginDelayMaxMs);
}

AccountStore::AccountStore(Database& database, std::int64_t starting_stars, Sleeper sleep)
    : database_(database),
      starting_stars_(starting_stars),
      sleep_(sleep ? std::move(sleep)
                   : Sleeper([](std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })),
      stand_in_hash_(hash_secret(random_hex(16))) {}

// Counts the failure and returns the wait without sleeping. The mutex is released on return, so a
// delayed login does not block the counting of others.
std::int64_t AccountStore::note_login_failure(const std::string& key) {
  std::lock_guard lock(failures_mutex_);
  // Only a key that is not yet tracked can trigger the reset; accounts already in the full map go
  // on counting.
  if (login_failures_.size() >= kMaxTrackedLoginFailures && !login_failures_.count(key)) login_failures_.clear();
  return login_failure_delay_ms(++login_failures_[key]);
}

void AccountStore::clear_login_failures(const std::string& key) {
  std::lock_guard lock(failures_mutex_);
  login_failures_.erase(key);
}

// Reads the user and hash, verifies with no database call open, then opens the session in a
// separate write. An unknown account, an account without a password and a wrong password share one
// path and one answer, including the growing delay.
Outcome<SignedIn> AccountStore::login(std::string_view account, std::string_view password) {
  const auto name = parse_account(account);
  if (!name) return bad_account();
  const auto found = database_.read([&](Connection& connection) -> std::optional<std::pair<User, std::string>> {
    auto user = user_by_key(connection, name->key);
    if (!user) return std::nullopt;
    return std::pair{*user, password_hash_of(connection, user->id).value_or("")};
  });
  // An empty hash has to count as none here, because verify_secret rejects an empty string before
  // deriving anything and would answer noticeably faster.
  const bool has_hash = found && !found->second.empty();
  const bool matches = verify_secret(password, has_hash ? found->second : stand_in_hash_);
  if (!has_hash || !matches) {
    if (const std::int64_t delay = note_login_failure(name->key); delay > 0) sleep_(delay);
    return bad_credentials();
  }
  clear_login_failures(name->key);
  // Tested after the password, so the disabled state is told only to someone who knows the
  // password. The failure count is cleared by then, even though the login is refused.
  if (found->first.disabled) return disabled_user();
  return database_.write([&](Connection& connection) -> Outcome<SignedIn> {
    // Re-read: the balance or the disabled flag may have changed while the hash was checked.
    auto user = user_by_key(connection, name->key);
    // The id is compared as well as the key, so a session is not opened for a different user who
    // now holds the same account key.
    if (!user || user->id != found->first.id) return bad_credentials();
    if (user->disabled) return disabled_user();
    std::string token = open_session(connection, user->id, now_ms());
    return SignedIn{std::move(*user), std::move(token)};
  });
}

Outcome<User> AccountStore::user_for_token(std::string_view token) {
  if (token.empty()) return unauthorized();
  const auto user = database_.read([&](Connection& connection) -> std::optional<User> {
    auto query = connection.prepare(
        "SELECT users.id, users.account, users.is_phone, users.disabled, users.star_balance "
        "FROM sessions JOIN users ON users.id = sessions.user_id "
        "WHERE sessions.token_hash = ?1 AND sessions.expires_at > ?2");
    query.bind(1, sha256_hex(token)).bind(2, now_ms());
    if (!query.step()) return std::nullopt;
    return read_user(query);
  });
  if (!user) return unauthorized();
  if (user->disabled) return disabled_user();
  return *user;
}

std::optional<User> AccountStore::find_by_account(std::string_view account) {
  const auto name = parse_account(account);
  if (!name) return std::nullopt;
  return database_.read([&](Connection& connection) { return user_by_key(connection, name->key); });
}

// An error comes back only for text that is not an account at all. An unknown account is stored
// with a null user_id and gives the same empty result as a known one.
std::optional<ApiError> AccountStore::record_reset_request(std::string_view account) {
  const auto name = parse_account(account);
  if (!name) return bad_account();
  database_.write([&](Connection& connection) {
    const auto user = user_by_key(connection, name->key);
    auto insert =
        connection.prepare("INSERT INTO reset_requests (account_key, user_id, created_at) VALUES (?1, ?2, ?3)");
    insert.bind(1, name->key);
    if (user) {
      insert.bind(2, user->id);
    } else {
      insert.bind_null(2);
    }
    insert.bind(3, now_ms()).run();
  });
  return std::nullopt;
}

// The conflict clause keeps one row per user, so issuing again makes the earlier code useless. It
// also sets the failures back to 0, which lifts a lock. The clear code exists only in the return
// value.
std::string AccountStore::issue_reset_code(const std::string& user_id) {
  const std::string code = random_digits(kResetCodeDigits);
  const std::string hash = hash_secret(code);
  database_.write([&](Connection& connection) {
    connection
        .prepare(
            "INSERT INTO reset_codes (user_id, code_hash, expires_at, failed_attempts) VALUES (?1, ?2, ?3, 0) "
            "ON CONFLICT(user_id) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at, "
            "failed_attempts = 0")
        .bind(1, user_id)
        .bind(2, hash)
        .bind(3, now_ms() + kResetCodeLifetimeMs)
        .run();
  });
  return code;
}

// Checks the shape of the input, looks up a live code, verifies it, and then consumes it together
// with the password change. Both slow steps, verifying the code and hashing the new password, sit
// between database calls, which is why the final write repeats the conditions.
std::optional<ApiError> AccountStore::complete_reset(std::string_view account, std::string_view code,
                                                     std::string_view new_password) {
  const auto name = parse_account(account);
  if (!name) return bad_account();
  if (!password_long_enough(new_password)) return short_password();

  struct PendingCode {
    std::string user_id;
    std::string code_hash;
    std::int64_t failures;
  };
  const auto pending = database_.read([&](Connection& connection) -> std::optional<PendingCode> {
    auto query = connection.prepare(
        "SELECT reset_codes.user_id, reset_codes.code_hash, reset_codes.failed_attempts FROM reset_codes "
        "JOIN users ON users.id = reset_codes.user_id WHERE users.account_key = ?1 AND reset_codes.expires_at > ?2");
    query.bind(1, name->key).bind(2, now_ms());
    if (!query.step()) return std::nullopt;
    return PendingCode{query.text(0), query.text(1), query.integer(2)};
  });
  // An unknown account, a user without a code and an expired code all end here with the same
  // answer.
  if (!pending) return bad_reset_code();
  // Stands before the verification, so a locked code is refused even when it is typed correctly,
  // and without a slow derivation.
  if (pending->failures >= kResetCodeMaxFailures) return locked_reset_code();

  if (!verify_secret(code, pending->code_hash)) {
    const auto failures = database_.write([&](Connection& connection) -> std::int64_t {
      // Matching on code_hash ties the failure to the code that was checked. If a new code was
      // issued meanwhile, no row matches, the count stays 0 and the new code keeps its full number
      // of tries. Otherwise a stored 4 becomes 5 and the answer is the lock.
      auto update = connection.prepare(
          "UPDATE reset_codes SET failed_attempts = failed_attempts + 1 WHERE user_id = ?1 AND code_hash = ?2 "
          "RETURNING failed_attempts");
      update.bind(1, pending->user_id).bind(2, pending->code_hash);
      const std::int64_t count = update.step() ? update.integer(0) : 0;
      update.run();
      return count;
    });
    // The try that uses up the last attempt already answers with the lock.
    return failures >= kResetCodeMaxFailures ? locked_reset_code() : bad_reset_code();
  }

  const std::string hash = hash_secret(new_password);
  return database_.write([&](Connection& connection) -> std::optional<ApiError> {
    // Consume the code only if it is still the one checked, unlocked and unexpired.
    connection
        .prepare(
            "DELETE FROM reset_codes WHERE user_id = ?1 AND code_hash = ?2 AND failed_attempts < ?3 AND expires_at > "
            "?4")
        .bind(1, pending->user_id)
        .bind(2, pending->code_hash)
        .bind(3, kResetCodeMaxFailures)
        .bind(4, now_ms())
        .run();
    // Of two requests racing with the same correct code, the first deletes the row and the second
    // finds nothing to delete. Returning here leaves the password untouched.
    if (connection.changes() == 0) return bad_reset_code();
    connection.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2")
        .bind(1, hash)
        .bind(2, pending->user_id)
        .run();
    // Sessions opened under the old password end in the same write that replaces it.
    delete_sessions(connection, pending->user_id);
    return std::nullopt;
  });
}

std::optional<ApiError> AccountStore::change_password(const User& user, std::string_view current_password,
                                                      std::string_view new_password) {
  if (!password_long_enough(new_password)) return short_password();
  const auto stored = database_.read([&](Connection& connection) { return password_hash_of(connection, user.id); });
  if (!stored || !verify_secret(current_password, *stored)) {
    return error(400, "invalid_current_password", "当前密码不正确");
  }
  // The current password has been verified by now, so comparing the two plain texts is enough to
  // tell that nothing would change.
  if (new_password == current_password) return error(400, "password_must_change", "新密码不能与原密码相同");
  const std::string hash = hash_secret(new_password);
  return database_.write([&](Connection& connection) -> std::optional<ApiError> {
    // Only over the password that was checked: a concurrent change wins, this one is refused.
    connection.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2 AND password_hash = ?3")
        .bind(1, hash)
        .bind(2, user.id)
        .bind(3, *stored)
        .run();
    if (connection.changes() == 0) return error(400, "invalid_current_password", "当前密码不正确");
    // Deletes every session of the user, including the one the request may have come through, so
    // the caller has to sign in again.
    delete_sessions(connection, user.id);
    return std::nullopt;
  });
}

// Finds the development user or creates it on first use, with the usual starting grant. Each call
// adds a session and leaves earlier ones valid.
SignedIn AccountStore::open_development_session() {
  const auto name = parse_account(kDevelopmentAccount);
  return database_.write([&](Connection& connection) {
    const auto now = now_ms();
    auto user = user_by_key(connection, name->key);
    if (!user) user = insert_user(connection, *name, /*password_hash=*/"", starting_stars_, now);
    std::string token = open_session(connection, user->id, now);
    return SignedIn{std::move(*user), std::move(token)};
  });
}

void AccountStore::revoke_sessions(const std::string& user_id) {
  database_.write([&](Connection& connection) { delete_sessions(connection, user_id); });
}

// Sessions are not removed. user_for_token reads the flag on each call, so disabling takes hold at
// the next lookup, and enabling the user again revives sessions that have not expired.
void AccountStore::set_disabled(const std::string& user_id, bool disabled) {
  database_.write([&](Connection& connection) {
    connection.prepare("UPDATE users SET disabled = ?1 WHERE id = ?2")
        .bind(1, std::int64_t{disabled ? 1 : 0})
        .bind(2, user_id)
        .run();
  });
}

}  // namespace zelk::localcloud
