#pragma once

// A strict reader for JSON that comes from the page or from disk: exactly one document with only
// JSON white space around it, well-formed UTF-8, arrays and objects nested at most 127 levels.
// Member order and repeated names are kept, so record decoders can refuse repeats.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk {

inline constexpr int kMaxJsonNesting = 127;

struct JsonNode {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  // Out of line: a member of pair type cannot be destroyed or copied while JsonNode is incomplete
  // (clang with libstdc++ refuses the header otherwise).
  JsonNode();
  JsonNode(const JsonNode&);
  JsonNode(JsonNode&&) noexcept;
  JsonNode& operator=(const JsonNode&);
  JsonNode& operator=(JsonNode&&) noexcept;
  ~JsonNode();

  Kind kind = Kind::Null;
  bool boolean = false;
  // A string's value, or a number's literal text as written.
  std::string text;
  std::vector<JsonNode> elements;
  std::vector<std::pair<std::string, JsonNode>> members;

  // The last member named `name` (the one a browser's reader would keep), or nullptr.
  const JsonNode* member(std::string_view name) const;
};

enum class LoneSurrogates {
  Replace,  // an escaped lone surrogate ("\uD83D") is accepted and read as U+FFFD
  Refuse,   // it makes the document invalid, as it cannot be valid UTF-8
};

// The parsed document, or nullopt when the bytes are not one strict JSON document.
std::optional<JsonNode> parse_strict_json(std::string_view bytes, LoneSurrogates lone = LoneSurrogates::Replace);

// What `is_valid_project_snapshot` needs, without building the tree: the document is strict JSON
// (lone surrogates accepted) whose top level is an object with `first` and `second` arrays (the
// last of repeated names counts). Both names are ASCII. Single pass, no allocation.
bool is_strict_json_object_with_arrays(std::string_view bytes, std::string_view first, std::string_view second);

// The compact text of one strict JSON document (lone surrogates accepted) with the members of every
// object in ascending byte order of their names, of repeated names only the last, and every string
// and number exactly as written; nullopt when the bytes are not one strict JSON document.
std::optional<std::string> compact_json_with_sorted_members(std::string_view bytes);

// The same value as nlohmann JSON (object members in byte order of their names; of repeated names
// the last wins).
nlohmann::json to_nlohmann(const JsonNode& node);

}  // namespace zelk
