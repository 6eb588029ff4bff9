/*
 * Checks how a stored file is served whole and in parts, through the Range and If-Range request
 * headers. Setup registers a user, uploads a patterned clip and keeps its path and ETag, which the
 * tests then use to build requests and judge answers. Expected bodies are cut from the same
 * in-memory bytes that were uploaded. One keep-alive client carries the requests of a test in
 * turn, so an answer with a wrong length would also upset the request after it.
 */
#include <gtest/gtest.h>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

// The last valid offset is 17033. The expected Content-Range texts below spell these numbers out,
// so a change here means changing the table too.
constexpr std::size_t kSize = 17'034;

std::string sample_bytes() {
  std::string bytes(kSize, '\0');
  // i * 7 alone repeats every 256 bytes; the i / 251 term shifts the pattern as it goes. Byte 0 is
  // 0 but byte 256 is (1792 + 1) % 256 = 1, so a slice taken 256 bytes off does not pass as the
  // right one.
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

class ByteRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = register_account(server, "user@example.com");
    ASSERT_FALSE(token.empty());
    const auto uploaded = server.post_raw("/api/beta/assets", bytes, "video/mp4",
                                          {{"Authorization", "Bearer " + token}, {"X-Zelk-File-Name", "clip.mp4"}});
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    url = body_of(uploaded)["url"];
    // The answer holds a full URL, while the client is already bound to the server and takes only
    // the path, so the base is cut off the front.
    path = url.substr(server.base().size());
    // One connection for every request of a test: each answer must leave it usable for the next.
    client.set_keep_alive(true);
    const auto whole = client.Get(path);
    ASSERT_TRUE(whole);
    // Taken from a real answer, so the tests depend on the tag staying the same and not on how it
    // is made.
    etag = whole->get_header_value("ETag");
  }

  // The order of these members matters: the server needs the folder, and the client is made from
  // the running server.
  TempFolder data;
  // The upload limit of 65536 leaves room for the 17034 bytes of the clip.
  CloudServer server{data.path(), {"--max-upload-bytes", "65536"}};
  httplib::Client client = server.client();
  const std::string bytes = sample_bytes();
  std::string token;
  std::string url;
  std::string path;
  std::string etag;
};

TEST_F(ByteRangesTest, WholeFileNamesItsValidatorAndRangeUnit) {
  const auto res = client.Get(path);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, bytes);
  EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
  // Strong: quoted, without the weak prefix, and the same for the same file.
  ASSERT_GE(etag.size(), 3U) << etag;
  EXPECT_EQ(etag.front(), '"');
  EXPECT_EQ(etag.back(), '"');
  EXPECT_EQ(res->get_header_value("ETag"), etag);
  EXPECT_FALSE(res->has_header("Content-Range"));

  // The same bytes without the first one: a different file must get a different ETag.
  const auto other = server.post_raw("/api/beta/assets", bytes.substr(1), "video/mp4",
                                     {{"Authorization", "Bearer " + token}, {"X-Zelk-File-Name", "other.mp4"}});
  ASSERT_TRUE(other);
  const std::string other_url = body_of(other)["url"];
  const auto other_file = client.Get(other_url.substr(server.base().size()));
  ASSERT_TRUE(other_file);
  EXPECT_NE(other_file->get_header_value("ETag"), etag);
}

TEST_F(ByteRangesTest, RangesAreAnsweredAsAsked) {
  struct Case {
    std::string range;
    std::string if_range;  // "=" stands for the file's current ETag
    int status;
    std::string content_range;  // empty: none
    // Not used for 416 rows, whose body is a JSON error.
    std::size_t first;          // the body is bytes[first, first + length)
    std::size_t length;
  };
  // Ends past the file are clamped to 17033, and a suffix counts from the end: -500 starts at
  // 17034 - 500 = 16534. Offset 17034 is one past the last byte and -0 asks for no bytes, so both
  // are 416. A range that is well formed but out of reach is refused, while one that cannot be
  // read is ignored.
  const std::vector<Case> cases = {
      {"bytes=0-99", "", 206, "bytes 0-99/17034", 0, 100},
      {"bytes=0-99999999", "", 206, "bytes 0-17033/17034", 0, kSize},
      {"bytes=17000-", "", 206, "bytes 17000-17033/17034", 17000, 34},
      {"bytes=17033-17033", "", 206, "bytes 17033-17033/17034", 17033, 1},
      {"bytes=-500", "", 206, "bytes 16534-17033/17034", 16534, 500},
      {"bytes=-99999", "", 206, "bytes 0-17033/17034", 0, kSize},
      {"BYTES=10-19", "", 206, "bytes 10-19/17034", 10, 10},
      {"bytes=17044-17054", "", 416, "bytes */17034", 0, 0},
      {"bytes=17034-", "", 416, "bytes */17034", 0, 0},
      {"bytes=-0", "", 416, "bytes */17034", 0, 0},
      {"bytes=17044-17054, 20000-", "", 416, "bytes */17034", 0, 0},
      // A range past the end beside one within it: the satisfiable one alone.
      {"bytes=20000-, 5-9", "", 206, "bytes 5-9/17034", 5, 5},
      // An unknown unit and malformed byte ranges are ignored: the whole file.
      {"items=0-1", "", 200, "", 0, kSize},
      {"bytes 0-1", "", 200, "", 0, kSize},
      {"bytes=5-2", "", 200, "", 0, kSize},
      {"bytes=a-b", "", 200, "", 0, kSize},
      {"bytes=", "", 200, "", 0, kSize},
      // Several ranges: the whole file rather than a multipart body.
      {"bytes=0-1,100-199", "", 200, "", 0, kSize},
      // If-Range: the range only while the validator is the file's current strong ETag.
      {"bytes=0-9", "=", 206, "bytes 0-9/17034", 0, 10},
      {"bytes=0-9", "\"not-this-file\"", 200, "", 0, kSize},
      {"bytes=0-9", "W/=", 200, "", 0, kSize},
      {"bytes=0-9", "Fri, 18 Dec 2026 07:00:00 GMT", 200, "", 0, kSize},
      {"items=0-1", "=", 200, "", 0, kSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("Range: " + c.range + (c.if_range.empty() ? "" : ", If-Range: " + c.if_range));
    httplib::Headers headers = {{"Range", c.range}};
    if (!c.if_range.empty()) {
      std::string validator = c.if_range;
      // Swaps a trailing "=" for the real tag, which is known only at run time. "W/=" becomes the
      // weak form of the current tag, which must not match; the other validators are sent as
      // written.
      if (validator.back() == '=') validator = validator.substr(0, validator.size() - 1) + etag;
      headers.emplace("If-Range", validator);
    }
    const auto res = client.Get(path, headers);
    // Reports a lost answer and moves on, so one failed case does not hide the rest of the table.
    EXPECT_TRUE(res) << httplib::to_string(res.error());
    if (!res) continue;
    EXPECT_EQ(res->status, c.status);
    // A missing header reads as an empty string, so rows without a content_range check that none
    // was sent.
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(res->get_header_value("ETag"), etag);
    if (c.status == 416) {
      const auto body = body_of(res);
      // The object check comes first because value() throws on any other JSON type.
      EXPECT_TRUE(body.is_object() && body.value("error", "") == "range_not_satisfiable") << res->body;
      continue;
    }
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length));
    EXPECT_EQ(res->get_header_value("Content-Type"), "video/mp4");
    // Compared inside EXPECT_TRUE so that a mismatch prints a size and not thousands of raw bytes.
    EXPECT_TRUE(res->body == bytes.substr(c.first, c.length)) << "body of " << res->body.size() << " bytes";
  }
}

TEST_F(ByteRangesTest, RangesApplyOnlyToReadsOfStoredFiles) {
  // A range is a GET's: a head answers its headers; a download, the JSON routes and an ambiguous
  // request ignore it.
  const auto head = client.Head(path, {{"Range", "bytes=0-99999999"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 206);
  EXPECT_EQ(head->get_header_value("Content-Range"), "bytes 0-17033/17034");
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(kSize));
  EXPECT_TRUE(head->body.empty());

  // The same file and a valid range, but asked for by POST: the range has no effect and the whole
  // file comes back with 200.
  const auto downloaded =
      client.Post("/api/ai/media/download", {{"Authorization", "Bearer " + token}, {"Range", "bytes=0-9"}},
                  json{{"url", url}}.dump(), "application/json");
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, 200);
  EXPECT_FALSE(downloaded->has_header("Content-Range"));
  EXPECT_TRUE(downloaded->body == bytes);

  // Both headers are sent, as the client's header map allows repeated names. Neither range is
  // picked over the other.
  const auto twice = client.Get(path, {{"Range", "bytes=0-9"}, {"Range", "bytes=10-19"}});
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 200);
  EXPECT_TRUE(twice->body == bytes);

  // Tries a unit the server knows and one it does not: the JSON must arrive complete with 200
  // either way, neither cut to two bytes nor refused.
  for (const std::string range : {"bytes=0-1", "items=0-1"}) {
    SCOPED_TRACE(range);
    const auto me = client.Get("/api/auth/me", {{"Authorization", "Bearer " + token}, {"Range", range}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    EXPECT_TRUE(body_of(me).is_object()) << me->body;
  }
}

}  // namespace
}  // namespace zelk::localcloud::testing
