/*
 * Starts a media server on loopback and requests real files from it over HTTP. Each test writes
 * files to a temporary folder, allows a folder in a PathScope, and builds addresses from the
 * server's base URL, whose path part acts as the token, followed by the encoded file path. The
 * tests cover who may read what, which headers go with each answer, how ranges are cut, and that
 * idle connections or large files do not use up threads or memory.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <tuple>
#include <vector>

#include "large_media_support.hpp"
#include "shell/media_server.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using namespace testing;

struct Served {
  std::string host, prefix;
  explicit Served(const MediaServer& server) {
    const auto after_scheme = server.base_url().substr(7);
    host = after_scheme.substr(0, after_scheme.find('/'));
    prefix = after_scheme.substr(after_scheme.find('/'));
  }
};

// Percent-encodes every byte except ASCII letters, digits, dot, dash and underscore. Slashes are
// encoded as well, so a whole file path becomes a single segment: "/a b" turns into %2Fa%20b.
// Bytes are taken as unsigned because isalnum must not be given negative values.
std::string encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the closing zero.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

TEST(MediaServer, ServesRangesOfScopeFilesToTokenHolderOnly) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() / "home");
  std::string content;
  // The alphabet repeats every 26 bytes, so a range that starts a little off gives other letters:
  // byte 100 is 'w', as 100 % 26 is 22.
  for (int i = 0; i < 5000; ++i) content += static_cast<char>('a' + i % 26);
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the server reads it.
  std::ofstream(dir.path() / "home" / "clip 1.mp4", std::ios::binary) << content;
  std::ofstream(dir.path() / "other.mp4", std::ios::binary) << "secret";
  PathScope scope;
  // Only the home folder is allowed; other.mp4 lies beside it and so stays out of scope.
  scope.allow(dir.path() / "home", PathScope::Reach::Recursive);

  // the second origin stands for the dev server a development build loads from
  MediaServer server(scope, {"zelk://localhost", "http://127.0.0.1:5173"});
  const std::string base = server.base_url();
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u);
  const auto after_scheme = base.substr(7);
  const std::string host = after_scheme.substr(0, after_scheme.find('/'));
  const std::string prefix = after_scheme.substr(after_scheme.find('/'));
  httplib::Client client("http://" + host);

  auto ranged = client.Get(prefix + encode((dir.path() / "home" / "clip 1.mp4").string()), {{"Range", "bytes=100-199"}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->body, content.substr(100, 100));
  EXPECT_EQ(ranged->get_header_value("Content-Type"), "video/mp4");
  // Present even though this request sent no Origin: the answer depends on that header, and a
  // cache must not reuse one origin's answer for another.
  EXPECT_EQ(ranged->get_header_value("Vary"), "Origin");

  // CORS for the interface's own origins only, on whole and ranged answers, never a wildcard.
  const std::string clip = prefix + encode((dir.path() / "home" / "clip 1.mp4").string());
  for (const auto& [origin, allowed] : std::vector<std::pair<std::string, std::string>>{
           {"zelk://localhost", "zelk://localhost"},
           {"http://127.0.0.1:5173", "http://127.0.0.1:5173"},
           {"http://127.0.0.1:5174", ""},
           {"https://evil.example", ""},
           {"null", ""}}) {
    SCOPED_TRACE(origin);
    for (const auto& headers : {httplib::Headers{{"Origin", origin}},
                                httplib::Headers{{"Origin", origin}, {"Range", "bytes=0-9"}}}) {
      auto answer = client.Get(clip, headers);
      ASSERT_TRUE(answer);
      // A foreign origin still gets the bytes with the usual status; only the header that lets a
      // page read them is missing.
      EXPECT_EQ(answer->status, headers.count("Range") ? 206 : 200);
      EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), allowed);
    }
  }

  auto outside = client.Get(prefix + encode((dir.path() / "other.mp4").string()));
  ASSERT_TRUE(outside);
  // The token is right here, so the 403 comes from the scope. A wrong token or host gives 404
  // further down.
  EXPECT_EQ(outside->status, 403);

  // Media types only, and never sniffed into another: a web page below the home folder is refused.
  std::ofstream(dir.path() / "home" / "page.html", std::ios::binary) << "<!doctype html><script>1</script>";
  std::ofstream(dir.path() / "home" / "page.png", std::ios::binary) << "<!doctype html><script>1</script>";
  auto page = client.Get(prefix + encode((dir.path() / "home" / "page.html").string()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  EXPECT_EQ(page->body, "");
  // The same markup under an image name. Its status is left open; what counts is that it is not
  // labelled text/html and that sniffing is forbidden.
  auto disguised = client.Get(prefix + encode((dir.path() / "home" / "page.png").string()));
  for (const httplib::Result* answer : {&ranged, &page, &outside, &disguised}) {
    ASSERT_TRUE(*answer);
    EXPECT_NE((*answer)->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ((*answer)->get_header_value("X-Content-Type-Options"), "nosniff") << (*answer)->status;
  }

  auto no_token = client.Get("/" + encode((dir.path() / "home" / "clip 1.mp4").string()));
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 404);

  // Path and token are correct and only the Host header differs, so the 404 is due to the host
  // check.
  auto foreign_host = client.Get(prefix + encode((dir.path() / "home" / "clip 1.mp4").string()),
                                 {{"Host", "attacker.example:80"}});
  ASSERT_TRUE(foreign_host);
  EXPECT_EQ(foreign_host->status, 404);
}

// Connections that never finish their headers cost no thread: a real request beside 64 of them
// is answered at once.
TEST(MediaServer, IdleConnectionsDoNotDelayRequests) {
  TempFolder dir;
  std::ofstream(dir.path() / "a.mp4", std::ios::binary) << "0123456789";
  PathScope scope;
  scope.allow(dir.path(), PathScope::Reach::Recursive);
  MediaServer server(scope, {"zelk://localhost"});
  const auto after_scheme = server.base_url().substr(7);
  const std::string host = after_scheme.substr(0, after_scheme.find('/'));
  const int port = std::stoi(host.substr(host.find(':') + 1));

  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Even connections send nothing at all, and odd ones stop in the middle of the Host header, so
    // both kinds of unfinished request are present.
    const std::string partial = i % 2 ? "GET / HTTP/1.1\r\nHost: " : "";
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end the
    // whole test program.
    ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
    idle.push_back(fd);
  }
  // The clock starts once all 64 connections are open, so it measures the real request alone.
  const auto started = std::chrono::steady_clock::now();
  httplib::Client client("http://" + host);
  // Longer than the one second allowed below, so a late answer fails on its measured time and not
  // as a lost connection.
  client.set_read_timeout(std::chrono::seconds(10));
  auto answer = client.Get(after_scheme.substr(after_scheme.find('/')) + encode((dir.path() / "a.mp4").string()));
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "0123456789");
  EXPECT_LT(waited, std::chrono::seconds(1));
  for (int fd : idle) ::close(fd);
}

// An open-ended range of a large film is answered with the whole rest of it, a closed one with
// exactly what was asked, and the file is streamed: memory does not grow with the body.
TEST(MediaServer, RangesOfALargeFileRunToTheEndOfWhatWasAsked) {
  TempFolder dir;
  const auto film = dir / "film.mp4";
  write_large_sparse_file(film);
  PathScope scope;
  scope.allow(dir.path(), PathScope::Reach::Recursive);
  MediaServer server(scope, {"zelk://localhost"});
  const Served served(server);
  httplib::Client client("http://" + served.host);
  client.set_read_timeout(std::chrono::seconds(60));
  const std::string last = std::to_string(kLargeFileBytes - 1);
  const std::string size = std::to_string(kLargeFileBytes);
  const std::string mark = std::to_string(kLargeFileMarkAt);

  struct Case {
    std::string range;
    int status;
    std::uint64_t length;
    std::string content_range, tail;
  };
  // With 104857600 bytes the last offset is 104857599, so "1000-" yields 104856600 bytes. Both
  // ends of a closed range are included: from the mark to the mark + 3 is 4 bytes. A range that
  // starts at the size itself lies just past the end and gets 416 with an empty body.
  const std::vector<Case> cases = {
      {"bytes=1000-", 206, kLargeFileBytes - 1000, "bytes 1000-" + last + "/" + size, "END!"},
      {"bytes=0-", 206, kLargeFileBytes, "bytes 0-" + last + "/" + size, "END!"},
      {"bytes=" + mark + "-" + std::to_string(kLargeFileMarkAt + 3), 206, 4,
       "bytes " + mark + "-" + std::to_string(kLargeFileMarkAt + 3) + "/" + size, "MARK"},
      {"bytes=" + size + "-", 416, 0, "bytes */" + size, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    std::uint64_t received = 0;
    std::string tail;
    std::uint64_t growth = 0;
    // Measured before the request. The server object lives in this process, so whatever it buffers
    // shows up in the same figure.
    const std::uint64_t before = resident_bytes();
    auto answer = client.Get(served.prefix + encode(film.string()), {{"Range", c.range}},
                             [&](const char* data, std::size_t length) {
                               received += length;
                               // Keeps only the last four bytes received, however the body is
                               // split: with 4 kept and 10 new bytes it cuts at 10, and with fewer
                               // than four in total it cuts at 0 and keeps them all. Storing the
                               // whole body here would spoil the memory measurement.
                               tail = (tail + std::string(data, length)).substr(
                                   std::max<std::size_t>(tail.size() + length, 4) - 4);
                               const std::uint64_t now = resident_bytes();
                               // The comparison guards the unsigned subtraction, since resident
                               // memory can also fall below the starting value.
                               if (now > before) growth = std::max(growth, now - before);
                               return true;
                             });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->get_header_value("Content-Range"), c.content_range);
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(c.length));
    EXPECT_EQ(received, c.length);
    EXPECT_EQ(tail, c.tail);
    if (kResidentGrowthIsMeaningful) {
      EXPECT_LT(growth, kStreamingMemoryBound);
    }
  }
}

// SVG is a document that may carry scripts: whole or ranged, it is served sandboxed.
TEST(MediaServer, SvgIsServedSandboxed) {
  TempFolder dir;
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>";
  std::ofstream(dir / "a.svg", std::ios::binary) << svg;
  std::ofstream(dir / "a.png", std::ios::binary) << svg;
  PathScope scope;
  scope.allow(dir.path(), PathScope::Reach::Recursive);
  MediaServer server(scope, {"zelk://localhost"});
  const Served served(server);
  httplib::Client client("http://" + served.host);
  // The PNG holds the same bytes as the SVG yet gets no policy, which shows that the file name
  // decides and not the content.
  for (const auto& [name, range, policy] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"a.svg", "", "sandbox"}, {"a.svg", "bytes=0-9", "sandbox"}, {"a.png", "", ""}}) {
    SCOPED_TRACE(name + " " + range);
    httplib::Headers headers;
    if (!range.empty()) headers.emplace("Range", range);
    auto answer = client.Get(served.prefix + encode((dir / name).string()), headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, range.empty() ? 200 : 206);
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), policy);
  }
}

}  // namespace
}  // namespace zelk
