/*
 * Drives the get, set and clear commands for model keys against a live Secret Service, then checks
 * the stored item from outside with a separate attribute search. The commands are taken from a
 * local registry and run with services that hold a bare pointer to the store, so the store has to
 * outlive them. All steps work on one keyring item and depend on their order: absent, created,
 * replaced, removed.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "commands/keychain_commands.hpp"
#include "commands/secret_store.hpp"
#include "host/gobject_ptr.hpp"

namespace zelk {
namespace {

// Needs a running, unlocked Secret Service; secret_service_session.sh starts a private one and sets
// ZELK_SECRET_SERVICE_TEST. Never run against the user's own keyring.
bool secret_service_test_enabled() {
  const char* flag = std::getenv("ZELK_SECRET_SERVICE_TEST");
  return flag && std::string_view(flag) == "1";
}

// Looks the item up by its attributes alone, without our schema, as another tool would.
std::optional<std::string> find_item_secret(const std::string& account) {
  // The table is made without destroy functions, so it only borrows its strings; account must stay
  // alive until the search has returned.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("zelk-ai-studio"));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GError* raw_error = nullptr;
  // SECRET_SEARCH_ALL lets a duplicate show up in the count below, since without it a search
  // yields at most one item. The load flag is needed for secret_item_get_secret to have a value to
  // return.
  GList* items = secret_service_search_sync(
      nullptr, nullptr, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &raw_error);
  g_hash_table_unref(attributes);
  GErrorPtr error(raw_error);
  // The streamed message is evaluated only when the expectation fails, so a null error is not
  // dereferenced here.
  EXPECT_FALSE(error) << error->message;
  std::optional<std::string> secret;
  if (items) {
    EXPECT_EQ(g_list_length(items), 1u);
    if (SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data))) {
      gsize length = 0;
      const gchar* data = secret_value_get(value, &length);
      // Copied with its explicit length before the unref, because data belongs to value.
      secret = std::string(data, length);
      secret_value_unref(value);
    }
  }
  g_list_free_full(items, g_object_unref);
  return secret;
}

TEST(SecretServiceStore, SetsReadsAndClearsAModelKey) {
  if (!secret_service_test_enabled()) GTEST_SKIP() << "runs under secret_service_session.sh";
  auto store = make_secret_service_store();
  CommandRegistry registry;
  register_keychain_commands(registry);
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths, store.get()};
  auto run = [&](std::string_view name, Json args) {
    for (const auto& spec : registry) {
      if (spec.name == name) return spec.body(CommandArgs(std::move(args)), services);
    }
    return CommandResult::error("not registered");
  };
  // The blanks around the id must not reach the account name below, while the blanks inside the
  // secret must survive unchanged.
  const Json model = {{"modelId", "  integration.model-1 "}};
  const std::string account = "model-api-key:integration.model-1";
  const std::string secret = " sk-\u5bc6\u94a5 with blanks ";

  CommandResult before = run("get_model_api_key", model);
  ASSERT_TRUE(before.is_ok()) << before.error_text();
  EXPECT_EQ(before.value(), "");
  // Clearing a key that was never stored counts as success.
  CommandResult clear_missing = run("clear_model_api_key", model);
  ASSERT_TRUE(clear_missing.is_ok()) << clear_missing.error_text();

  Json with_value = model;
  with_value["value"] = secret;
  CommandResult set = run("set_model_api_key", with_value);
  ASSERT_TRUE(set.is_ok()) << set.error_text();
  CommandResult read = run("get_model_api_key", model);
  ASSERT_TRUE(read.is_ok()) << read.error_text();
  EXPECT_EQ(read.value(), secret);
  EXPECT_EQ(find_item_secret(account), secret);

  // A second set must overwrite the item: a second item under the same account would fail the
  // count in find_item_secret.
  with_value["value"] = "replaced";
  ASSERT_TRUE(run("set_model_api_key", with_value).is_ok());
  EXPECT_EQ(find_item_secret(account), "replaced");

  CommandResult clear = run("clear_model_api_key", model);
  ASSERT_TRUE(clear.is_ok()) << clear.error_text();
  EXPECT_EQ(run("get_model_api_key", model).value(), "");
  EXPECT_EQ(find_item_secret(account), std::nullopt);
}

}  // namespace
}  // namespace zelk
