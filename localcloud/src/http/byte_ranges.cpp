#include "http/byte_ranges.hpp"

#include <strings.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace zelk::localcloud {

namespace {

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

struct Span {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// 1*DIGIT; a value too large for 64 bits saturates, as it lies past any file anyway.
std::optional<std::uint64_t> parse_position(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kUnbounded - digit) / 10 ? kUnbounded : value * 10 + digit;
  }
  return value;
}

// One range-spec read against `size`: malformed, or well formed with the span it selects
// (none when it lies past the end).
struct Spec {
  bool valid = false;
  std::optional<Span> span;
};

Spec parse_spec(std::string_view spec, std::uint64_t size) {
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const auto tail = spec.substr(dash + 1);
  if (dash == 0) {
    const auto suffix = parse_position(tail);
    if (!suffix) return {};
    if (*suffix == 0) return {true, std::nullopt};
    return {true, Span{*suffix >= size ? 0 : size - *suffix, size - 1}};
  }
  const auto first = parse_position(spec.substr(0, dash));
  const auto last = tail.empty() ? std::optional<std::uint64_t>{kUnbounded} : parse_position(tail);
  if (!first || !last || *last < *first) return {};
  if (*first >= size) return {true, std::nullopt};
  return {true, Span{*first, std::min(*last, size - 1)}};
}

}  // namespace

ByteRangeAnswer select_byte_range(std::string_view method, std::string_view range, std::string_view if_range,
                                  std::string_view etag, std::uint64_t size) {
  ByteRangeAnswer whole{200, 0, size, {}};
  // An empty file has no range to name, so its Range is ignored.
  if ((method != "GET" && method != "HEAD") || range.empty() || size == 0) return whole;
  // A strong comparison: a weak tag or a date never matches, so the client gets the current whole.
  if (!if_range.empty() && trim(if_range) != etag) return whole;

  constexpr std::string_view kUnit = "bytes=";
  if (range.size() < kUnit.size() || strncasecmp(range.data(), kUnit.data(), kUnit.size()) != 0) return whole;
  std::vector<Span> satisfiable;
  bool any = false;
  std::string_view rest = range.substr(kUnit.size());
  while (!rest.empty() || !any) {
    const auto comma = rest.find(',');
    const auto spec = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (spec.empty()) {
      if (rest.empty() && !any) return whole;  // no range-spec at all
      continue;                                // an empty list element
    }
    const auto parsed = parse_spec(spec, size);
    if (!parsed.valid) return whole;
    any = true;
    if (parsed.span) satisfiable.push_back(*parsed.span);
  }

  const std::string total = "/" + std::to_string(size);
  if (satisfiable.empty()) return {416, 0, 0, "bytes *" + total};
  // Several parts would need a multipart body; the whole file is as correct an answer.
  if (satisfiable.size() > 1) return whole;
  const Span span = satisfiable.front();
  return {206, span.first, span.last - span.first + 1,
          "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + total};
}

}  // namespace zelk::localcloud
