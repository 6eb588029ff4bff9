/*
 * Runs the commands that store, read and clear secrets, calling each command body directly with a
 * chosen secret store behind it. The fixture registers the commands and starts with an in-memory
 * store; tests swap in a store that fails, or one that can be switched off, to see how failures
 * reach the caller. Results are checked twice where it matters: through the commands, and by
 * reading the store itself under the expected account name.
 */
#include "commands/keychain_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/secret_store.hpp"

namespace zelk {
namespace {

// Answers every call with one failure text.
class FailingSecretStore final : public SecretStore {
 public:
  explicit FailingSecretStore(std::string text) : text_(std::move(text)) {}
  // Service and account are ignored, so whatever differs between two answers comes from the
  // command and not from the store.
  SecretReply read(std::string_view, std::string_view) override { return SecretReply::failed(text_); }
  SecretReply write(std::string_view, std::string_view, std::string_view) override {
    return SecretReply::failed(text_);
  }
  SecretReply remove(std::string_view, std::string_view) override { return SecretReply::failed(text_); }

 private:
  std::string text_;
};

// Each test gets a new fixture, and with it an empty memory_ store, so no secret carries over from
// one test to the next.
class KeychainCommands : public ::testing::Test {
 protected:
  KeychainCommands() { register_keychain_commands(registry_); }

  // Finds the command by name and calls its body straight away. The argument list in the spec is
  // not consulted, so a test can pass any Json. An unknown name records a failure and still
  // returns an error result, which lets the caller go on.
  CommandResult run(std::string_view name, Json args = Json::object()) {
    for (const auto& spec : registry_) {
      if (spec.name == name) return spec.body(CommandArgs(std::move(args)), services_);
    }
    ADD_FAILURE() << "not registered: " << name;
    return CommandResult::error("not registered");
  }

  // The store is borrowed: it has to outlive every run() that follows, until another one is set.
  void use_store(SecretStore* store) { services_.secrets = store; }

  CommandRegistry registry_;
  InMemorySecretStore memory_;
  ShellScopes scopes_;
  AppPaths paths_;
  // Declared last because it is built from scopes_, paths_ and memory_, and members are
  // initialised in the order of declaration.
  CommandServices services_{scopes_, paths_, &memory_};
};

TEST_F(KeychainCommands, RegistersTheNineCommandsWithTheirArguments) {
  std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"get_api_key", {}},
      {"set_api_key", {"value"}},
      {"clear_api_key", {}},
      {"get_cloud_session_token", {}},
      {"set_cloud_session_token", {"value"}},
      {"clear_cloud_session_token", {}},
      {"get_model_api_key", {"modelId"}},
      {"set_model_api_key", {"modelId", "value"}},
      {"clear_model_api_key", {"modelId"}},
  };
  // The loop below indexes both lists, so a difference in size has to end the test here. Names are
  // compared position by position, which makes the order of registration part of the check.
  ASSERT_EQ(registry_.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(registry_[i].name, expected[i].first);
    std::vector<std::string> keys;
    for (const auto& arg : registry_[i].args) {
      EXPECT_EQ(arg.type, ArgType::String);
      keys.emplace_back(arg.key);
    }
    EXPECT_EQ(keys, expected[i].second) << expected[i].first;
  }
}

TEST_F(KeychainCommands, ModelIdsAreTrimmedAndCheckedBeforeTheKeychainIsTouched) {
  struct Case {
    std::string model_id;
    std::string account;  // empty: refused
  };
  // Blanks are trimmed from both ends only, Unicode ones such as U+3000 and U+00A0 included; one
  // inside the id refuses it. The limit of 128 applies after trimming: 128 letters between two
  // spaces pass, 129 letters do not. Slashes, letters outside ASCII and bytes that are not UTF-8
  // are refused too.
  const std::vector<Case> cases = {
      {"gpt-4o", "model-api-key:gpt-4o"},
      {"  gpt-4o\t\n", "model-api-key:gpt-4o"},
      {"\u3000gpt-4o\u3000", "model-api-key:gpt-4o"},
      {"\u00a0A.b_c-9\u2003", "model-api-key:A.b_c-9"},
      {std::string(128, 'm'), "model-api-key:" + std::string(128, 'm')},
      {" " + std::string(128, 'm') + " ", "model-api-key:" + std::string(128, 'm')},
      {std::string(129, 'm'), ""},
      {"gpt 4o", ""},
      {"gpt\u30004o", ""},
      {"vendor/model", ""},
      {"模型", ""},
      {"caf\u00e9", ""},
      {"", ""},
      {"   \t", ""},
      {"\u3000", ""},
      {"\xff\xfe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model_id);
    InMemorySecretStore store;
    // A new store for each case makes size() show what this case alone wrote: one item when
    // accepted, none when refused.
    use_store(&store);
    EXPECT_EQ(model_keyring_username(c.model_id).value_or(""), c.account);

    CommandResult set = run("set_model_api_key", {{"modelId", c.model_id}, {"value", "sk-1"}});
    CommandResult get = run("get_model_api_key", {{"modelId", c.model_id}});
    if (c.account.empty()) {
      for (const CommandResult* result : {&set, &get}) {
        ASSERT_FALSE(result->is_ok());
        EXPECT_EQ(result->error_text(), kInvalidModelIdText);
      }
      CommandResult clear = run("clear_model_api_key", {{"modelId", c.model_id}});
      ASSERT_FALSE(clear.is_ok());
      EXPECT_EQ(clear.error_text(), kInvalidModelIdText);
      EXPECT_EQ(store.size(), 0u);
    } else {
      ASSERT_TRUE(set.is_ok()) << set.error_text();
      ASSERT_TRUE(get.is_ok());
      EXPECT_EQ(get.value(), "sk-1");
      // Reading past the commands shows that the item lies under the trimmed account name. A get
      // through the commands would trim in the same way and could not reveal a wrong name.
      EXPECT_EQ(store.read(kKeychainService, c.account).value, "sk-1");
      EXPECT_EQ(store.size(), 1u);
    }
  }
}

// One row for each kind of secret, so that the same sequence of get, set and clear can run over
// all of them.
struct AccountCommands {
  std::string get, set, clear;
  Json extra;  // arguments that pick the account
  std::string account;
};

TEST_F(KeychainCommands, EachAccountReadsMissingAsEmptyAndStoresSecretsUnchanged) {
  // The model id carries blanks on purpose: its account must come out as model-api-key:m-1.
  const std::vector<AccountCommands> families = {
      {"get_api_key", "set_api_key", "clear_api_key", Json::object(), "global-api-key"},
      {"get_cloud_session_token", "set_cloud_session_token", "clear_cloud_session_token", Json::object(),
       "cloud-session-token"},
      {"get_model_api_key", "set_model_api_key", "clear_model_api_key", {{"modelId", " m-1 "}}, "model-api-key:m-1"},
  };
  std::string secret = "  sk-\u5bc6\u94a5 with blanks \t";
  // The zero byte is appended as a character because inside the literal it would end the text.
  // Together with the outer blanks and the non-ASCII letters it shows that secrets, unlike model
  // ids, are neither trimmed nor cut short.
  secret += '\0';
  secret += "tail ";
  for (const auto& family : families) {
    SCOPED_TRACE(family.get);
    Json with_value = family.extra;
    with_value["value"] = secret;

    // A missing item is an ordinary state: reading it gives an empty string, and clearing it below
    // succeeds with null.
    CommandResult before = run(family.get, family.extra);
    ASSERT_TRUE(before.is_ok());
    EXPECT_EQ(before.value(), "");

    CommandResult clear_missing = run(family.clear, family.extra);
    ASSERT_TRUE(clear_missing.is_ok());
    EXPECT_TRUE(clear_missing.value().is_null());

    CommandResult set = run(family.set, with_value);
    ASSERT_TRUE(set.is_ok());
    EXPECT_TRUE(set.value().is_null());
    EXPECT_EQ(run(family.get, family.extra).value(), secret);
    EXPECT_EQ(memory_.read(kKeychainService, family.account).value, secret);

    // A second set replaces the item.
    with_value["value"] = "second";
    ASSERT_TRUE(run(family.set, with_value).is_ok());
    EXPECT_EQ(run(family.get, family.extra).value(), "second");

    ASSERT_TRUE(run(family.clear, family.extra).is_ok());
    EXPECT_EQ(run(family.get, family.extra).value(), "");
  }
  // The three families share memory_, so an empty store at the end proves that each clear removed
  // the item its own set had written.
  EXPECT_EQ(memory_.size(), 0u);
}

TEST_F(KeychainCommands, BackendFailuresPassThroughUnlessTheyMeanNoItem) {
  const std::string locked = "Platform secure storage failure: Cannot create an item in a locked collection";
  FailingSecretStore failing(locked);
  use_store(&failing);
  // Reads, writes and removals all have to hand on the store's own text unchanged, with no default
  // value and no success in its place.
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"get_api_key", Json::object()},
           {"set_api_key", {{"value", "x"}}},
           {"clear_api_key", Json::object()},
           {"get_model_api_key", {{"modelId", "m"}}},
           {"set_model_api_key", {{"modelId", "m"}, {"value", "x"}}},
           {"clear_model_api_key", {{"modelId", "m"}}},
           {"set_cloud_session_token", {{"value", "x"}}},
       }) {
    CommandResult result = run(name, args);
    ASSERT_FALSE(result.is_ok()) << name;
    EXPECT_EQ(result.error_text(), locked) << name;
  }

  // Another backend's wording of a missing item still reads as "" and clears as success.
  FailingSecretStore missing("Item not found");
  use_store(&missing);
  EXPECT_EQ(run("get_api_key").value(), "");
  EXPECT_TRUE(run("clear_model_api_key", {{"modelId", "m"}}).is_ok());
  // A write has no missing case: the text is an error.
  EXPECT_EQ(run("set_api_key", {{"value", "x"}}).error_text(), "Item not found");
}

// A keyring that can stop answering, as when no Secret Service runs on the bus.
class SwitchableKeyring final : public SecretStore {
 public:
  // Keeps a reference to the items, so the test can still inspect them after this wrapper has been
  // moved into the store under test.
  explicit SwitchableKeyring(InMemorySecretStore& items) : items_(items) {}
  SecretReply read(std::string_view service, std::string_view account) override {
    return down ? refused() : items_.read(service, account);
  }
  SecretReply write(std::string_view service, std::string_view account, std::string_view secret) override {
    return down ? refused() : items_.write(service, account, secret);
  }
  SecretReply remove(std::string_view service, std::string_view account) override {
    return down ? refused() : items_.remove(service, account);
  }
  // Starts switched off: until a test clears this flag, each call is refused and the items stay
  // untouched.
  bool down = true;

 private:
  static SecretReply refused() {
    return SecretReply::failed("The name org.freedesktop.secrets was not provided by any .service files");
  }
  InMemorySecretStore& items_;
};

TEST_F(KeychainCommands, WithoutAKeyringTheSessionTokenLivesInTheProcessAndSaysSo) {
  InMemorySecretStore keyring_items;
  auto keyring = std::make_unique<SwitchableKeyring>(keyring_items);
  // Taken before the move below, because the unique_ptr is empty afterwards. It is the only way
  // left to switch the keyring while the store owns it.
  SwitchableKeyring& switchable = *keyring;
  auto store = hold_without_keyring(std::move(keyring), kKeychainService, kCloudSessionTokenAccount);
  use_store(store.get());
  // The answer to a get has two shapes: a plain string when the token is in the keyring, and an
  // object with remembered set to false when it is not.
  const Json forgotten_empty = {{"value", ""}, {"remembered", false}};

  struct Step {
    bool keyring_down;
    std::string command;
    Json args;
    Json answer;
  };
  // The steps build on each other. tok-1 is set with the keyring down and stays in memory even
  // when the keyring returns; setting tok-2 then reaches the keyring, so the reply is null and the
  // next get gives a plain string. tok-3 finds the keyring down again and is held in memory until
  // the clear.
  const std::vector<Step> steps = {
      {true, "get_cloud_session_token", Json::object(), forgotten_empty},
      {true, "set_cloud_session_token", {{"value", "tok-1"}}, {{"remembered", false}}},
      // what a page reload reads
      {true, "get_cloud_session_token", Json::object(), {{"value", "tok-1"}, {"remembered", false}}},
      // the keyring coming back does not hide that the token is only in memory
      {false, "get_cloud_session_token", Json::object(), {{"value", "tok-1"}, {"remembered", false}}},
      {false, "set_cloud_session_token", {{"value", "tok-2"}}, nullptr},
      {false, "get_cloud_session_token", Json::object(), "tok-2"},
      {true, "set_cloud_session_token", {{"value", "tok-3"}}, {{"remembered", false}}},
      {true, "clear_cloud_session_token", Json::object(), nullptr},
      {true, "get_cloud_session_token", Json::object(), forgotten_empty},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(std::to_string(i) + " " + step.command);
    // The switch is set before the command runs, so each step meets the keyring in the state its
    // row names.
    switchable.down = step.keyring_down;
    CommandResult result = run(step.command, step.args);
    ASSERT_TRUE(result.is_ok()) << result.error_text();
    EXPECT_EQ(result.value(), step.answer);
  }
  // tok-3 and the clear both ran while the keyring refused calls, so its item is still the one
  // written in step 4.
  EXPECT_EQ(keyring_items.read(kKeychainService, kCloudSessionTokenAccount).value, "tok-2");

  // Keys the settings say are in the keyring are never kept in memory in its place.
  switchable.down = true;
  // hold_without_keyring was given the session token's account alone, so for other accounts a
  // refused call stays an error.
  EXPECT_FALSE(run("set_api_key", {{"value", "sk"}}).is_ok());
  EXPECT_FALSE(run("set_model_api_key", {{"modelId", "m"}, {"value", "sk"}}).is_ok());
  EXPECT_FALSE(run("get_api_key").is_ok());
}

TEST(KeychainMissingValue, RecognisesTheMissingItemTexts) {
  // Matching ignores case and accepts longer sentences around the known wording, as in "No
  // password found for that account". Failures of the keyring itself, and an empty text, do not
  // count as a missing item.
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(kMissingSecretText), true},
      {"NO MATCHING ENTRY", true},
      {"No password found for that account", true},
      {"Item Not Found", true},
      {"Cannot autolaunch D-Bus without X11 $DISPLAY", false},
      {"Cannot create an item in a locked collection", false},
      {"The name org.freedesktop.secrets was not provided by any .service files", false},
      {"", false},
  };
  for (const auto& [text, missing] : cases) EXPECT_EQ(is_missing_keyring_value(text), missing) << text;
}

}  // namespace
}  // namespace zelk
