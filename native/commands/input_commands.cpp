/*
 * Registers one argument-free command whose body calls key_presses_seen() on every request and
 * answers with the count as JSON.
 */
#include "input_commands.hpp"

#include "../host/key_presses.hpp"

namespace zelk {

void register_input_commands(CommandRegistry& registry) {
  registry.push_back({"key_presses_seen", {}, "按键计数", [](const CommandArgs&, CommandServices&) {
                        return CommandResult::ok(Json(key_presses_seen()));
                      }});
}

}  // namespace zelk
