/*
 * Looks up the program's own commands and runs them on worker lanes. dispatch_command() finds the
 * spec, picks the lane and queues run(), which checks the arguments, calls the body and turns
 * exceptions into error results; the lane's completion callback passes the result to the
 * responder. Queued work holds `this` and a pointer into the registry, so the dispatcher must
 * outlive it and the registry must not change.
 */
#include "dispatcher.hpp"

#include <exception>

namespace zelk {

std::string not_found_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

CommandDispatcher::CommandDispatcher(CommandRegistry registry, CommandServices services, WorkerPool& short_lane,
                                     WorkerPool& long_lane)
    : registry_(std::move(registry)), services_(services), short_lane_(short_lane), long_lane_(long_lane) {}

const CommandSpec* CommandDispatcher::find(std::string_view name) const {
  for (const auto& spec : registry_)
    if (spec.name == name) return &spec;
  return nullptr;
}

// Checks in table order and stops at the first problem. A null value counts as present and then
// fails as the wrong type for a string or number. Keys the table does not name are ignored.
std::optional<std::string> CommandDispatcher::argument_error(const CommandSpec& spec, const Json& args) {
  for (const auto& arg : spec.args) {
    const std::string key(arg.key);
    if (!args.is_object() || !args.contains(key))
      return invalid_args_text(arg.key, spec.name, "command " + std::string(spec.name) + " missing required key " + key);
    const Json& value = args.at(key);
    if (arg.type == ArgType::String && !value.is_string())
      return invalid_args_text(arg.key, spec.name, "invalid type: " + std::string(value.type_name()) + ", expected a string");
    if (arg.type == ArgType::Number && !value.is_number())
      return invalid_args_text(arg.key, spec.name, "invalid type: " + std::string(value.type_name()) + ", expected a number");
  }
  return std::nullopt;
}

CommandResult CommandDispatcher::run(const CommandSpec& spec, const Json& args, CommandServices& services) {
  if (auto error = argument_error(spec, args)) return CommandResult::error(*error);
  // Stops a throwing body here, so the caller still gets a result carrying the command's failure
  // label.
  try {
    return spec.body(CommandArgs(args), services);
  } catch (const std::exception& error) {
    return CommandResult::error(std::string(spec.failure_label) + "任务异常：" + error.what());
  } catch (...) {
    return CommandResult::error(std::string(spec.failure_label) + "任务异常：未知错误");
  }
}

bool CommandDispatcher::dispatch_command(const std::string& name, Json args, Responder respond) {
  // No own command name is shorter than 10 or longer than 31 characters.
  if (name.size() < 10 || name.size() > 31) return false;
  const CommandSpec* spec = find(name);
  if (!spec) return false;
  // Queued straight onto its own lane: a long command waiting for a thread holds no short one.
  WorkerPool& lane = spec->lane == CommandLane::Long ? long_lane_ : short_lane_;
  lane.run([spec, args = std::move(args), this] { return run(*spec, args, services_); },
            [respond = std::move(respond)](CommandResult result) { respond(result); });
  return true;
}

}  // namespace zelk
