// The validate-only form of the strict reader, for whole snapshots on every save: one pass, no
// allocation, no recursion. The rules are those of `parse_strict_json`; the shared case table in
// strict_json_test.cpp runs against both.
#include <array>
#include <cstdint>
#include <cstring>

#include "strict_json.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk {

namespace {

enum class Shape : std::uint8_t { Other, Array };

// JSON white space by byte: one load per byte of the indentation of a pretty-printed snapshot.
constexpr auto kWhiteSpace = [] {
  std::array<bool, 256> table{};
  table[' '] = table['\n'] = table['\r'] = table['\t'] = true;
  return table;
}();

class Checker {
 public:
  Checker(std::string_view input, std::string_view first, std::string_view second)
      : data_(reinterpret_cast<const unsigned char*>(input.data())),
        end_(data_ + input.size()),
        first_(first),
        second_(second) {}

  bool run() {
    at_ = data_;
    skip_white_space();
    if (at_ == end_ || *at_ != '{') return false;
    if (!check_document()) return false;
    skip_white_space();
    return at_ == end_ && first_seen_ && second_seen_ && first_shape_ == Shape::Array && second_shape_ == Shape::Array;
  }

 private:
  // One bit per open container, set for objects; depth 1 is the top-level object.
  bool is_object(int depth) const { return (open_[(depth - 1) >> 6] >> ((depth - 1) & 63)) & 1U; }
  void set_container(int depth, bool object) {
    const std::uint64_t bit = std::uint64_t{1} << ((depth - 1) & 63);
    std::uint64_t& word = open_[(depth - 1) >> 6];
    word = object ? (word | bit) : (word & ~bit);
  }

  void skip_white_space() {
    while (at_ != end_ && kWhiteSpace[*at_]) ++at_;
  }

  // The loop of a pushdown automaton: after each value, either a separator, a closer or the end.
  bool check_document() {
    int depth = 0;
    // Where the member name of the current top-level member starts and ends, quotes excluded.
    const unsigned char* name_start = nullptr;
    const unsigned char* name_end = nullptr;
    bool name_escaped = false;
    for (;;) {
      // At the start of a value.
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (depth == 1 && name_start) note_member(name_start, name_end, name_escaped, c == '[' ? Shape::Array : Shape::Other);
      if (c == '{' || c == '[') {
        if (depth == kMaxJsonNesting) return false;
        ++depth;
        set_container(depth, c == '{');
        ++at_;
        skip_white_space();
        if (at_ == end_) return false;
        if (*at_ == (c == '{' ? '}' : ']')) {
          ++at_;
          if (--depth == 0) return true;
        } else if (c == '{') {
          if (!read_name(depth, name_start, name_end, name_escaped)) return false;
          continue;
        } else {
          continue;
        }
      } else {
        if (!scalar(c)) return false;
      }
      // After a value: separators and closers until the next value starts.
      for (;;) {
        skip_white_space();
        if (at_ == end_) return false;
        const unsigned char next = *at_;
        if (next == ',') {
          ++at_;
          skip_white_space();
          if (is_object(depth)) {
            if (!read_name(depth, name_start, name_end, name_escaped)) return false;
          }
          break;
        }
        if (next != (is_object(depth) ? '}' : ']')) return false;
        ++at_;
        if (--depth == 0) return true;
      }
    }
  }

  // `"name" :` then white space; keeps the raw bounds of top-level names.
  bool read_name(int depth, const unsigned char*& start, const unsigned char*& end, bool& escaped) {
    if (at_ == end_ || *at_ != '"') return false;
    const unsigned char* opening = at_;
    if (!string(escaped)) return false;
    if (depth == 1) {
      start = opening + 1;
      end = at_ - 1;
    } else {
      start = nullptr;
    }
    skip_white_space();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    skip_white_space();
    return true;
  }

  bool scalar(unsigned char c) {
    bool escaped = false;
    switch (c) {
      case '"': return string(escaped);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  bool digits() {
    const unsigned char* start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  bool number() {
    if (at_ != end_ && *at_ == '-') ++at_;
    if (at_ == end_) return false;
    if (*at_ == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digits()) return false;
    }
    return true;
  }

  // Skips bytes that need no attention: printable ASCII other than the quote and the backslash.
  void skip_plain_run() {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end_ - at_ >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_));
      // Signed compare: bytes 0x80..0xFF count as negative, so they are caught as "below space" too.
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                           _mm_cmplt_epi8(chunk, space));
      const int mask = _mm_movemask_epi8(special);
      if (mask != 0) {
        at_ += __builtin_ctz(static_cast<unsigned>(mask));
        return;
      }
      at_ += 16;
    }
#endif
    while (at_ != end_ && *at_ >= 0x20 && *at_ < 0x80 && *at_ != '"' && *at_ != '\\') ++at_;
  }

  // One UTF-8 sequence of two to four bytes at `at_` (no overlong forms, no surrogates, at most U+10FFFF).
  bool utf8_sequence() {
    const unsigned char lead = *at_;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end_ - at_) < length) return false;
    if (at_[1] < low || at_[1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (at_[k] < 0x80 || at_[k] > 0xBF) return false;
    }
    at_ += length;
    return true;
  }

  static bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // From the opening quote to past the closing one. Escaped surrogates need no pairing check:
  // lone ones are accepted, as in the snapshot test of the tree reader.
  bool string(bool& escaped) {
    ++at_;
    escaped = false;
    for (;;) {
      skip_plain_run();
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c >= 0x80) {
        // Text in other scripts: whole runs of sequences before going back to the wide scan.
        do {
          if (!utf8_sequence()) return false;
        } while (at_ != end_ && *at_ >= 0x80);
        continue;
      }
      if (c != '\\') return false;  // raw control character
      escaped = true;
      if (end_ - at_ < 2) return false;
      const unsigned char kind = at_[1];
      at_ += 2;
      switch (kind) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u':
          if (end_ - at_ < 4 || !is_hex(at_[0]) || !is_hex(at_[1]) || !is_hex(at_[2]) || !is_hex(at_[3])) return false;
          at_ += 4;
          break;
        default:
          return false;
      }
    }
  }

  void note_member(const unsigned char* start, const unsigned char* end, bool escaped, Shape shape) {
    const auto matches = [&](std::string_view wanted) {
      return escaped ? escaped_name_equals(start, end, wanted)
                     : static_cast<std::size_t>(end - start) == wanted.size() &&
                           std::memcmp(start, wanted.data(), wanted.size()) == 0;
    };
    // The last of repeated names wins, as in the tree reader.
    if (matches(first_)) {
      first_seen_ = true;
      first_shape_ = shape;
    }
    if (matches(second_)) {
      second_seen_ = true;
      second_shape_ = shape;
    }
  }

  static unsigned hex_value(unsigned char c) {
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
  }

  // Compares an already validated name with escapes against `wanted` (ASCII), decoding as it goes:
  // an escape past U+007F can never match.
  static bool escaped_name_equals(const unsigned char* at, const unsigned char* end, std::string_view wanted) {
    std::size_t matched = 0;
    while (at != end) {
      unsigned char decoded = *at;
      if (decoded == '\\') {
        const unsigned char kind = at[1];
        at += 2;
        switch (kind) {
          case 'b': decoded = '\b'; break;
          case 'f': decoded = '\f'; break;
          case 'n': decoded = '\n'; break;
          case 'r': decoded = '\r'; break;
          case 't': decoded = '\t'; break;
          case 'u': {
            const unsigned unit = (hex_value(at[0]) << 12) | (hex_value(at[1]) << 8) | (hex_value(at[2]) << 4) | hex_value(at[3]);
            at += 4;
            if (unit >= 0x80) return false;
            decoded = static_cast<unsigned char>(unit);
            break;
          }
          default: decoded = kind; break;  // '"', '\\', '/'
        }
      } else {
        ++at;
      }
      if (matched == wanted.size() || static_cast<unsigned char>(wanted[matched]) != decoded) return false;
      ++matched;
    }
    return matched == wanted.size();
  }

  const unsigned char* data_;
  const unsigned char* end_;
  const unsigned char* at_ = nullptr;
  std::string_view first_;
  std::string_view second_;
  std::uint64_t open_[2] = {0, 0};
  bool first_seen_ = false;
  bool second_seen_ = false;
  Shape first_shape_ = Shape::Other;
  Shape second_shape_ = Shape::Other;
};

}  // namespace

bool is_strict_json_object_with_arrays(std::string_view bytes, std::string_view first, std::string_view second) {
  return Checker(bytes, first, second).run();
}

}  // namespace zelk
