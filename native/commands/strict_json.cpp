/*
 * Parses JSON strictly into a tree of nodes, and turns such trees into compact sorted text or
 * nlohmann values. One recursive-descent parser serves all of this: it moves a single position
 * through the input, and a false from any step ends the whole parse. Strings are normally decoded;
 * for the sorted output they stay as written, and names are decoded a second time just for
 * ordering. Numbers stay text in the tree, so parsing loses no precision. Repeated names are all
 * kept in the tree, and it is the consumers that let the last one win.
 */
#include "strict_json.hpp"

#include <algorithm>
#include <cstdint>

#include "durable_file.hpp"

namespace zelk {

namespace {

// Appends one code point as one to four bytes. 0x20AC takes the third branch and gives E2 82 AC.
// Surrogates are not refused here: 0xD800 becomes ED A0 80, which
// `literal_value_keeping_surrogates` relies on.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Recursive descent; recursion is bounded by the nesting limit. Validation alone, without the
// tree, is strict_json_check.cpp.
class Parser {
 public:
  Parser(std::string_view input, LoneSurrogates lone) : input_(input), refuse_lone_(lone == LoneSurrogates::Refuse) {}

  // A reader whose strings and member names are their literals as written, quotes included.
  static Parser keeping_literals(std::string_view input) {
    Parser parser(input, LoneSurrogates::Replace);
    parser.keep_literals_ = true;
    return parser;
  }

  // The value of a string literal the reader accepted, lone surrogates kept as the three bytes of
  // their code point (not UTF-8, but ordered as code points are): distinct names stay distinct.
  static std::string literal_value_keeping_surrogates(std::string_view literal) {
    Parser parser(literal, LoneSurrogates::Replace);
    parser.encode_lone_ = true;
    std::string value;
    // The result is not checked because the literal, quotes included, has already passed this same
    // parser.
    parser.parse_string(&value);
    return value;
  }

  bool parse_document(JsonNode& root) {
    skip_white_space();
    if (!parse_value(root, 0)) return false;
    skip_white_space();
    // Anything but white space after the root value refuses the document, so "1 2" fails here.
    return position_ == input_.size();
  }

 private:
  bool at_end() const { return position_ >= input_.size(); }
  char peek() const { return input_[position_]; }

  void skip_white_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++position_;
    }
  }

  bool consume_literal(std::string_view literal) {
    // substr shortens itself at the end of the input, so a cut-off "tru" compares unequal instead
    // of reading too far.
    if (input_.substr(position_, literal.size()) != literal) return false;
    position_ += literal.size();
    return true;
  }

  // Chooses the kind from the first character. `node` must be fresh, since members and elements
  // are appended to it. `depth` counts the containers around the value: in "[[1]]" the outer array
  // has depth 1, the inner one 2, and the number adds none.
  bool parse_value(JsonNode& node, int depth) {
    if (at_end()) return false;
    JsonNode::Kind kind = JsonNode::Kind::Null;
    bool parsed = false;
    switch (peek()) {
      case '{':
        kind = JsonNode::Kind::Object;
        parsed = parse_object(node, depth + 1);
        break;
      case '[':
        kind = JsonNode::Kind::Array;
        parsed = parse_array(node, depth + 1);
        break;
      case '"':
        kind = JsonNode::Kind::String;
        parsed = parse_string_or_literal(&node.text);
        break;
      case 't':
        kind = JsonNode::Kind::Boolean;
        parsed = consume_literal("true");
        node.boolean = true;
        break;
      case 'f':
        kind = JsonNode::Kind::Boolean;
        parsed = consume_literal("false");
        break;
      case 'n':
        kind = JsonNode::Kind::Null;
        parsed = consume_literal("null");
        break;
      // Any other character lands here, and parse_number refuses what cannot start a number, such
      // as a closing bracket or a plus sign.
      default:
        kind = JsonNode::Kind::Number;
        parsed = parse_number(&node.text);
        break;
    }
    node.kind = kind;
    return parsed;
  }

  bool parse_object(JsonNode& node, int depth) {
    if (depth > kMaxJsonNesting) return false;
    ++position_;  // '{'
    skip_white_space();
    if (!at_end() && peek() == '}') {
      ++position_;
      return true;
    }
    std::string name;
    for (;;) {
      skip_white_space();
      // A quote is required after a comma too, so a trailing comma as in {"a":1,} is refused.
      if (at_end() || peek() != '"') return false;
      name.clear();
      if (!parse_string_or_literal(&name)) return false;
      skip_white_space();
      if (at_end() || peek() != ':') return false;
      ++position_;
      skip_white_space();
      node.members.emplace_back(std::move(name), JsonNode{});
      // The reference to the new member stays valid during the recursion, which appends to the
      // containers of the child and not to this one.
      if (!parse_value(node.members.back().second, depth)) return false;
      name = std::string();
      skip_white_space();
      if (at_end()) return false;
      if (peek() == ',') {
        ++position_;
        continue;
      }
      if (peek() != '}') return false;
      ++position_;
      return true;
    }
  }

  bool parse_array(JsonNode& node, int depth) {
    if (depth > kMaxJsonNesting) return false;
    ++position_;  // '['
    skip_white_space();
    if (!at_end() && peek() == ']') {
      ++position_;
      return true;
    }
    for (;;) {
      skip_white_space();
      node.elements.emplace_back();
      // After a trailing comma, as in [1,], the value parser meets the closing bracket and fails,
      // so the extra element never reaches a caller.
      if (!parse_value(node.elements.back(), depth)) return false;
      skip_white_space();
      if (at_end()) return false;
      if (peek() == ',') {
        ++position_;
        continue;
      }
      if (peek() != ']') return false;
      ++position_;
      return true;
    }
  }

  // Needs at least one digit, which is what refuses "1." and "1e+".
  bool parse_digits() {
    const std::size_t start = position_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++position_;
    return position_ > start;
  }

  // Checks the JSON number form and copies the literal unchanged, so 1.0 and 1e0 stay different
  // texts. `out` may be null to check only.
  bool parse_number(std::string* out) {
    const std::size_t start = position_;
    if (!at_end() && peek() == '-') ++position_;
    if (at_end()) return false;
    // A leading zero stands alone: of "01" only the 0 is taken, and the 1 left over makes the
    // caller fail.
    if (peek() == '0') {
      ++position_;
    } else if (!parse_digits()) {
      return false;
    }
    if (!at_end() && peek() == '.') {
      ++position_;
      if (!parse_digits()) return false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++position_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
      if (!parse_digits()) return false;
    }
    if (out) out->assign(input_.substr(start, position_ - start));
    return true;
  }

  bool parse_hex4(std::uint32_t& value) {
    // The position never passes the end, so this unsigned subtraction cannot wrap.
    if (input_.size() - position_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = input_[position_++];
      // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 0xE, 0xE9.
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // After "\u" of a high surrogate: a following "\uDC00".."\uDFFF" completes the pair.
  bool parse_unicode_escape(std::string* out) {
    std::uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    std::uint32_t code_point = unit;
    // What a surrogate without a partner turns into: itself when names must stay distinct,
    // otherwise the replacement character.
    const std::uint32_t lone_code_point = encode_lone_ ? unit : kReplacementCharacter;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      code_point = lone_code_point;
      bool paired = false;
      if (input_.substr(position_, 2) == "\\u") {
        const std::size_t mark = position_;
        position_ += 2;
        std::uint32_t low = 0;
        if (!parse_hex4(low)) return false;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          paired = true;
        } else {
          position_ = mark;  // not a pair: the next escape stands on its own
        }
      }
      if (!paired && refuse_lone_) return false;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (refuse_lone_) return false;
      code_point = lone_code_point;
    }
    if (out) append_utf8(*out, code_point);
    return true;
  }

  // Expects the position on the opening quote and leaves it after the closing one. With a null
  // `out` the same checks run and nothing is stored.
  bool parse_string(std::string* out) {
    ++position_;  // opening quote
    for (;;) {
      // Plain run up to a quote, a backslash or a control character.
      const std::size_t run_start = position_;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++position_;
      }
      const std::string_view run = input_.substr(run_start, position_ - run_start);
      // A run stops only at ASCII bytes or the end of the input, so a well-formed multi-byte
      // character is never split and each run can be checked by itself.
      if (!is_valid_utf8(run)) return false;
      if (out) out->append(run);
      if (at_end()) return false;
      const char c = peek();
      if (c == '"') {
        ++position_;
        return true;
      }
      if (c != '\\') return false;  // raw control character
      ++position_;
      if (at_end()) return false;
      const char escape = input_[position_++];
      char plain = 0;
      switch (escape) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u':
          if (!parse_unicode_escape(out)) return false;
          // The escape has already appended its character, so the loop goes on without reaching
          // the push below.
          continue;
        default:
          return false;
      }
      if (out) out->push_back(plain);
    }
  }

  bool parse_string_or_literal(std::string* out) {
    if (!keep_literals_) return parse_string(out);
    const std::size_t start = position_;
    // Runs the full string check first, then copies the source text from quote to quote.
    if (!parse_string(nullptr)) return false;
    out->assign(input_.substr(start, position_ - start));
    return true;
  }

  std::string_view input_;
  std::size_t position_ = 0;
  bool refuse_lone_;
  bool keep_literals_ = false;
  bool encode_lone_ = false;
};

// `node` read with literals kept, written compactly with sorted members.
void write_sorted_compact(const JsonNode& node, std::string& out) {
  switch (node.kind) {
    case JsonNode::Kind::Null:
      out += "null";
      return;
    case JsonNode::Kind::Boolean:
      out += node.boolean ? "true" : "false";
      return;
    case JsonNode::Kind::Number:
    case JsonNode::Kind::String:
      out += node.text;
      return;
    case JsonNode::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < node.elements.size(); ++i) {
        if (i > 0) out += ',';
        write_sorted_compact(node.elements[i], out);
      }
      out += ']';
      return;
    case JsonNode::Kind::Object: {
      struct Member {
        std::string name;
        const std::pair<std::string, JsonNode>* member;
      };
      std::vector<Member> sorted;
      sorted.reserve(node.members.size());
      for (const auto& member : node.members) {
        sorted.push_back({Parser::literal_value_keeping_surrogates(member.first), &member});
      }
      // Stability keeps repeated names in source order, which the duplicate test below depends on.
      // std::string compares bytes as unsigned, and for UTF-8 that is code point order.
      std::stable_sort(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
      out += '{';
      bool first = true;
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Of repeated names the last counts, as for a browser's reader.
        if (i + 1 < sorted.size() && sorted[i + 1].name == sorted[i].name) continue;
        if (!first) out += ',';
        first = false;
        out += sorted[i].member->first;
        out += ':';
        write_sorted_compact(sorted[i].member->second, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

JsonNode::JsonNode() = default;
JsonNode::JsonNode(const JsonNode&) = default;
// Being noexcept lets a growing std::vector of nodes move its subtrees instead of copying them.
JsonNode::JsonNode(JsonNode&&) noexcept = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;
JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
JsonNode::~JsonNode() = default;

// Searches from the back, so the last of repeated names is found. The result points into this node
// and holds only as long as its members are unchanged; null means no such name, which is also the
// answer for a node without members.
const JsonNode* JsonNode::member(std::string_view name) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

// A refused document gives nullopt, and the partly built tree is dropped with `root`.
std::optional<JsonNode> parse_strict_json(std::string_view bytes, LoneSurrogates lone) {
  Parser parser(bytes, lone);
  JsonNode root;
  if (!parser.parse_document(root)) return std::nullopt;
  return root;
}

// Lone surrogates are accepted and stay as their escapes, since the literals are copied. Two
// documents that differ only in white space or member order give the same text, provided no name
// repeats; different spellings of one string or number stay different.
std::optional<std::string> compact_json_with_sorted_members(std::string_view bytes) {
  Parser parser = Parser::keeping_literals(bytes);
  JsonNode root;
  if (!parser.parse_document(root)) return std::nullopt;
  std::string out;
  // The output is no longer than the input: white space and repeated members drop out, and the
  // rest is copied.
  out.reserve(bytes.size());
  write_sorted_compact(root, out);
  return out;
}

// Expects decoded strings, as `parse_strict_json` gives them. It recurses once per nesting level,
// which the parser has already limited for its own trees.
nlohmann::json to_nlohmann(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null:
      return nullptr;
    case JsonNode::Kind::Boolean:
      return node.boolean;
    case JsonNode::Kind::Number: {
      // Literals past the double range are the only ones nlohmann refuses; they become null.
      nlohmann::json number = nlohmann::json::parse(node.text, nullptr, false);
      // Exceptions are switched off in the call above, so a literal such as 1e999 comes back as a
      // discarded value instead of throwing.
      return number.is_discarded() ? nlohmann::json(nullptr) : number;
    }
    case JsonNode::Kind::String:
      return node.text;
    case JsonNode::Kind::Array: {
      // Made as an array from the start, because a default nlohmann value is null and an empty
      // array would turn into that.
      nlohmann::json array = nlohmann::json::array();
      for (const JsonNode& element : node.elements) array.push_back(to_nlohmann(element));
      return array;
    }
    case JsonNode::Kind::Object: {
      nlohmann::json object = nlohmann::json::object();
      // Assigning by name overwrites an earlier entry, so the last of repeated names wins here as
      // in `member`.
      for (const auto& [name, value] : node.members) object[name] = to_nlohmann(value);
      return object;
    }
  }
  return nullptr;
}

}  // namespace zelk
