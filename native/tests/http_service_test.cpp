/*
 * Runs HTTP commands against a small loopback server and checks what comes back. A request goes
 * through the handler table in fixed steps: fetch creates it and returns a number, fetch_send
 * returns status and headers, and fetch_read_body hands out the body piece by piece until a reply
 * carries no bytes. The fixture starts the server on a free port, builds the service with a
 * predicate that accepts just that origin, and turns each callback answer into a return value by
 * waiting for it. A separate table test checks the configured scopes without any network.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <thread>

#include "shell/http_service.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using testing::spin_until;

// The configured scopes: any HTTPS address, plain HTTP to loopback 8787, and 5173 only when a
// request is created (redirects of a sent request never reach it).
TEST(HttpScope, ComesFromTheConfiguration) {
  struct Case {
    std::string url;
    bool created, redirected;
  };
  const std::vector<Case> cases = {
      {"https://api.example.com/v1/chat", true, true},
      {"HTTPS://relay.example.org", true, true},
      {"https://127.0.0.1:8788/x", true, true},
      {"http://127.0.0.1:8787/api/auth/me", true, true},
      {"http://localhost:8787", true, true},
      {"http://127.0.0.1:8787?x=1", true, true},
      {"http://127.0.0.1:5173", true, false},
      {"http://localhost:5173/src/main.tsx", true, false},
      {"http://127.0.0.1:8788/", false, false},
      {"http://127.0.0.1:5174/", false, false},
      {"http://127.0.0.1:87870/", false, false},
      {"http://127.0.0.1:8787.evil.com/", false, false},
      {"http://user@127.0.0.1:8787/", false, false},
      {"http://relay.example.org/v1", false, false},
      {"ftp://example.com/", false, false},
      {"file:///etc/passwd", false, false},
      {"https://", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_in_http_scope(config::http_request_scope(), c.url), c.created) << c.url;
    EXPECT_EQ(url_in_http_scope(config::http_transfer_scope(), c.url), c.redirected) << c.url;
  }
}

struct HttpFixture : ::testing::Test {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::unique_ptr<HttpService> service;
  ServiceTable table;

  void SetUp() override {
    server.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 201;
      // Echoing the request header into the response lets one exchange prove that headers travel
      // both ways.
      response.set_header("X-Zelk-Echo", request.get_header_value("X-Zelk-Request-Id"));
      response.set_content("hi", "text/plain");
    });
    server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.body, "application/octet-stream");
    });
    server.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // The offset counts the bytes already written: calls at 0, 1 and 2 send a, b and c, and
        // the call at 3 ends the body. The pause keeps the three chunks apart in time.
        if (offset >= 3) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        sink.write(offset == 0 ? "a" : offset == 1 ? "b" : "c", 1);
        return true;
      });
    });
    // Not text: the test server would compress text and hold back the tiny chunks.
    server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The provider does not call done, so the body has no end of its own. A failed write, as
        // when the client has gone, returns false and stops it.
        return sink.write("x", 1);
      });
    });
    server.Get("/away", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("http://203.0.113.9:9/refused");
    });
    server.Get("/around", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/hello"); });
    // Binding comes before the thread starts because the origin below needs the port number.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    // The port differs from run to run, so the fixture passes its own prefix check in place of the
    // configured scope.
    service = std::make_unique<HttpService>([origin](std::string_view url) { return url.rfind(origin, 0) == 0; });
    service->register_into(table);
  }
  void TearDown() override {
    // The service goes first, while the server can still answer it. stop() must come before
    // join(), since listen_after_bind returns only once the server has stopped.
    service.reset();
    server.stop();
    thread.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  // Runs one command and blocks until respond has filled in the answer, so it works whether the
  // handler replies before or after it returns. Bytes, when given, travel beside the arguments
  // under the key "body".
  CommandResult call(const std::string& command, Json args, std::optional<std::string> bytes = std::nullopt) {
    std::optional<CommandResult> answer;
    const ServiceHandler* handler = table.find("http", command);
    EXPECT_NE(handler, nullptr);
    (*handler)(ServiceRequest{.name = "plugin:http|" + command,
                              .args = std::move(args),
                              .binary = bytes,
                              .binary_key = bytes ? "body" : "",
                              .respond = [&](const CommandResult& result) { answer = result; }});
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
    return answer.value_or(CommandResult::error("no answer"));
  }

  // Collects chunks until an ok reply holds no bytes, which marks the end of the body. Failures
  // come back as text starting with "error: ", so the caller's comparison shows them, and the
  // limit of 100 reads keeps an endless body from looping forever.
  std::string read_whole_body(double rid) {
    std::string body;
    for (int reads = 0; reads < 100; ++reads) {
      CommandResult chunk = call("fetch_read_body", {{"rid", rid}});
      if (!chunk.is_ok()) return "error: " + chunk.error_text();
      if (!chunk.is_bytes()) return body;
      body += chunk.byte_data();
    }
    return "error: body never ended";
  }
};

TEST_F(HttpFixture, SendsHeadersAndBodyAndStreamsTheAnswer) {
  // This request nests its settings under clientConfig and writes the method in lower case; the
  // later ones pass their settings at the top level. Both forms have to work.
  CommandResult created = call("fetch", {{"clientConfig",
                                          {{"method", "get"},
                                           {"url", url("/hello")},
                                           {"headers", Json::array({Json::array({"X-Zelk-Request-Id", "op-1"})})}}}});
  ASSERT_TRUE(created.is_ok()) << created.error_text();
  const double rid = created.value().get<double>();
  CommandResult head = call("fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.is_ok()) << head.error_text();
  EXPECT_EQ(head.value()["status"], 201);
  bool echoed = false;
  for (const auto& header : head.value()["headers"]) echoed |= header[0] == "X-Zelk-Echo" && header[1] == "op-1";
  EXPECT_TRUE(echoed);
  EXPECT_EQ(read_whole_body(rid), "hi");

  // The length is given because the first byte is zero; without it the string would be empty.
  const std::string binary("\x00\x01\xfe\xff", 4);
  const double post = call("fetch", {{"method", "POST"}, {"url", url("/echo")}}, binary).value().get<double>();
  ASSERT_TRUE(call("fetch_send", {{"rid", post}}).is_ok());
  EXPECT_EQ(read_whole_body(post), binary);

  const double streamed = call("fetch", {{"url", url("/stream")}}).value().get<double>();
  ASSERT_TRUE(call("fetch_send", {{"rid", streamed}}).is_ok());
  EXPECT_EQ(read_whole_body(streamed), "abc");

  const double around = call("fetch", {{"url", url("/around")}}).value().get<double>();
  CommandResult followed = call("fetch_send", {{"rid", around}});
  ASSERT_TRUE(followed.is_ok());
  // The redirect answer has another status, so 201 together with the address of /hello shows that
  // the relative location was resolved and followed.
  EXPECT_EQ(followed.value()["status"], 201);
  EXPECT_EQ(followed.value()["url"], url("/hello"));
}

TEST_F(HttpFixture, RefusesAddressesOutsideTheScopeIncludingRedirects) {
  EXPECT_EQ(call("fetch", {{"url", "http://198.51.100.7:8787/x"}}).error_text(),
            "url not allowed on the configured scope: http://198.51.100.7:8787/x");
  // The first address is in scope, so creation succeeds and the refusal can only come from
  // fetch_send, when the redirect target is checked.
  const double away = call("fetch", {{"url", url("/away")}}).value().get<double>();
  EXPECT_EQ(call("fetch_send", {{"rid", away}}).error_text(),
            "url not allowed on the configured scope: http://203.0.113.9:9/refused");
}

TEST_F(HttpFixture, CancelsABodyMidway) {
  const double rid = call("fetch", {{"url", url("/slow")}}).value().get<double>();
  ASSERT_TRUE(call("fetch_send", {{"rid", rid}}).is_ok());
  // Reading one chunk first proves that the body was under way when it was cancelled. The next
  // read must then give an error, not the reply that marks a normal end.
  CommandResult first = call("fetch_read_body", {{"rid", rid}});
  ASSERT_TRUE(first.is_bytes());
  ASSERT_TRUE(call("fetch_cancel", {{"rid", rid}}).is_ok());
  CommandResult after = call("fetch_read_body", {{"rid", rid}});
  ASSERT_FALSE(after.is_ok());
  EXPECT_EQ(after.error_text(), "Request cancelled");
}

}  // namespace
}  // namespace zelk
