#pragma once

#include <functional>
#include <string>

#include "../../config/capability.hpp"
#include "dispatcher.hpp"
#include "services.hpp"

namespace zelk {

// Who called: the window's label, the main frame's address when the call arrived, and whether the
// message carried the main frame's bridge secret (no other frame holds it).
struct CallOrigin {
  std::string window_label;
  std::string page_uri;
  bool from_main_frame_bridge = false;
};

struct RoutedCall {
  std::string command;
  std::string args_json;
  std::optional<std::string> binary_key;
  std::string binary;
  CallOrigin origin;
  Responder respond;
};

// Admission, ACL and routing of every bridge call: "plugin:<service>|<command>" to the shell's
// services, every other name to the own-command dispatcher. Every call gets exactly one answer.
class BridgeRouter {
 public:
  using LocalPageTest = std::function<bool(const std::string& uri)>;

  BridgeRouter(const config::Capability& capability, CommandDispatcher& dispatcher, const ServiceTable& services,
               LocalPageTest is_local_interface)
      : capability_(capability),
        dispatcher_(dispatcher),
        services_(services),
        is_local_interface_(std::move(is_local_interface)) {}

  void route(RoutedCall call) const;

 private:
  bool admitted(const CallOrigin& origin) const;

  const config::Capability& capability_;
  CommandDispatcher& dispatcher_;
  const ServiceTable& services_;
  LocalPageTest is_local_interface_;
};

std::string not_allowed_by_acl_text(std::string_view command);
// True when `json` nests arrays and objects deeper than `limit` (checked on the text, before a
// tree is built).
bool json_nesting_exceeds(std::string_view json, int limit);
// Padded standard Base64 only; nullopt for anything else.
std::optional<std::string> decode_base64_strict(std::string_view text);
std::string not_supported_text(std::string_view command);

}  // namespace zelk
