#pragma once

#include <httplib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zelk::localcloud {

class CloudApp;

// One injected fault: which requests it hits and how it answers them.
struct FaultRule {
  std::string path;    // exact, or a prefix when it ends with "*"
  std::string method;  // empty: every method
  int status = 0;      // 0: no error answer (a delay alone lets the request through)
  std::string code = "injected_fault";
  std::string message = "injected fault";
  std::int64_t delay_ms = 0;
  bool drop_connection = false;  // close the connection without an answer
  bool not_json = false;         // answer 200 with a body that is not JSON
  std::optional<std::int64_t> retry_after_ms;
  nlohmann::json extra = nlohmann::json::object();  // further fields of the error body
  int remaining = -1;                               // requests left to hit; -1: until cleared
  std::map<std::string, std::string> query;         // query parameters the request must carry
  bool after_handler = false;                       // the route runs (and charges) first; then the delay, drop or error
};

// Reads a rule from its JSON form {path, method?, status?, code?, message?, delayMs?,
// dropConnection?, notJson?, retryAfterMs?, body?, times?, query?, afterHandler?}; nothing when it
// is malformed.
std::optional<FaultRule> fault_rule_from_json(const nlohmann::json& body, std::string& problem);

// The `/__test__/` controls, present only with --test-controls.
class TestControls {
 public:
  // Runs before a route handler; true when a fault answered (or dropped) the request.
  bool intercept(const httplib::Request& req, httplib::Response& res);
  // Runs after a route handler: the answer is delayed, dropped or replaced (a lost answer).
  void after_handler(const httplib::Request& req, httplib::Response& res);
  // Keeps a redacted copy of every request that is not itself a test control.
  void record(const httplib::Request& req, const httplib::Response& res);
  void register_routes(CloudApp& app);

 private:
  std::optional<FaultRule> take_fault(const httplib::Request& req, bool after_handler);
  // Applies a rule; true when it answered or dropped the request.
  bool apply(const FaultRule& rule, const httplib::Request& req, httplib::Response& res);

  std::mutex mutex_;
  std::vector<FaultRule> faults_;
  std::deque<nlohmann::json> requests_;
};

// A redacted JSON copy: secret-bearing fields become "[redacted]".
nlohmann::json redact_body(const nlohmann::json& body, bool is_auth_path);

}  // namespace zelk::localcloud
