#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../commands/command.hpp"
#include "dispatcher.hpp"

namespace zelk {

// One call of a shell service ("plugin:<service>|<command>") after admission and the ACL.
struct ServiceRequest {
  std::string name;  // the full name, for error texts
  Json args;
  std::optional<std::string> binary;  // a byte argument sent beside the JSON text
  std::string binary_key;
  Responder respond;

  // The byte argument named `key`, when the page sent one.
  const std::string* bytes(std::string_view key) const { return binary && binary_key == key ? &*binary : nullptr; }
};

using ServiceHandler = std::function<void(ServiceRequest)>;

// The services the shell has built, by service and command. Registration order is kept.
class ServiceTable {
 public:
  void add(const std::string& service, const std::string& command, ServiceHandler handler);
  const ServiceHandler* find(std::string_view service, std::string_view command) const;
  const std::vector<std::string>& services_in_order() const { return order_; }

 private:
  std::map<std::string, std::map<std::string, ServiceHandler, std::less<>>, std::less<>> handlers_;
  std::vector<std::string> order_;
};

// Argument readers for service bodies: nullopt (and an answer already sent) when missing or mistyped.
std::optional<std::string> string_arg(const ServiceRequest& request, std::string_view key);
bool bool_arg(const ServiceRequest& request, std::string_view key, bool fallback);

}  // namespace zelk
