#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/answers.hpp"
#include "storage/database.hpp"

namespace zelk::localcloud {

struct User {
  std::string id;
  std::string account;
  bool is_phone = false;
  bool disabled = false;
  std::int64_t star_balance = 0;
};

struct SignedIn {
  User user;
  std::string token;
};

// The session answer: {token?, user {id, account, phone?}, starBalance}.
nlohmann::json session_answer(const User& user, const std::optional<std::string>& token);

// Lifetimes fixed by the service's rules.
constexpr std::int64_t kSessionLifetimeMs = 30LL * 24 * 60 * 60 * 1000;
constexpr std::int64_t kResetCodeLifetimeMs = 15LL * 60 * 1000;
constexpr std::int64_t kResetCodeMaxFailures = 5;
constexpr std::size_t kResetCodeDigits = 8;

// Consecutive failed logins of one account, known or not: past the first few, each failure is
// answered later than the one before, up to a ceiling; a success clears the count.
constexpr int kFreeLoginFailures = 3;
constexpr std::int64_t kLoginDelayBaseMs = 250;
constexpr std::int64_t kLoginDelayMaxMs = 8000;
std::int64_t login_failure_delay_ms(int consecutive_failures);

// Accounts, sessions and password resets. Slow hashing always runs outside the database lock.
class AccountStore {
 public:
  // Waits before a failed login is answered; tests pass their own.
  using Sleeper = std::function<void(std::int64_t milliseconds)>;
  AccountStore(Database& database, std::int64_t starting_stars, Sleeper sleep = {});

  // A new account with its starting grant and a first session, or the reason it was refused.
  Outcome<SignedIn> register_account(std::string_view account, std::string_view password);
  Outcome<SignedIn> login(std::string_view account, std::string_view password);

  // The user behind a bearer token: unauthorized for a missing, unknown or expired token,
  // user_disabled for a disabled user.
  Outcome<User> user_for_token(std::string_view token);

  std::optional<User> find_by_account(std::string_view account);

  // Recorded whether or not the account exists; the caller answers both cases alike.
  std::optional<ApiError> record_reset_request(std::string_view account);
  // Replaces any earlier code of the user; returns the code (the store keeps only its hash).
  std::string issue_reset_code(const std::string& user_id);
  std::optional<ApiError> complete_reset(std::string_view account, std::string_view code,
                                         std::string_view new_password);
  std::optional<ApiError> change_password(const User& user, std::string_view current_password,
                                          std::string_view new_password);

  // The signed-in development user; it has no password, so it can never log in by one.
  SignedIn open_development_session();

  void revoke_sessions(const std::string& user_id);
  void set_disabled(const std::string& user_id, bool disabled);

 private:
  static std::string open_session(Connection& connection, const std::string& user_id, std::int64_t now);

  std::int64_t note_login_failure(const std::string& key);
  void clear_login_failures(const std::string& key);

  Database& database_;
  std::int64_t starting_stars_;
  Sleeper sleep_;
  // A login for an account without a password hash checks against this one, so every login costs
  // one slow derivation and its time tells nothing about which accounts exist.
  std::string stand_in_hash_;
  std::mutex failures_mutex_;
  std::unordered_map<std::string, int> login_failures_;
};

}  // namespace zelk::localcloud
