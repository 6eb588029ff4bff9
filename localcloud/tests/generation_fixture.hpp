#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {

// A stand-in with test controls and one signed-in account of 1000 stars.
class GenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = register_account(server, "user@example.com");
    ASSERT_FALSE(token.empty());
  }

  httplib::Result submit(const std::string& path, const json& body, const std::string& op,
                         httplib::Headers extra = {}) {
    extra.emplace("Authorization", "Bearer " + token);
    if (!op.empty()) extra.emplace("X-Zelk-Request-Id", op);
    return server.client().Post(path, extra, body.dump(), "application/json");
  }
  std::int64_t balance() { return body_of(server.get("/api/stars/balance", token))["starBalance"]; }
  // The bytes behind an address this server handed out.
  std::string fetch(const std::string& url) {
    const auto res = server.get(url.substr(server.base().size()));
    return res ? res->body : "";
  }
  // Polls a signed-in GET until `done` holds for its body (at most 20 s).
  json poll(const std::string& path, const std::function<bool(const json&)>& done) {
    json body;
    for (int i = 0; i < 400; ++i) {
      body = body_of(server.get(path, token));
      if (done(body)) return body;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << path << " never finished: " << body.dump();
    return body;
  }
  void fast_jobs() { ASSERT_EQ(server.post_json("/__test__/jobs/behaviour", {{"durationMs", 0}})->status, 200); }

  TempFolder data;
  CloudServer server{data.path(), {"--test-controls"}};
  std::string token;
};

}  // namespace zelk::localcloud::testing
