#pragma once

// Where the program keeps secrets: generic items identified by a service and an account.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelk {

// What a backend reports when no item exists for the account; recognised by
// `is_missing_keyring_value`.
inline constexpr std::string_view kMissingSecretText = "No matching entry found in secure storage";

// True when a backend failure text means that no item exists.
bool is_missing_keyring_value(std::string_view failure_text);

// One backend answer: the secret (reads only) or the backend's failure text.
struct SecretReply {
  std::optional<std::string> failure;
  std::string value;
  // The keyring did not answer: the item lives in this process's memory only (see
  // `hold_without_keyring`).
  bool session_only = false;

  static SecretReply success(std::string value = {}) { return {std::nullopt, std::move(value)}; }
  static SecretReply failed(std::string text) { return {std::move(text), {}}; }
  SecretReply& kept_in_memory() { return session_only = true, *this; }
  bool ok() const { return !failure.has_value(); }
};

// Secrets are passed through byte for byte: no trimming, no re-encoding. Implementations never log
// them. Every call may block (the Secret Service is a D-Bus peer) and runs off the main loop.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // A missing item fails with kMissingSecretText.
  virtual SecretReply read(std::string_view service, std::string_view account) = 0;
  // Creates or replaces the item.
  virtual SecretReply write(std::string_view service, std::string_view account, std::string_view secret) = 0;
  // A missing item fails with kMissingSecretText.
  virtual SecretReply remove(std::string_view service, std::string_view account) = 0;
};

// The desktop's Secret Service (libsecret), items carrying the attributes `service` and `account`
// in the default collection. Connects lazily; without a service every call fails with its text.
std::unique_ptr<SecretStore> make_secret_service_store();

// Reads one item at once, on a thread of its own, so the first read of it (the cloud session
// token, which the interface needs before it can show anything but its start-up screen) does not
// wait on the keychain after the page has loaded. That read takes the early answer; a write or
// removal of the item before it makes it read afresh. Every other call goes to `inner`.
class PrefetchedSecretStore : public SecretStore {
 public:
  // True while the early read is still inside the keychain (a prompt nobody answers holds it
  // there): an exit then ends the process without running destructors under it.
  virtual bool early_read_running() const = 0;
};

// Destroying the store waits for the early read: check `early_read_running` first.
std::unique_ptr<PrefetchedSecretStore> prefetch_secret(std::shared_ptr<SecretStore> inner, std::string_view service,
                                                       std::string_view account);

// One item that outlives a page reload even without a keyring: where `keyring` fails (no Secret
// Service answers; a missing item is an answer) the item is kept in this process's memory until it
// quits, and every answer about it says `session_only`. Every other item goes to `keyring` alone.
std::unique_ptr<SecretStore> hold_without_keyring(std::unique_ptr<SecretStore> keyring, std::string_view service,
                                                  std::string_view account);

// Process memory only, for tests.
class InMemorySecretStore final : public SecretStore {
 public:
  SecretReply read(std::string_view service, std::string_view account) override;
  SecretReply write(std::string_view service, std::string_view account, std::string_view secret) override;
  SecretReply remove(std::string_view service, std::string_view account) override;

  std::size_t size() const;

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> items_;
};

}  // namespace zelk
