#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>

#include "shell/media_server.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using testing::TempFolder;

std::string encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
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
  for (int i = 0; i < 5000; ++i) content += static_cast<char>('a' + i % 26);
  std::ofstream(dir.path() / "home" / "clip 1.mp4", std::ios::binary) << content;
  std::ofstream(dir.path() / "other.mp4", std::ios::binary) << "secret";
  PathScope scope;
  scope.allow(dir.path() / "home", PathScope::Reach::Recursive);

  MediaServer server(scope);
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

  auto outside = client.Get(prefix + encode((dir.path() / "other.mp4").string()));
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 403);

  auto no_token = client.Get("/" + encode((dir.path() / "home" / "clip 1.mp4").string()));
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 404);

  auto foreign_host = client.Get(prefix + encode((dir.path() / "home" / "clip 1.mp4").string()),
                                 {{"Host", "attacker.example:80"}});
  ASSERT_TRUE(foreign_host);
  EXPECT_EQ(foreign_host->status, 404);
}

}  // namespace
}  // namespace zelk
