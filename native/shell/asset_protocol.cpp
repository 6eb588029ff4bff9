/*
 * Turns an asset address and a Range header into a status, a file and a byte span, without opening
 * the file. The address is decoded to a path, put in canonical form and tested against the scope,
 * then against the file system and the media types; the range is parsed last, once the size is
 * known. A step that fails returns early with its own status, and asset_answer_headers later
 * derives the headers from the finished answer.
 */
#include "asset_protocol.hpp"

#include <sys/stat.h>

#include <charconv>

#include "../commands/media_sniff.hpp"
#include "../host/app_scheme.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The whole text must be digits: from_chars takes no sign or leading space here, and a value past
// 64 bits is an error. An empty bound, as after the dash in "bytes=5-", gives nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest parse_range_header(std::string_view header, std::uint64_t size) {
  RangeRequest request;
  constexpr std::string_view prefix = "bytes=";
  if (header.substr(0, prefix.size()) != prefix) return request;
  std::string_view spec = header.substr(prefix.size());
  if (spec.find(',') != std::string_view::npos) return request;  // multiple ranges: serve whole
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return request;
  auto first = parse_number(spec.substr(0, dash));
  auto last = parse_number(spec.substr(dash + 1));
  if (!first && !last) return request;
  if (!first) {  // suffix: the last n bytes
    // With 1000 bytes, "bytes=-200" gives 800-999 and "bytes=-5000" gives 0-999. An empty file has
    // to stop here, or size - 1 would wrap around.
    if (*last == 0 || size == 0) return RangeRequest{std::nullopt, true};
    const std::uint64_t count = std::min(*last, size);
    request.range = ByteRange{size - count, size - 1};
    return request;
  }
  // This also catches any start in an empty file, so size - 1 below can't wrap. It comes before
  // the order check: with 1000 bytes, "bytes=2000-3" is unsatisfiable, while "bytes=9-3" is
  // ignored and the file served whole.
  if (*first >= size) return RangeRequest{std::nullopt, true};
  if (last && *last < *first) return request;
  request.range = ByteRange{*first, last ? std::min(*last, size - 1) : size - 1};
  return request;
}

std::optional<fs::path> asset_path_from_uri(std::string_view uri) {
  constexpr std::string_view prefix = "asset://localhost/";
  if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view encoded = uri.substr(prefix.size());
  // Cut before decoding, so that a "?" or "#" written as %3F or %23 stays part of the file name.
  if (auto cut = encoded.find_first_of("?#"); cut != std::string_view::npos) encoded = encoded.substr(0, cut);
  std::string decoded = percent_decode(encoded);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  // Both "asset://localhost/%2Fhome%2Fa" and "asset://localhost//home/a" name "/home/a".
  if (decoded.empty() || decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  return fs::path(decoded);
}

AssetAnswer resolve_asset_request(const PathScope& scope, std::string_view uri, std::string_view range_header) {
  AssetAnswer answer;
  auto path = asset_path_from_uri(uri);
  if (!path) {
    answer.status = 404;
    answer.error = "asset not found: " + std::string(uri);
    return answer;
  }
  auto canonical = PathScope::canonical_form(*path);
  // The scope is asked before the file is looked up, so a path outside it gets 403 whether or not
  // a file is there.
  if (!canonical || !scope.is_allowed(*canonical)) {
    answer.status = 403;
    answer.error = "asset protocol not configured to allow the path: " + path->string();
    return answer;
  }
  struct stat info {};
  if (::stat(canonical->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    answer.status = 404;
    answer.error = "asset not found: " + path->string();
    return answer;
  }
  answer.file = *canonical;
  answer.content_type = content_type_for_path(canonical->string());
  // Pictures, video and sound only: a page, a script or a style sheet in a scope folder is never
  // handed to the web view as one.
  if (!is_media_type(answer.content_type)) {
    answer.status = 403;
    answer.error = "asset protocol serves media only: " + path->string();
    answer.content_type.clear();
    return answer;
  }
  answer.total = static_cast<std::uint64_t>(info.st_size);
  answer.length = answer.total;
  RangeRequest range = parse_range_header(range_header, answer.total);
  if (range.unsatisfiable) {
    answer.status = 416;
    answer.length = 0;
    return answer;
  }
  if (range.range) {
    answer.status = 206;
    answer.offset = range.range->first;
    // Both ends are inclusive: 800-999 is 200 bytes.
    answer.length = range.range->last - range.range->first + 1;
  }
  return answer;
}

HeaderList asset_answer_headers(const AssetAnswer& answer) {
  HeaderList headers{{kNoSniffHeader, "nosniff"}};
  if (answer.status == 200 || answer.status == 206) {
    headers.emplace_back("Content-Type", answer.content_type);
    headers.emplace_back("Accept-Ranges", "bytes");
    if (answer.content_type == "image/svg+xml") headers.emplace_back("Content-Security-Policy", "sandbox");
  }
  if (answer.status == 206)
    headers.emplace_back("Content-Range", "bytes " + std::to_string(answer.offset) + "-" +
                                              std::to_string(answer.offset + answer.length - 1) + "/" +
                                              std::to_string(answer.total));
  else if (answer.status == 416)
    headers.emplace_back("Content-Range", "bytes */" + std::to_string(answer.total));
  return headers;
}

}  // namespace zelk
