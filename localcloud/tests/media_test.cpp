/*
 * Uploads files to a real local server over HTTP and reads them back by the address it returns, by
 * byte range, through the download call and through a preview address. Each test gets a fresh data
 * folder, server and account, so the tests share nothing. The addresses are absolute, so a test
 * strips the server's base before fetching one through the same server. The last test gathers the
 * refusals and checks that each has its status and a JSON error code.
 */
#include <gtest/gtest.h>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = register_account(server, "user@example.com");
    ASSERT_FALSE(token.empty());
  }

  // The name must already be percent-encoded, because it travels in a header; malformed escapes
  // are passed on untouched so that refusals can be tested.
  httplib::Result upload(const std::string& bytes, const std::string& type, const std::string& encoded_name,
                         const std::string& bearer) {
    httplib::Headers headers = {{"X-Zelk-Project-Id", "project_1"}, {"X-Zelk-File-Name", encoded_name}};
    // An empty bearer leaves the header out altogether instead of sending an empty token.
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    return server.post_raw("/api/beta/assets", bytes, type, headers);
  }

  // The path of an address this server handed out.
  std::string path_of(const std::string& url) { return url.substr(server.base().size()); }

  // Declared before the server, so the folder exists when the server starts and is removed only
  // after the server is gone.
  TempFolder data;
  // The limit is kept small so that a 70000 byte body is enough to exceed it.
  CloudServer server{data.path(), {"--max-upload-bytes", "65536"}};
  std::string token;
};

// The 8 byte PNG signature and 1000 bytes that run from 0 to 250 and start over, 1008 in all. They
// include zero bytes and line breaks, so any treatment as text would change them. It is not a
// decodable image.
std::string sample_bytes() {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i % 251));
  return bytes;
}

TEST_F(MediaTest, UploadIsServedBackWithItsTypeAndRanges) {
  const std::string bytes = sample_bytes();
  const auto uploaded = upload(bytes, "image/png", "%E5%9B%BE%20a.png", token);
  ASSERT_TRUE(uploaded);
  ASSERT_EQ(uploaded->status, 200) << uploaded->body;
  const std::string url = body_of(uploaded)["url"];
  // Asserted, not merely expected, because path_of cuts off the base by length and would return
  // nonsense for another prefix.
  ASSERT_TRUE(url.starts_with(server.base() + "/files/")) << url;
  EXPECT_TRUE(url.ends_with("/%E5%9B%BE%20a.png")) << url;

  // Served without a token: media elements send none.
  const auto fetched = server.get(path_of(url));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body, bytes);
  EXPECT_EQ(fetched->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(fetched->get_header_value("X-Content-Type-Options"), "nosniff");

  // Range ends are inclusive, so 8-17 is 10 bytes, the ones right after the signature.
  const auto ranged = server.client().Get(path_of(url), {{"Range", "bytes=8-17"}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->body, bytes.substr(8, 10));

  const auto downloaded = server.post_json("/api/ai/media/download", {{"url", url}}, token);
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, 200);
  EXPECT_EQ(downloaded->body, bytes);
  EXPECT_EQ(downloaded->get_header_value("Content-Type"), "image/png");

  // The preview address is fetched without a token, like the file address itself.
  const auto preview = body_of(server.post_json("/api/ai/media/preview-tokens", {{"url", url}}, token));
  ASSERT_TRUE(preview["previewUrl"].is_string());
  EXPECT_EQ(server.get(path_of(preview["previewUrl"]))->body, bytes);
}

TEST_F(MediaTest, UploadWithoutNameOrWithPathCharactersGetsAPlainName) {
  // Posted directly because the upload helper always sends a name header.
  const auto unnamed =
      server.post_raw("/api/beta/assets", "abc", "application/octet-stream", {{"Authorization", "Bearer " + token}});
  ASSERT_EQ(unnamed->status, 200) << unnamed->body;
  const std::string url = body_of(unnamed)["url"];
  EXPECT_TRUE(url.ends_with("/file")) << url;
  EXPECT_EQ(server.get(path_of(url))->body, "abc");

  // The name decodes to ../../x.png. Its slashes become underscores, so it stays a single path
  // segment and cannot lead out of the file's folder.
  const std::string traversal = body_of(upload("abc", "image/png", "..%2F..%2Fx.png", token))["url"];
  EXPECT_TRUE(traversal.ends_with("/.._.._x.png")) << traversal;
  EXPECT_EQ(server.get(path_of(traversal))->body, "abc");
}

TEST_F(MediaTest, RefusalsAreJsonErrors) {
  const std::string url = body_of(upload("abc", "image/png", "a.png", token))["url"];
  // An id of the right form that was never handed out, so the refusal is about the missing file
  // and not about the shape of the path.
  const std::string missing = server.base() + "/files/" + std::string(32, 'a') + "/a.png";
  struct Case {
    std::string name;
    httplib::Result res;
    int status;
    std::string code;
  };
  // Filled by push_back because an httplib::Result can be moved but not copied, which an
  // initializer list would need. Each request is sent while its case is being added.
  std::vector<Case> cases;
  cases.push_back({"upload without token", upload("abc", "image/png", "a.png", ""), 401, "unauthorized"});
  cases.push_back({"malformed file name", upload("abc", "image/png", "bad%zz", token), 400, "invalid_request"});
  cases.push_back(
      {"oversized upload", upload(std::string(70000, 'x'), "image/png", "a.png", token), 413, "payload_too_large"});
  cases.push_back(
      {"download without token", server.post_json("/api/ai/media/download", {{"url", url}}), 401, "unauthorized"});
  cases.push_back({"download of a foreign address",
                   server.post_json("/api/ai/media/download", {{"url", "https://example.com/a.png"}}, token), 400,
                   "unsupported_media_url"});
  // Host and path are those of the uploaded file and only the port differs, so comparing the host
  // alone would not be enough.
  cases.push_back({"download of another port",
                   server.post_json("/api/ai/media/download", {{"url", "http://127.0.0.1:1" + path_of(url)}}, token),
                   400, "unsupported_media_url"});
  cases.push_back({"download of a missing file", server.post_json("/api/ai/media/download", {{"url", missing}}, token),
                   404, "media_not_found"});
  cases.push_back({"preview of a foreign address",
                   server.post_json("/api/ai/media/preview-tokens", {{"url", "https://example.com/v.mp4"}}, token), 400,
                   "unsupported_media_url"});
  cases.push_back({"missing file", server.get(path_of(missing)), 404, "media_not_found"});
  // Answered with not_found, unlike the media_not_found of a well-formed id that has no file.
  cases.push_back({"file path that is not an id", server.get("/files/..%2Flocalcloud.sqlite3"), 404, "not_found"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without an answer there is nothing to dereference, so this must come before the status
    // check.
    ASSERT_TRUE(c.res);
    EXPECT_EQ(c.res->status, c.status);
    EXPECT_EQ(body_of(c.res)["error"], c.code) << c.res->body;
  }
}

}  // namespace
}  // namespace zelk::localcloud::testing
