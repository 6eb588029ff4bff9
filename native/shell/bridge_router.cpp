#include "bridge_router.hpp"

#include <algorithm>

namespace zelk {

std::string not_allowed_by_acl_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_supported_text(std::string_view command) {
  return "command not supported by this shell: " + std::string(command);
}

bool BridgeRouter::admitted(const CallOrigin& origin) const {
  const auto& windows = capability_.windows;
  return std::find(windows.begin(), windows.end(), origin.window_label) != windows.end() &&
         is_local_interface_(origin.page_uri);
}

void BridgeRouter::route(RoutedCall call) const {
  const std::string& name = call.command;
  if (!admitted(call.origin)) {
    call.respond(CommandResult::error("command " + name + " not allowed: the caller is not the local interface"));
    return;
  }

  Json args = Json::object();
  if (!call.args_json.empty()) {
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
    const std::string service = name.substr(plugin_prefix.size(), bar - plugin_prefix.size());
    const std::string command = name.substr(bar + 1);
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

  Responder respond = call.respond;
  if (!dispatcher_.dispatch_command(name, std::move(args), std::move(call.respond)))
    respond(CommandResult::error(not_found_text(name)));
}

}  // namespace zelk
