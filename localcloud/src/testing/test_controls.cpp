/*
 * Lets tests steer a running server over HTTP and see what it received. Fault rules are kept in
 * order; intercept() looks for one ahead of a request's handler and after_handler() behind it,
 * take_fault() picks the first match and counts it down, and apply() plays it out. record() keeps
 * a redacted copy of requests. register_routes() adds the endpoints under /__test__/, which change
 * these rules and records or reach through CloudApp into accounts, stars and generation. One mutex
 * guards the rules and the records, as requests can arrive on several threads.
 */
#include "testing/test_controls.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "accounts/account_store.hpp"
#include "accounts/credentials.hpp"
#include "ai/generation.hpp"
#include "clock.hpp"
#include "http/answers.hpp"
#include "http/app.hpp"

namespace zelk::localcloud {

namespace {

// Past this count record() drops the oldest entry for each new one.
constexpr std::size_t kRecordedRequestLimit = 1000;
constexpr std::size_t kRecordedBodyLimit = 1024 * 1024;  // enough to read a sent system prompt
constexpr const char* kTestPrefix = "/__test__/";

bool matches(const FaultRule& rule, const httplib::Request& req, bool after_handler) {
  if (rule.after_handler != after_handler) return false;
  if (!rule.method.empty() && rule.method != req.method) return false;
  for (const auto& [name, value] : rule.query) {
    if (!req.has_param(name) || req.get_param_value(name) != value) return false;
  }
  if (!rule.path.empty() && rule.path.back() == '*') {
    return req.path.compare(0, rule.path.size() - 1, rule.path, 0, rule.path.size() - 1) == 0;
  }
  return rule.path == req.path;
}

// httplib does not hand the connection to handlers, so the socket is found by its two ends and
// shut down: the client sees the connection close before any byte of an answer.
void drop_connection(const httplib::Request& req) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    // The entries . and .. turn into 0 here and are skipped along with the three standard streams.
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    struct stat info {};
    // Other threads can close descriptors while this loop runs, so a failing call just moves on to
    // the next entry.
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || local.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    // The server's connections share the local port; the peer's port and address single one out.
    // Socket addresses hold ports in network byte order, hence ntohs.
    if (ntohs(local.sin_port) != req.local_port || ntohs(peer.sin_port) != req.remote_port) continue;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    if (req.remote_addr != address) continue;
    // shutdown ends the connection but leaves the descriptor open, because httplib still owns it.
    // Closing it here would free the number for another connection, which httplib's own close
    // could then hit.
    shutdown(fd, SHUT_RDWR);
    break;
  }
  closedir(fds);
}

// Forgets what a handler answered but keeps the CORS headers, so a browser can read the fault.
void clear_answer(httplib::Response& res) {
  res.body.clear();
  res.headers.erase("Content-Type");
  res.headers.erase("Content-Length");
  // A streaming handler leaves its answer in this provider, not in `body`, so emptying `body`
  // would not remove it.
  res.content_provider_ = nullptr;
}

// On nullopt the error answer is already in `res`, so callers return without sending another.
std::optional<std::string> account_user_id(CloudApp& app, const nlohmann::json& body, httplib::Response& res) {
  auto account = text_field(body, "account");
  if (!account) {
    send_error(res, account.error());
    return std::nullopt;
  }
  const auto user = app.accounts().find_by_account(account.value());
  if (!user) {
    send_error(res, {404, "account_not_found", "账号不存在", {}, {}});
    return std::nullopt;
  }
  return user->id;
}

}  // namespace

// `path` is required; the other members keep FaultRule's own defaults when absent. A member of the
// wrong type makes get() throw, and the exception's text becomes `problem`, which is written only
// when no rule is returned.
std::optional<FaultRule> fault_rule_from_json(const nlohmann::json& body, std::string& problem) {
  FaultRule rule;
  try {
    rule.path = body.at("path").get<std::string>();
    if (rule.path.empty() || rule.path.front() != '/') {
      problem = "path must start with /";
      return std::nullopt;
    }
    if (body.contains("method")) rule.method = body["method"].get<std::string>();
    if (body.contains("status")) rule.status = body["status"].get<int>();
    if (body.contains("code")) rule.code = body["code"].get<std::string>();
    if (body.contains("message")) rule.message = body["message"].get<std::string>();
    if (body.contains("delayMs")) rule.delay_ms = body["delayMs"].get<std::int64_t>();
    if (body.contains("dropConnection")) rule.drop_connection = body["dropConnection"].get<bool>();
    if (body.contains("notJson")) rule.not_json = body["notJson"].get<bool>();
    if (body.contains("retryAfterMs")) rule.retry_after_ms = body["retryAfterMs"].get<std::int64_t>();
    if (body.contains("body")) rule.extra = body["body"];
    if (body.contains("times")) rule.remaining = body["times"].get<int>();
    if (body.contains("query")) rule.query = body["query"].get<std::map<std::string, std::string>>();
    if (body.contains("afterHandler")) rule.after_handler = body["afterHandler"].get<bool>();
  } catch (const nlohmann::json::exception& e) {
    problem = e.what();
    return std::nullopt;
  }
  // Status 0 passes, since a rule may just delay, drop or garble an answer. A `times` of -1 passes
  // and means no limit, because take_fault() counts down positive numbers alone; 0 is refused
  // because by the same logic it would not run out either.
  if ((rule.status != 0 && (rule.status < 400 || rule.status > 599)) || rule.delay_ms < 0 || rule.delay_ms > 600000 ||
      !rule.extra.is_object() || rule.remaining == 0 || rule.remaining < -1) {
    problem = "status must be 400..599, delayMs 0..600000, body an object, times positive";
    return std::nullopt;
  }
  return rule;
}

// Rebuilds the value level by level, so a secret nested in lists or objects is found too, and
// replaces a secret member whole, whatever its type. `code` counts as secret on auth paths only:
// {"code": "x", "n": 1} becomes {"code": "[redacted]", "n": 1} there and stays as it is elsewhere.
nlohmann::json redact_body(const nlohmann::json& body, bool is_auth_path) {
  if (body.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : body) out.push_back(redact_body(item, is_auth_path));
    return out;
  }
  if (!body.is_object()) return body;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : body.items()) {
    const bool secret = key == "password" || key == "currentPassword" || key == "newPassword" || key == "apiKey" ||
                        key == "token" || (is_auth_path && key == "code");
    out[key] = secret ? nlohmann::json("[redacted]") : redact_body(value, is_auth_path);
  }
  return out;
}

// The oldest matching rule wins. Uses are counted under the lock, so two requests at once can't
// both take the last one: with `times` 2 the first match leaves 1 and the second erases the rule.
// The caller gets a copy, which outlives the erase and lets apply() sleep without holding the
// lock.
std::optional<FaultRule> TestControls::take_fault(const httplib::Request& req, bool after_handler) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!matches(*it, req, after_handler)) continue;
    FaultRule rule = *it;
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return rule;
  }
  return std::nullopt;
}

// Works in a fixed order: the delay comes first, then dropping beats notJson, which beats the
// status. True means `res` now holds the fault's answer; false means the rule did nothing but
// wait.
bool TestControls::apply(const FaultRule& rule, const httplib::Request& req, httplib::Response& res) {
  if (rule.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rule.delay_ms));
  if (rule.drop_connection) {
    // Should drop_connection() find no matching socket, the empty 500 set below is what remains as
    // the answer.
    drop_connection(req);
    clear_answer(res);
    res.status = 500;
    res.set_header("Connection", "close");
    return true;
  }
  if (rule.not_json) {
    clear_answer(res);
    res.status = 200;
    res.set_content("<html>not json</html>", "text/html");
    return true;
  }
  if (rule.status == 0) return false;
  clear_answer(res);
  send_error(res, {rule.status, rule.code, rule.message, rule.extra, rule.retry_after_ms});
  return true;
}

// True means the request has its answer already, ahead of its handler. A rule that merely waits
// gives false and leaves `res` untouched.
bool TestControls::intercept(const httplib::Request& req, httplib::Response& res) {
  const auto rule = take_fault(req, false);
  return rule && apply(*rule, req, res);
}

// The handler has done its work by now, so a fault here replaces the answer while changes it
// committed stay in the database. A test can use this to lose the reply to a request that
// succeeded.
void TestControls::after_handler(const httplib::Request& req, httplib::Response& res) {
  if (const auto rule = take_fault(req, true)) apply(*rule, req, res);
}

void TestControls::record(const httplib::Request& req, const httplib::Response& res) {
  // The test endpoints stay out of their own record, and so do OPTIONS requests, which browsers
  // send by themselves as CORS preflights.
  if (req.path.rfind(kTestPrefix, 0) == 0 || req.method == "OPTIONS") return;
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : req.headers) {
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty value is kept apart from a hidden one, so a test can tell whether a credential was
    // sent without seeing it.
    if (lower == "authorization") {
      headers[lower] = value.empty() ? "" : "[redacted]";
    } else if (lower != "remote_addr" && lower != "remote_port" && lower != "local_addr" && lower != "local_port") {
      // httplib adds the connection's addresses and ports to the headers itself; the condition
      // above leaves them out, as the client didn't send them.
      headers[lower] = value;
    }
  }
  nlohmann::json query = nlohmann::json::object();
  for (const auto& [name, value] : req.params) query[name] = value;
  nlohmann::json entry = {{"method", req.method},    {"path", req.path},     {"query", query},
                          {"headers", headers},      {"status", res.status}, {"bodyBytes", req.body.size()},
                          {"at", iso_time(now_ms())}};
  if (const auto key = req.get_header_value("Idempotency-Key"); !key.empty()) entry["idempotencyKey"] = key;
  // File parts are recorded by name, size and type, without their bytes. A part with no file name
  // is a plain form field, whose text is kept up to the size limit.
  if (req.is_multipart_form_data()) {
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& [name, field] : req.files) {
      nlohmann::json item = {{"name", name}, {"size", field.content.size()}};
      if (!field.filename.empty()) {
        item["filename"] = field.filename;
        item["contentType"] = field.content_type;
      } else if (field.content.size() <= kRecordedBodyLimit) {
        // Same redaction by name as JSON fields.
        item["value"] = redact_body({{name, field.content}}, false)[name];
      }
      fields.push_back(std::move(item));
    }
    entry["fields"] = std::move(fields);
  }
  // `bodyBytes` above holds the size in any case; the body itself is added when it parses as JSON.
  // The false argument makes parse return a discarded value instead of throwing on other content.
  if (!req.body.empty() && req.body.size() <= kRecordedBodyLimit) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_discarded()) entry["body"] = redact_body(body, req.path.rfind("/api/auth/", 0) == 0);
  }
  // Taken this late so that parsing and redacting one request doesn't hold up the others.
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(entry));
  if (requests_.size() > kRecordedRequestLimit) requests_.pop_front();
}

// The lambdas keep references to `app` or to this object, so both must outlive the server that
// runs them. Handlers return right after send_error, which keeps a refused request from also
// getting a success answer.
void TestControls::register_routes(CloudApp& app) {
  auto& server = app.raw();
  server.Post("/__test__/faults", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    std::string problem;
    auto rule = fault_rule_from_json(body.value(), problem);
    if (!rule) return send_error(res, invalid_request(problem));
    // Held through the answer, so the count in it includes this rule and no later change.
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(*rule));
    send_json(res, {{"ok", true}, {"faults", faults_.size()}});
  });
  server.Post("/__test__/jobs/behaviour", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    JobBehaviour behaviour;
    // value() gives the default for an absent member but throws for one of the wrong type, which
    // is answered as a bad request.
    try {
      behaviour.mode = body->value("mode", "");
      behaviour.duration_ms = body->value("durationMs", std::int64_t{-1});
      behaviour.outcome = body->value("outcome", "succeeded");
      behaviour.error_code = body->value("errorCode", behaviour.error_code);
      behaviour.fail_reason = body->value("failReason", behaviour.fail_reason);
    } catch (const nlohmann::json::exception& e) {
      return send_error(res, invalid_request(e.what()));
    }
    const bool valid_mode = behaviour.mode.empty() || behaviour.mode == "sync" || behaviour.mode == "async";
    const bool valid_outcome =
        behaviour.outcome == "succeeded" || behaviour.outcome == "failed" || behaviour.outcome == "never";
    // -1 is what an absent durationMs becomes, so it passes; lower numbers are refused.
    if (!valid_mode || !valid_outcome || behaviour.duration_ms < -1) {
      return send_error(res, invalid_request("mode sync/async, outcome succeeded/failed/never, durationMs >= 0"));
    }
    app.generation().jobs().set_behaviour(body->value("kind", ""), behaviour);
    send_json(res, {{"ok", true}});
  });
  server.Post("/__test__/jobs/release", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    std::string id;
    try {
      id = body->value("id", "");
    } catch (const nlohmann::json::exception& e) {
      return send_error(res, invalid_request(e.what()));
    }
    send_json(res, {{"ok", true}, {"released", app.generation().jobs().release(id)}});
  });
  server.Delete("/__test__/jobs/behaviour", [&app](const httplib::Request&, httplib::Response& res) {
    app.generation().jobs().clear_behaviour();
    send_json(res, {{"ok", true}});
  });
  server.Get("/__test__/jobs", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, {{"items", app.generation().jobs().list(req.get_param_value("owner"))}});
  });
  server.Get("/__test__/charges", [&app](const httplib::Request&, httplib::Response& res) {
    // Lists consume and refund rows in the order written, leaving grants and adjustments out. A
    // row without a request id shows an empty text, as Statement::text gives that for NULL. The
    // list is built under the database lock and sent after its release.
    const auto items = app.database().read([](Connection& c) {
      nlohmann::json list = nlohmann::json::array();
      auto q = c.prepare(
          "SELECT u.account, t.request_id, t.type, t.stars, t.balance_after FROM star_transactions t "
          "JOIN users u ON u.id = t.user_id WHERE t.type IN ('consume', 'refund') ORDER BY t.seq");
      while (q.step()) {
        list.push_back({{"account", q.text(0)},
                        {"requestId", q.text(1)},
                        {"type", q.text(2)},
                        {"stars", q.integer(3)},
                        {"balanceAfter", q.integer(4)}});
      }
      return list;
    });
    send_json(res, {{"items", items}});
  });
  server.Post("/__test__/chat/replies", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, 2 * 1024 * 1024);
    if (!body) return send_error(res, body.error());
    const auto reply = body->find("reply");
    // The limit counts UTF-8 bytes of the decoded text, not characters: 400,000 Chinese characters
    // of three bytes each make 1,200,000 bytes, above the 1,048,576 allowed.
    if (reply == body->end() || !reply->is_string() || reply->get<std::string>().size() > 1024 * 1024) {
      return send_error(res, invalid_request("reply 必须是不超过 1 MiB 的文本"));
    }
    QueuedReply queued{"", body->value("match", ""), reply->get<std::string>()};
    // `account` wins when `relayKey` is sent too; with neither, the owner stays empty.
    if (body->contains("account")) {
      const auto user_id = account_user_id(app, body.value(), res);
      if (!user_id) return;
      queued.owner = "user:" + *user_id;
    } else if (body->contains("relayKey")) {
      // The owner carries the first 32 hex digits of the key's hash, so the key itself stays out
      // of the queued reply.
      queued.owner = "relay:" + sha256_hex(body->value("relayKey", "")).substr(0, 32);
    }
    app.generation().queue_reply(std::move(queued));
    send_json(res, {{"ok", true}});
  });
  server.Get("/__test__/chat/replies", [&app](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"items", app.generation().queued_replies()}});
  });
  server.Delete("/__test__/chat/replies", [&app](const httplib::Request&, httplib::Response& res) {
    app.generation().clear_replies();
    send_json(res, {{"ok", true}});
  });
  server.Post("/__test__/relay", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    // Starts from the current switches, so those absent from the body keep their state, and the
    // answer shows the three as they now are.
    auto switches = app.generation().relay_switches();
    switches.async_images = body->value("asyncImages", switches.async_images);
    switches.raw_speech = body->value("rawSpeech", switches.raw_speech);
    switches.directory = body->value("directory", switches.directory);
    app.generation().set_relay_switches(switches);
    send_json(res, {{"asyncImages", switches.async_images},
                    {"rawSpeech", switches.raw_speech},
                    {"directory", switches.directory}});
  });
  server.Post("/__test__/assets", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    AssetReview review;
    try {
      review.duration_ms = body->value("durationMs", review.duration_ms);
      review.outcome = body->value("outcome", review.outcome);
      review.message = body->value("message", review.message);
    } catch (const nlohmann::json::exception& e) {
      return send_error(res, invalid_request(e.what()));
    }
    // Absent members hold AssetReview's own defaults by now, so the check covers defaults and sent
    // values alike.
    if ((review.outcome != "ready" && review.outcome != "failed" && review.outcome != "pending") ||
        review.duration_ms < 0) {
      return send_error(res, invalid_request("outcome ready/failed/pending, durationMs >= 0"));
    }
    app.generation().assets().set_review(review);
    send_json(res, {{"ok", true}});
  });
  server.Get("/__test__/assets", [&app](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"items", app.generation().assets().list()}});
  });
  server.Delete("/__test__/assets", [&app](const httplib::Request&, httplib::Response& res) {
    app.generation().assets().set_review({});
    send_json(res, {{"ok", true}});
  });
  server.Post("/__test__/routes", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    const auto* product = app.generation().catalogue().find(body->value("model", ""));
    // A missing `routes` and an explicit null both end as null here. Null and lists pass the check
    // below; an object, a text or a number is refused.
    const auto routes = body->value("routes", nlohmann::json());
    if (product == nullptr || !is_endpoint_kind(body->value("endpointKind", "")) ||
        !(routes.is_null() || routes.is_array())) {
      return send_error(res, invalid_request("model, endpointKind and routes (a list, or null for none) needed"));
    }
    app.generation().routes().override_routes(product->id, body->value("endpointKind", ""), routes);
    send_json(res, {{"ok", true}});
  });
  server.Delete("/__test__/routes", [&app](const httplib::Request&, httplib::Response& res) {
    app.generation().routes().clear_overrides();
    send_json(res, {{"ok", true}});
  });
  server.Delete("/__test__/faults", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    faults_.clear();
    send_json(res, {{"ok", true}});
  });
  server.Get("/__test__/requests", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.get_param_value("path");
    nlohmann::json items = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    // The path must be equal, without the * that fault rules know; with no `path` the whole record
    // is listed, oldest first. record() puts a `path` in each entry, which reading through a const
    // reference relies on.
    for (const auto& entry : requests_) {
      if (path.empty() || entry["path"] == path) items.push_back(entry);
    }
    send_json(res, {{"items", items}});
  });
  server.Delete("/__test__/requests", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    requests_.clear();
    send_json(res, {{"ok", true}});
  });
  server.Post("/__test__/balance", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    const auto it = body->find("starBalance");
    // 10 passes, but 10.0 is parsed as a float and is refused.
    if (it == body->end() || !it->is_number_integer()) {
      return send_error(res, invalid_request("starBalance 必须是整数"));
    }
    const auto user_id = account_user_id(app, body.value(), res);
    if (!user_id) return;
    // Goes through the ledger, so a changed balance also gets its adjust row in the history.
    send_json(res, {{"starBalance", app.stars().set_balance(*user_id, it->get<std::int64_t>())}});
  });
  server.Post("/__test__/users/disabled", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    const auto it = body->find("disabled");
    // 0 and 1 are numbers in JSON, not booleans, and are refused.
    if (it == body->end() || !it->is_boolean()) return send_error(res, invalid_request("disabled 必须是布尔值"));
    const auto user_id = account_user_id(app, body.value(), res);
    if (!user_id) return;
    app.accounts().set_disabled(*user_id, it->get<bool>());
    send_json(res, {{"ok", true}});
  });
  server.Post("/__test__/tokens/revoke", [&app](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    // An unknown account ends here with the 404 that account_user_id() has put in `res`, before
    // any session is touched.
    const auto user_id = account_user_id(app, body.value(), res);
    if (!user_id) return;
    app.accounts().revoke_sessions(*user_id);
    send_json(res, {{"ok", true}});
  });
}

}  // namespace zelk::localcloud
