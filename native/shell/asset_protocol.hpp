#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "path_scope.hpp"

namespace zelk {

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// Parses one "bytes=a-b" / "bytes=a-" / "bytes=-n" range against a file size; nullopt when the
// header is absent or unusable (served whole), `unsatisfiable` when it lies past the end.
struct RangeRequest {
  std::optional<ByteRange> range;
  bool unsatisfiable = false;
};
RangeRequest parse_range_header(std::string_view header, std::uint64_t size);

// What the asset protocol answers for one address.
struct AssetAnswer {
  int status = 200;  // 200, 206, 403, 404, 416
  std::filesystem::path file;
  std::string content_type;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t total = 0;
  std::string error;
};

// The absolute path named by "asset://localhost/<percent-encoded path>", or nullopt.
std::optional<std::filesystem::path> asset_path_from_uri(std::string_view uri);

// Bodies are read from the file in pieces of this size, however much of it a range asks for.
inline constexpr std::size_t kAssetReadChunkBytes = 64 * 1024;

// Only media types are served (403 for anything else); every answer also carries
// `X-Content-Type-Options: nosniff`, so the web view never takes a file for another type.
AssetAnswer resolve_asset_request(const PathScope& scope, std::string_view uri, std::string_view range_header);

inline constexpr const char* kNoSniffHeader = "X-Content-Type-Options";

// The headers both transports of an answer carry (the asset scheme and the loopback media
// server): type, nosniff, ranges, and a sandbox for SVG, a document that may hold scripts.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
HeaderList asset_answer_headers(const AssetAnswer& answer);

}  // namespace zelk
