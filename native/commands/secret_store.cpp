/*
 * Reads, writes and removes secrets through one interface, with a libsecret backend, a map for
 * tests and two wrappers that can be put around another store. Replies carry either a value or a
 * failure text, and the wrappers use that text to tell a missing item from a keyring that gave no
 * answer. One wrapper falls back to process memory for a single item; the other starts reading a
 * single item on its own thread and hands that answer out once. Both compare service and account
 * first and pass other items straight on.
 */
#include "secret_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <thread>

#include "../host/gobject_ptr.hpp"

namespace zelk {

namespace {

// Items are matched by their attributes alone, so they stay reachable whatever schema name a
// tool uses to look at them.
const SecretSchema& item_schema() {
  // Built on the first call and kept for the life of the process; C++ makes this initialisation
  // happen once even when threads race here.
  static const SecretSchema schema = [] {
    SecretSchema built{};  // the reserved fields stay zero
    built.name = "com.zelk.studio.Secret";
    built.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    // libsecret reads attributes up to the first entry without a name; the zeroed remainder of the
    // array ends the list after these two.
    built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;
  }();
  return schema;
}

// The table is created without free functions, so dropping the last reference frees the table but
// not the strings it points to.
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Attribute table for one libsecret call. The strings are declared before the table, so they are
// built before it and destroyed after it. The object must stay where it was built: a short string
// keeps its characters inside itself, and a moved one would leave the table pointing at the old
// place.
class ItemAttributes {
 public:
  ItemAttributes(std::string_view service, std::string_view account)
      : service_(service), account_(account), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    // The table borrows the strings; both live as long as this object.
    g_hash_table_insert(table_.get(), const_cast<char*>("service"), service_.data());
    g_hash_table_insert(table_.get(), const_cast<char*>("account"), account_.data());
  }
  GHashTable* get() const { return table_.get(); }

 private:
  std::string service_;
  std::string account_;
  HashTablePtr table_;
};

// Takes ownership of the error and frees it after copying its message into the reply.
SecretReply failure_of(GError* raw_error) {
  GErrorPtr error(raw_error);
  return SecretReply::failed(error && error->message ? error->message : "Secret Service failure");
}

class SecretServiceStore final : public SecretStore {
 public:
  SecretReply read(std::string_view service, std::string_view account) override {
    ItemAttributes attributes(service, account);
    GError* error = nullptr;
    SecretValuePtr value(secret_password_lookupv_binary_sync(&item_schema(), attributes.get(), nullptr, &error));
    // The error goes first: a null value without an error means that the lookup worked and found
    // nothing.
    if (error) return failure_of(error);
    if (!value) return SecretReply::failed(std::string(kMissingSecretText));
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // The bytes belong to `value`, so they are copied before it is released. The explicit length
    // keeps zero bytes inside a secret.
    return SecretReply::success(std::string(data, length));
  }

  SecretReply write(std::string_view service, std::string_view account, std::string_view secret) override {
    ItemAttributes attributes(service, account);
    // The size is passed because a string_view need not end in a zero byte and a secret may
    // contain one.
    SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = std::string(service) + " / " + std::string(account);
    GError* error = nullptr;
    secret_password_storev_binary_sync(&item_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       value.get(), nullptr, &error);
    if (error) return failure_of(error);
    return SecretReply::success();
  }

  SecretReply remove(std::string_view service, std::string_view account) override {
    ItemAttributes attributes(service, account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clearv_sync(&item_schema(), attributes.get(), nullptr, &error);
    if (error) return failure_of(error);
    // False without an error means that no item matched, which the interface reports as a missing
    // item.
    if (!removed) return SecretReply::failed(std::string(kMissingSecretText));
    return SecretReply::success();
  }
};

// For the held item, memory is filled when a keyring write fails and emptied by the next write
// that succeeds or by a removal. The held names do not change after construction, so they are
// compared without the lock; `mutex_` guards `memory_` alone and is not held during keyring calls.
class KeyringOrMemory final : public SecretStore {
 public:
  KeyringOrMemory(std::unique_ptr<SecretStore> keyring, std::string_view service, std::string_view account)
      : keyring_(std::move(keyring)), service_(service), account_(account) {}

  SecretReply read(std::string_view service, std::string_view account) override {
    if (!is_held(service, account)) return keyring_->read(service, account);
    // The kept value wins over the keyring: it comes from a later write that the keyring refused,
    // so anything stored there is older.
    if (std::optional<std::string> kept = memory()) return SecretReply::success(std::move(*kept)).kept_in_memory();
    SecretReply reply = keyring_->read(service, account);
    if (reply.ok() || is_missing_keyring_value(*reply.failure)) return reply;
    // Neither place has the item and the keyring gave no usable answer, so the caller sees an
    // ordinary missing item, marked as session only.
    return SecretReply::failed(std::string(kMissingSecretText)).kept_in_memory();
  }

  SecretReply write(std::string_view service, std::string_view account, std::string_view secret) override {
    SecretReply reply = keyring_->write(service, account, secret);
    if (!is_held(service, account)) return reply;
    std::lock_guard lock(mutex_);
    if (reply.ok()) {
      // A copy left here would hide the newly stored value from later reads.
      memory_.reset();
      return reply;
    }
    memory_ = std::string(secret);
    return SecretReply::success().kept_in_memory();
  }

  SecretReply remove(std::string_view service, std::string_view account) override {
    if (!is_held(service, account)) return keyring_->remove(service, account);
    bool was_kept = false;
    {
      std::lock_guard lock(mutex_);
      was_kept = memory_.has_value();
      memory_.reset();
    }
    // The keyring is asked even when memory held the item, since an older value may still be
    // stored there.
    SecretReply reply = keyring_->remove(service, account);
    if (reply.ok()) return reply;
    const bool answered = is_missing_keyring_value(*reply.failure);
    if (!answered) reply = SecretReply::failed(std::string(kMissingSecretText)).kept_in_memory();
    // Dropping the kept copy counts as a removal, so the failure is cleared. Example: with a kept
    // value and a silent keyring the reply is a success with `session_only` set; without a kept
    // value it is the missing text with the same mark.
    if (was_kept) reply.failure.reset();
    return reply;
  }

 private:
  bool is_held(std::string_view service, std::string_view account) const {
    return service == service_ && account == account_;
  }

  std::optional<std::string> memory() {
    std::lock_guard lock(mutex_);
    return memory_;
  }

  std::unique_ptr<SecretStore> keyring_;
  std::string service_;
  std::string account_;
  std::mutex mutex_;
  std::optional<std::string> memory_;  // only while the keyring refused the item
};

// The early answer lives in a future that the first matching read moves out; later reads find it
// invalid and go to `inner_`. The reader thread uses `this`, so the object must outlive it.
class PrefetchingSecretStore final : public PrefetchedSecretStore {
 public:
  PrefetchingSecretStore(std::shared_ptr<SecretStore> inner, std::string_view service, std::string_view account)
      : inner_(std::move(inner)), service_(service), account_(account) {
    std::packaged_task<SecretReply()> task([this] {
      SecretReply reply = inner_->read(service_, account_);
      // Cleared before the future becomes ready, so whoever receives the early answer already sees
      // the flag as false.
      running_ = false;
      return reply;
    });
    // The future has to be taken before the task is moved into the thread.
    early_ = task.get_future();
    reader_ = std::thread(std::move(task));
  }

  // Destroying a std::thread that was not joined ends the program, and the reader still uses
  // `inner_` and the names.
  ~PrefetchingSecretStore() override { reader_.join(); }

  bool early_read_running() const override { return running_; }

  SecretReply read(std::string_view service, std::string_view account) override {
    std::future<SecretReply> early;
    if (is_prefetched(service, account)) {
      std::lock_guard lock(mutex_);
      early = std::move(early_);
    }
    // Waits outside the lock, so a write or removal can still take `mutex_` while the keychain is
    // slow.
    if (early.valid()) return early.get();
    return inner_->read(service, account);
  }

  SecretReply write(std::string_view service, std::string_view account, std::string_view secret) override {
    forget_early_answer(service, account);
    return inner_->write(service, account, secret);
  }

  SecretReply remove(std::string_view service, std::string_view account) override {
    forget_early_answer(service, account);
    return inner_->remove(service, account);
  }

 private:
  bool is_prefetched(std::string_view service, std::string_view account) const {
    return service == service_ && account == account_;
  }

  void forget_early_answer(std::string_view service, std::string_view account) {
    if (!is_prefetched(service, account)) return;
    std::lock_guard lock(mutex_);
    // Drops the answer without waiting for it: a future from a packaged_task does not block when
    // destroyed. The reader runs on and its result is discarded.
    early_ = {};
  }

  std::shared_ptr<SecretStore> inner_;
  std::string service_;
  std::string account_;
  std::mutex mutex_;
  std::future<SecretReply> early_;  // empty once taken or outdated
  std::atomic<bool> running_ = true;
  std::thread reader_;  // last: it starts once everything it reads is in place
};

}  // namespace

// Matches without regard to case by looking for known phrases anywhere in the text; "Item Not
// Found" counts, for example. The text of `kMissingSecretText` matches through its "no matching
// entry".
bool is_missing_keyring_value(std::string_view failure_text) {
  std::string lower(failure_text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("no password") != std::string::npos || lower.find("not found") != std::string::npos ||
         lower.find("no matching entry") != std::string::npos;
}

std::unique_ptr<SecretStore> make_secret_service_store() { return std::make_unique<SecretServiceStore>(); }

std::unique_ptr<SecretStore> hold_without_keyring(std::unique_ptr<SecretStore> keyring, std::string_view service,
                                                  std::string_view account) {
  return std::make_unique<KeyringOrMemory>(std::move(keyring), service, account);
}

// The read starts before this returns, so `inner` must accept calls from the reader thread and
// from callers at the same time.
std::unique_ptr<PrefetchedSecretStore> prefetch_secret(std::shared_ptr<SecretStore> inner, std::string_view service,
                                                       std::string_view account) {
  return std::make_unique<PrefetchingSecretStore>(std::move(inner), service, account);
}

SecretReply InMemorySecretStore::read(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  auto found = items_.find(Key(service, account));
  if (found == items_.end()) return SecretReply::failed(std::string(kMissingSecretText));
  return SecretReply::success(found->second);
}

SecretReply InMemorySecretStore::write(std::string_view service, std::string_view account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  items_[Key(service, account)] = std::string(secret);
  return SecretReply::success();
}

SecretReply InMemorySecretStore::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  // erase returns the number of removed items, so 0 means that the key was absent.
  if (items_.erase(Key(service, account)) == 0) return SecretReply::failed(std::string(kMissingSecretText));
  return SecretReply::success();
}

std::size_t InMemorySecretStore::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace zelk
