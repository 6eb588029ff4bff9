/*
 * Maps service and command names to handlers and reads arguments for those handlers. string_arg
 * answers the request itself on failure, so a handler that gets nullopt must return without
 * responding again; bool_arg falls back silently.
 */
#include "services.hpp"

#include <algorithm>

namespace zelk {

void ServiceTable::add(const std::string& service, const std::string& command, ServiceHandler handler) {
  if (std::find(order_.begin(), order_.end(), service) == order_.end()) order_.push_back(service);
  // Adding the same pair again replaces its handler, while the service keeps its first place in
  // the order.
  handlers_[service][command] = std::move(handler);
}

const ServiceHandler* ServiceTable::find(std::string_view service, std::string_view command) const {
  auto by_service = handlers_.find(service);
  if (by_service == handlers_.end()) return nullptr;
  auto handler = by_service->second.find(command);
  // The pointer stays valid when more handlers are added, because std::map does not move its
  // nodes.
  return handler == by_service->second.end() ? nullptr : &handler->second;
}

std::optional<std::string> string_arg(const ServiceRequest& request, std::string_view key) {
  const std::string name(key);
  if (request.args.is_object() && request.args.contains(name) && request.args.at(name).is_string())
    return request.args.at(name).get<std::string>();
  // Arguments that are not an object count as a missing key, not as a wrong type.
  const bool missing = !request.args.is_object() || !request.args.contains(name);
  request.respond(CommandResult::error(
      invalid_args_text(key, request.name, missing ? "missing required key " + name : "expected a string")));
  return std::nullopt;
}

bool bool_arg(const ServiceRequest& request, std::string_view key, bool fallback) {
  const std::string name(key);
  if (request.args.is_object() && request.args.contains(name) && request.args.at(name).is_boolean())
    return request.args.at(name).get<bool>();
  return fallback;
}

}  // namespace zelk
