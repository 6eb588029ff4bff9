#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "../commands/command.hpp"
#include "../host/worker_pool.hpp"

namespace zelk {

using Responder = std::function<void(const CommandResult&)>;

// The program's own commands: exact names, arguments decoded by key in table order, bodies on the
// worker lane their spec names, exactly one answer per call (delivered on the main loop).
class CommandDispatcher {
 public:
  CommandDispatcher(CommandRegistry registry, CommandServices services, WorkerPool& short_lane, WorkerPool& long_lane);

  // False when `name` is not an own command; the caller answers "not found" then.
  bool dispatch_command(const std::string& name, Json args, Responder respond);

  const CommandSpec* find(std::string_view name) const;

  // The "invalid args" text for the first missing or mistyped argument, or nullopt.
  static std::optional<std::string> argument_error(const CommandSpec& spec, const Json& args);
  // Runs a spec's body synchronously (decode + body + failure text); used by the pool and tests.
  static CommandResult run(const CommandSpec& spec, const Json& args, CommandServices& services);

 private:
  CommandRegistry registry_;
  CommandServices services_;
  WorkerPool& short_lane_;
  WorkerPool& long_lane_;
};

std::string not_found_text(std::string_view command);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

}  // namespace zelk
