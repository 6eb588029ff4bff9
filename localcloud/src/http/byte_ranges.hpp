#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::localcloud {

// What a read of a stored representation answers for its Range and If-Range headers.
struct ByteRangeAnswer {
  int status = 200;  // 200 (the whole), 206 (one range) or 416
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string content_range;  // empty for 200
};

// Ranges are honoured only for GET and HEAD. An unknown unit, a malformed range set, several
// satisfiable ranges, or an If-Range other than the current strong `etag` yield the whole;
// a set with no satisfiable range yields 416.
ByteRangeAnswer select_byte_range(std::string_view method, std::string_view range, std::string_view if_range,
                                  std::string_view etag, std::uint64_t size);

}  // namespace zelk::localcloud
