#pragma once

// API keys and the cloud session token in the keychain: one global key, one key per model and the
// session token, all under the service `zelk-ai-studio`.

#include <optional>
#include <string>
#include <string_view>

#include "command.hpp"
#include "secret_store.hpp"

namespace zelk {

inline constexpr std::string_view kKeychainService = "zelk-ai-studio";
inline constexpr std::string_view kGlobalApiKeyAccount = "global-api-key";
inline constexpr std::string_view kCloudSessionTokenAccount = "cloud-session-token";
inline constexpr std::string_view kModelApiKeyAccountPrefix = "model-api-key:";
inline constexpr std::string_view kInvalidModelIdText = "无效的模型 ID";
inline constexpr std::size_t kMaxModelIdLength = 128;

// "model-api-key:" + the id trimmed of Unicode white space; nullopt unless the trimmed id is 1 to
// 128 characters of A-Z, a-z, 0-9, ".", "_" and "-".
std::optional<std::string> model_keyring_username(std::string_view model_id);

// The stored secret, or "" when there is none; for an item kept in memory only (see
// `hold_without_keyring`) the object {"value": <secret>, "remembered": false}.
CommandResult read_keyring_value(SecretStore& store, std::string_view account);
// null; for an item kept in memory only, {"remembered": false}.
CommandResult write_keyring_value(SecretStore& store, std::string_view account, std::string_view value);
// Succeeds also when there is nothing to delete.
CommandResult delete_keyring_value(SecretStore& store, std::string_view account);

// get/set/clear_api_key, get/set/clear_model_api_key, get/set/clear_cloud_session_token.
void register_keychain_commands(CommandRegistry& registry);

}  // namespace zelk
