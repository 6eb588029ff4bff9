/*
 * Follows an asset request from its URI and range text to the bytes streamed back.
 * resolve_asset_request turns them into a status, a file, an offset and a length;
 * asset_answer_headers derives the headers from that answer, and open_file_range_stream opens
 * exactly that slice. The folder has to be allowed in the PathScope before any request is
 * resolved. Streams are drained to the end, so size, edges and memory use are measured on real
 * reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/gobject_ptr.hpp"
#include "large_media_support.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/asset_response.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using namespace testing;

struct StreamRead {
  std::uint64_t bytes = 0;
  std::string head;  // the first bytes read
  std::string tail;  // the last bytes read
  // The highest rise of resident memory over its level before reading, or 0 if it never rose.
  std::uint64_t memory_growth = 0;
};

// Drains the stream in pieces of up to 256 KiB and keeps only the edges, so the reader itself does
// not hold a large file in memory.
StreamRead read_whole(GInputStream* stream) {
  StreamRead read;
  // Measured before the buffer is allocated, so the buffer counts as growth too.
  const std::uint64_t before = resident_bytes();
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const gssize got = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr);
    EXPECT_GE(got, 0);
    // Zero is the end and a negative count an error; stopping on both keeps a negative count out
    // of the casts to unsigned below.
    if (got <= 0) break;
    const std::string piece(buffer.data(), static_cast<std::size_t>(got));
    // A read may return fewer than four bytes, so the head is filled over as many reads as it
    // takes.
    if (read.head.size() < 4) read.head += piece.substr(0, 4 - read.head.size());
    // Keeps the last four bytes across pieces. The max stops the unsigned subtraction from
    // wrapping: 2 old and 1 new byte give max(3, 4) - 4 = 0, so all three stay; 4 and 10 drop the
    // first 10.
    read.tail = (read.tail + piece).substr(std::max<std::size_t>(read.tail.size() + piece.size(), 4) - 4);
    read.bytes += static_cast<std::uint64_t>(got);
    const std::uint64_t now = resident_bytes();
    if (now > before) read.memory_growth = std::max(read.memory_growth, now - before);
  }
  return read;
}

// The asset scheme answers a range with a stream over the file: an open-ended range of a large
// film is its whole rest, and a closed one exactly what was asked, in bounded memory.
TEST(AssetResponse, RangesOfALargeFileStreamExactlyWhatWasAsked) {
  TempFolder dir;
  const auto film = dir / "film.mp4";
  write_large_sparse_file(film);
  PathScope scope;
  scope.allow(dir.path(), PathScope::Reach::Recursive);
  const std::string uri = "asset://localhost/" + film.string();
  const std::string size = std::to_string(kLargeFileBytes);

  struct Case {
    std::string range;
    int status;
    std::uint64_t first, length;
    std::string content_range, head, tail;
  };
  // Range ends are inclusive: from the mark to the mark + 3 is 4 bytes, and an open end stops at
  // size - 1.
  const std::vector<Case> cases = {
      {"bytes=1000-", 206, 1000, kLargeFileBytes - 1000, "bytes 1000-" + std::to_string(kLargeFileBytes - 1) + "/" + size,
       std::string(4, '\0'), "END!"},
      {"bytes=" + std::to_string(kLargeFileMarkAt) + "-", 206, kLargeFileMarkAt, kLargeFileBytes - kLargeFileMarkAt,
       "bytes " + std::to_string(kLargeFileMarkAt) + "-" + std::to_string(kLargeFileBytes - 1) + "/" + size, "MARK",
       "END!"},
      {"bytes=" + std::to_string(kLargeFileMarkAt) + "-" + std::to_string(kLargeFileMarkAt + 3), 206, kLargeFileMarkAt, 4,
       "bytes " + std::to_string(kLargeFileMarkAt) + "-" + std::to_string(kLargeFileMarkAt + 3) + "/" + size, "MARK",
       "MARK"},
      {"", 200, 0, kLargeFileBytes, "", std::string(4, '\0'), "END!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const AssetAnswer answer = resolve_asset_request(scope, uri, c.range);
    ASSERT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.offset, c.first);
    EXPECT_EQ(answer.length, c.length);
    // Stays empty when the header is absent, which is what the row without a range expects.
    std::string content_range;
    for (const auto& [name, value] : asset_answer_headers(answer))
      if (name == "Content-Range") content_range = value;
    EXPECT_EQ(content_range, c.content_range);

    GObjectPtr<GInputStream> stream(open_file_range_stream(answer.file, answer.offset, answer.length));
    ASSERT_TRUE(stream);
    const StreamRead read = read_whole(stream.get());
    EXPECT_EQ(read.bytes, c.length);
    EXPECT_EQ(read.head, c.head);
    EXPECT_EQ(read.tail, c.tail);
    if (kResidentGrowthIsMeaningful) {
      EXPECT_LT(read.memory_growth, kStreamingMemoryBound);
    }
  }
  // A file that cannot be opened gives null, not an empty stream.
  EXPECT_EQ(open_file_range_stream(dir / "missing.mp4", 0, 1), nullptr);
}

// SVG is a document that may carry scripts: it is only ever served sandboxed.
TEST(AssetResponse, SvgAnswersCarryASandbox) {
  TempFolder dir;
  // All three files hold the same markup, so a difference in policy can only come from the name.
  for (const char* name : {"a.svg", "a.png", "a.mp4"})
    std::ofstream(dir / name) << "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>";
  PathScope scope;
  scope.allow(dir.path(), PathScope::Reach::Recursive);
  // The ranged row matters because a partial answer must carry the sandbox as well.
  for (const auto& [name, range, policy] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"a.svg", "", "sandbox"}, {"a.svg", "bytes=0-9", "sandbox"}, {"a.png", "", ""}, {"a.mp4", "", ""}}) {
    SCOPED_TRACE(name + " " + range);
    const AssetAnswer answer = resolve_asset_request(scope, "asset://localhost/" + (dir / name).string(), range);
    ASSERT_TRUE(answer.status == 200 || answer.status == 206) << answer.status;
    std::string found;
    for (const auto& [header, value] : asset_answer_headers(answer))
      if (header == "Content-Security-Policy") found = value;
    EXPECT_EQ(found, policy);
  }
}

}  // namespace
}  // namespace zelk
