/*
 * Takes a call from the page through a fixed row of checks and hands it to a handler. The caller's
 * origin comes first, then the depth and shape of the JSON arguments. Names that begin with
 * "plugin:" then need a grant and a registered service handler, and other names go to the
 * dispatcher. A call that fails a check is answered with an error through its responder and goes
 * no further. The text helpers, the depth scan and the base64 decoder hold no state.
 */
#include "bridge_router.hpp"

#include <algorithm>

#include "../commands/strict_json.hpp"

namespace zelk {

std::string not_allowed_by_acl_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_supported_text(std::string_view command) {
  return "command not supported by this shell: " + std::string(command);
}

// Counts open brackets without parsing, so the depth is known before a tree is built. Brackets
// inside strings don't count: {"a":"[["} has depth 1. Mismatched brackets are left for the parser
// to refuse.
bool json_nesting_exceeds(std::string_view json, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      // Skips the escaped character, so that \" doesn't end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded. An "=" anywhere else is looked up as a digit, gets -1 and
    // fails the whole text.
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    int quad[4];
    for (int j = 0; j < 4 - padding; ++j)
      if ((quad[j] = value(text[i + static_cast<std::size_t>(j)])) < 0) return std::nullopt;
    // A padded group leaves the end of quad unset, so those entries are read only when the padding
    // allows. "QQ==" gives 16 and 16, bits 0x410000 and the one byte "A"; "QR==" gives 0x411000,
    // whose spare bits are not zero, and is refused.
    const unsigned bits = static_cast<unsigned>(quad[0]) << 18 | static_cast<unsigned>(quad[1]) << 12 |
                          (padding < 2 ? static_cast<unsigned>(quad[2]) << 6 : 0u) |
                          (padding < 1 ? static_cast<unsigned>(quad[3]) : 0u);
    // Bits a padded group does not use must be zero, so each byte string has one encoding.
    if ((padding == 1 && (bits & 0xff)) || (padding == 2 && (bits & 0xffff))) return std::nullopt;
    bytes += static_cast<char>(bits >> 16);
    if (padding < 2) bytes += static_cast<char>(bits >> 8 & 0xff);
    if (padding < 1) bytes += static_cast<char>(bits & 0xff);
  }
  return bytes;
}

// All three must hold: the call came over the main frame's bridge, its window is listed in the
// capability, and its page counts as the local interface.
bool BridgeRouter::admitted(const CallOrigin& origin) const {
  const auto& windows = capability_.windows;
  return origin.from_main_frame_bridge && std::find(windows.begin(), windows.end(), origin.window_label) != windows.end() &&
         is_local_interface_(origin.page_uri);
}

void BridgeRouter::route(RoutedCall call) const {
  const std::string& name = call.command;
  if (!admitted(call.origin)) {
    call.respond(CommandResult::error("command " + name + " not allowed: the caller is not the local interface"));
    return;
  }

  Json args = Json::object();
  // Deeper trees would recurse past the stack when copied or printed.
  if (json_nesting_exceeds(call.args_json, kMaxJsonNesting)) {
    call.respond(CommandResult::error("invalid args for command " + name + ": nested too deeply"));
    return;
  }
  if (!call.args_json.empty()) {
    // With exceptions turned off, bad JSON comes back as a discarded value. Empty text skips the
    // parse and leaves args an empty object.
    args = Json::parse(call.args_json, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      call.respond(CommandResult::error("invalid args for command " + name + ": expected a JSON object"));
      return;
    }
  }

  constexpr std::string_view plugin_prefix = "plugin:";
  if (name.rfind(plugin_prefix, 0) == 0) {
    const auto bar = name.find('|');
    if (bar == std::string::npos) {
      call.respond(CommandResult::error(not_found_text(name)));
      return;
    }
    // "plugin:store|get" splits into the service "store" and the command "get".
    const std::string service = name.substr(plugin_prefix.size(), bar - plugin_prefix.size());
    const std::string command = name.substr(bar + 1);
    // Asked before the handler lookup, so a command without a grant gets the same answer whether
    // or not a handler exists.
    if (!capability_.grants_command(service, command)) {
      call.respond(CommandResult::error(not_allowed_by_acl_text(name)));
      return;
    }
    const ServiceHandler* handler = services_.find(service, command);
    if (!handler) {
      call.respond(CommandResult::error(not_supported_text(name)));
      return;
    }
    ServiceRequest request{.name = name,
                           .args = std::move(args),
                           .binary = call.binary_key ? std::optional<std::string>(std::move(call.binary)) : std::nullopt,
                           .binary_key = call.binary_key.value_or(""),
                           .respond = call.respond};
    (*handler)(std::move(request));
    return;
  }

  // The dispatcher is given call.respond itself, so a copy is kept to answer with when it returns
  // false.
  Responder respond = call.respond;
  if (!dispatcher_.dispatch_command(name, std::move(args), std::move(call.respond)))
    respond(CommandResult::error(not_found_text(name)));
}

}  // namespace zelk
