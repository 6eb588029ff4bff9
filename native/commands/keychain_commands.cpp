/*
 * Registers the commands that read, write and delete secrets in the SecretStore of the command
 * services. Commands for a fixed account carry its name in their lambda, while those for a model
 * first turn `modelId` into an account name through model_keyring_username, which trims and
 * validates it. Both routes pass through with_store, which answers with an error when there is no
 * store, and end in the read, write or delete function that turns a SecretReply into a
 * CommandResult. Those functions treat a missing item as success for reads and deletes, and reads
 * and writes mark an item that is held for the session only.
 */
#include "keychain_commands.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "secret_store.hpp"

namespace zelk {

namespace {

// Code points with the Unicode White_Space property.
constexpr std::array<char32_t, 25> kUnicodeWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_unicode_white_space(char32_t code_point) {
  return std::find(kUnicodeWhiteSpace.begin(), kUnicodeWhiteSpace.end(), code_point) != kUnicodeWhiteSpace.end();
}

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

// The code point of `sequence` when it is exactly one well-formed UTF-8 sequence.
std::optional<char32_t> decode_utf8_sequence(std::string_view sequence) {
  if (sequence.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(sequence[0]);
  const std::size_t length = utf8_sequence_length(lead);
  // The length the lead byte announces must equal the whole input, so a cut-off sequence and
  // surplus bytes are both refused. The second test refuses a lone byte of 0x80 or above, which
  // utf8_sequence_length also reports as length 1.
  if (length != sequence.size() || (length == 1 && lead >= 0x80)) return std::nullopt;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. For E3 80 80 this gives 3, and two shifts by six bits make it 0x3000, the ideographic
  // space.
  char32_t code_point = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(sequence[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return code_point;
}

// Removes whole code points from both ends and stops at the first that is not white space or does
// not decode. The result is a view into the caller's bytes and lives no longer than they do.
std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = std::min(utf8_sequence_length(static_cast<unsigned char>(text.front())), text.size());
    auto code_point = decode_utf8_sequence(text.substr(0, length));
    if (!code_point || !is_unicode_white_space(*code_point)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to reach the lead byte of the last code
    // point. With "a" followed by E3 80 80, `start` moves from 3 to 1 and the three bytes are cut
    // together.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto code_point = decode_utf8_sequence(text.substr(start));
    if (!code_point || !is_unicode_white_space(*code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// Explicit ASCII ranges keep the answer independent of the locale, and bytes of multi-byte
// characters fail every test.
bool is_model_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// A shell without a keychain layer answers every keychain command with this.
constexpr std::string_view kNoSecretStoreText = "no secret store is available";

template <class Body>
CommandResult with_store(CommandServices& services, Body body) {
  if (!services.secrets) return CommandResult::error(std::string(kNoSecretStoreText));
  return body(*services.secrets);
}

// The three commands of one fixed account.
void register_account_commands(CommandRegistry& registry, std::string_view get_name, std::string_view set_name,
                               std::string_view clear_name, std::string_view account) {
  // The lambda keeps only a view of the account name, so the characters must outlive the registry;
  // the callers pass constants with static storage.
  registry.push_back({get_name, {}, "读取钥匙串", [account](const CommandArgs&, CommandServices& services) {
                        return with_store(services,
                                          [&](SecretStore& store) { return read_keyring_value(store, account); });
                      }});
  registry.push_back({set_name,
                      {{"value", ArgType::String}},
                      "写入钥匙串",
                      [account](const CommandArgs& args, CommandServices& services) {
                        return with_store(services, [&](SecretStore& store) {
                          return write_keyring_value(store, account, args.string("value"));
                        });
                      }});
  registry.push_back({clear_name, {}, "删除钥匙串", [account](const CommandArgs&, CommandServices& services) {
                        return with_store(services,
                                          [&](SecretStore& store) { return delete_keyring_value(store, account); });
                      }});
}

// Runs `operation` on the account of the call's `modelId`; an invalid id never reaches the store.
template <class Operation>
CommandResult with_model_account(const CommandArgs& args, CommandServices& services, Operation operation) {
  // The id is checked before the store, so a bad id gets its own error text even in a shell
  // without a store.
  auto account = model_keyring_username(args.string("modelId"));
  if (!account) return CommandResult::error(std::string(kInvalidModelIdText));
  return with_store(services, [&](SecretStore& store) { return operation(store, *account); });
}

}  // namespace

std::optional<std::string> model_keyring_username(std::string_view model_id) {
  const std::string_view trimmed = trim_unicode_white_space(model_id);
  // The limit applies after trimming and before the prefix is added. The allowed characters are
  // all single bytes, so for an accepted id the byte count is also the character count.
  if (trimmed.empty() || trimmed.size() > kMaxModelIdLength) return std::nullopt;
  if (!std::all_of(trimmed.begin(), trimmed.end(), is_model_id_character)) return std::nullopt;
  return std::string(kModelApiKeyAccountPrefix) + std::string(trimmed);
}

namespace {

// An item the keyring did not take is named in the answer, so the page can say that it ends with
// the process: {"value": ..., "remembered": false} for a read, {"remembered": false} for a write.
Json session_only_answer(Json answer) {
  answer["remembered"] = false;
  return answer;
}

}  // namespace

CommandResult read_keyring_value(SecretStore& store, std::string_view account) {
  SecretReply reply = store.read(kKeychainService, account);
  // A missing item is not an error here: it falls through and is answered as an empty string.
  // Other failures return their own text, and `failure` is read only once ok() has ruled success
  // out.
  if (!reply.ok() && !is_missing_keyring_value(*reply.failure)) return CommandResult::error(std::move(*reply.failure));
  std::string value = reply.ok() ? std::move(reply.value) : std::string();
  // The answer has two shapes, a plain string or an object, and the page must handle both.
  if (reply.session_only) return CommandResult::ok(session_only_answer(Json{{"value", std::move(value)}}));
  return CommandResult::ok(std::move(value));
}

CommandResult write_keyring_value(SecretStore& store, std::string_view account, std::string_view value) {
  SecretReply reply = store.write(kKeychainService, account, value);
  if (!reply.ok()) return CommandResult::error(std::move(*reply.failure));
  return CommandResult::ok(reply.session_only ? session_only_answer(Json::object()) : Json(nullptr));
}

CommandResult delete_keyring_value(SecretStore& store, std::string_view account) {
  SecretReply reply = store.remove(kKeychainService, account);
  // A missing item already meets the goal of the call, so repeating a delete succeeds.
  if (reply.ok() || is_missing_keyring_value(*reply.failure)) return CommandResult::ok();
  return CommandResult::error(std::move(*reply.failure));
}

void register_keychain_commands(CommandRegistry& registry) {
  register_account_commands(registry, "get_api_key", "set_api_key", "clear_api_key", kGlobalApiKeyAccount);
  register_account_commands(registry, "get_cloud_session_token", "set_cloud_session_token", "clear_cloud_session_token",
                            kCloudSessionTokenAccount);

  registry.push_back({"get_model_api_key",
                      {{"modelId", ArgType::String}},
                      "读取钥匙串",
                      [](const CommandArgs& args, CommandServices& services) {
                        return with_model_account(args, services, read_keyring_value);
                      }});
  registry.push_back({"set_model_api_key",
                      {{"modelId", ArgType::String}, {"value", ArgType::String}},
                      "写入钥匙串",
                      [](const CommandArgs& args, CommandServices& services) {
                        const std::string value = args.string("value");
                        return with_model_account(args, services, [&](SecretStore& store, const std::string& account) {
                          return write_keyring_value(store, account, value);
                        });
                      }});
  registry.push_back({"clear_model_api_key",
                      {{"modelId", ArgType::String}},
                      "删除钥匙串",
                      [](const CommandArgs& args, CommandServices& services) {
                        return with_model_account(args, services, delete_keyring_value);
                      }});
}

}  // namespace zelk
