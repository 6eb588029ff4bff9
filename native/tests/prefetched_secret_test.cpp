/*
 * Checks a store wrapper that starts reading one keychain item before anyone asks for it. The
 * tests wrap a fake inner store with prefetch_secret, act through the wrapper or behind it, and
 * compare the reply with what the inner store holds. The early answer may serve one read at most,
 * and a write or remove of the same item through the wrapper must win over it. Seeding comes
 * before the wrap, because the early read can run as soon as the wrapper exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "commands/secret_store.hpp"

namespace zelk {
namespace {

constexpr std::string_view kService = "svc";
constexpr std::string_view kAccount = "token";

// An in-memory store that counts the backend reads of the prefetched item.
class CountingStore final : public SecretStore {
 public:
  SecretReply read(std::string_view service, std::string_view account) override {
    if (service == kService && account == kAccount) ++prefetched_reads;
    return items.read(service, account);
  }
  SecretReply write(std::string_view service, std::string_view account, std::string_view secret) override {
    return items.write(service, account, secret);
  }
  SecretReply remove(std::string_view service, std::string_view account) override {
    return items.remove(service, account);
  }

  InMemorySecretStore items;
  // Atomic because the early read can run on another thread than the test's own reads.
  std::atomic<int> prefetched_reads = 0;
};

TEST(PrefetchedSecret, TheFirstReadTakesTheEarlyAnswerAndLaterReadsAskTheStore) {
  auto inner = std::make_shared<CountingStore>();
  inner->items.write(kService, kAccount, "at start");
  auto store = prefetch_secret(inner, kService, kAccount);

  EXPECT_EQ(store->read(kService, kAccount).value, "at start");
  EXPECT_EQ(inner->prefetched_reads, 1);  // the early read only

  // Written straight to the inner items, so the wrapper gets no sign of the change. Only a fresh
  // read of the store can return it, which raises the count from 1 to 2.
  inner->items.write(kService, kAccount, "changed behind its back");
  EXPECT_EQ(store->read(kService, kAccount).value, "changed behind its back");
  EXPECT_EQ(inner->prefetched_reads, 2);
}

TEST(PrefetchedSecret, AChangeBeforeTheFirstReadIsNeverHiddenByTheEarlyAnswer) {
  struct Case {
    const char* name;
    // Acts on the wrapper, not on the inner store, so the wrapper sees the change pass through.
    std::function<void(SecretStore&)> before_read;
    bool found;
    std::string value;
  };
  const Case cases[] = {
      {"nothing", [](SecretStore&) {}, true, "at start"},
      {"write", [](SecretStore& store) { store.write(kService, kAccount, "signed in"); }, true, "signed in"},
      {"remove", [](SecretStore& store) { store.remove(kService, kAccount); }, false, ""},
      {"write of another account", [](SecretStore& store) { store.write(kService, "other", "x"); }, true, "at start"},
      {"write of another service", [](SecretStore& store) { store.write("other", kAccount, "x"); }, true, "at start"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    auto inner = std::make_shared<CountingStore>();
    inner->items.write(kService, kAccount, "at start");
    auto store = prefetch_secret(inner, kService, kAccount);
    each.before_read(*store);
    const SecretReply reply = store->read(kService, kAccount);
    EXPECT_EQ(reply.ok(), each.found);
    EXPECT_EQ(reply.value, each.value);
  }
}

TEST(PrefetchedSecret, OtherItemsAndFailuresPassThrough) {
  auto inner = std::make_shared<CountingStore>();
  inner->items.write(kService, "other", "theirs");
  auto store = prefetch_secret(inner, kService, kAccount);
  EXPECT_EQ(store->read(kService, "other").value, "theirs");
  const SecretReply missing = store->read(kService, kAccount);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(*missing.failure, kMissingSecretText);
  EXPECT_TRUE(store->write(kService, kAccount, "new").ok());
  EXPECT_EQ(inner->items.read(kService, kAccount).value, "new");
}

// A keychain whose read of the prefetched item answers only when the test says so.
class HeldStore final : public SecretStore {
 public:
  // Blocks the reading thread until answer is set. A promise hands out its future once, so a
  // second read of this store would throw std::future_error.
  SecretReply read(std::string_view, std::string_view) override { return answer.get_future().get(); }
  SecretReply write(std::string_view, std::string_view, std::string_view) override { return SecretReply::success(); }
  SecretReply remove(std::string_view, std::string_view) override { return SecretReply::success(); }

  std::promise<SecretReply> answer;
};

TEST(PrefetchedSecret, TheEarlyReadCountsAsRunningUntilTheKeychainAnswers) {
  auto inner = std::make_shared<HeldStore>();
  auto store = prefetch_secret(inner, kService, kAccount);
  EXPECT_TRUE(store->early_read_running());
  // The flag is checked before this line because the early read cannot finish until the promise is
  // set. The read below must wait for that same answer; a second read of the inner store would
  // throw.
  inner->answer.set_value(SecretReply::success("late"));
  EXPECT_EQ(store->read(kService, kAccount).value, "late");
  EXPECT_FALSE(store->early_read_running());
}

}  // namespace
}  // namespace zelk
