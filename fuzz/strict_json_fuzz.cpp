// The strict JSON reader and the single-pass snapshot check on arbitrary bytes: neither may crash,
// and the check must agree with the tree reader on every input; the sorted compact text of what the
// reader accepts is itself accepted, and laid out.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/json_indent.hpp"
#include "commands/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<zelk::JsonNode> tree = zelk::parse_strict_json(bytes);
  (void)zelk::parse_strict_json(bytes, zelk::LoneSurrogates::Refuse);
  bool tree_says = false;
  if (tree && tree->kind == zelk::JsonNode::Kind::Object) {
    const zelk::JsonNode* nodes = tree->member("nodes");
    const zelk::JsonNode* edges = tree->member("edges");
    tree_says = nodes && edges && nodes->kind == zelk::JsonNode::Kind::Array && edges->kind == zelk::JsonNode::Kind::Array;
  }
  if (zelk::is_strict_json_object_with_arrays(bytes, "nodes", "edges") != tree_says) std::abort();
  if (tree) (void)zelk::to_nlohmann(*tree).dump();
  const std::optional<std::string> sorted = zelk::compact_json_with_sorted_members(bytes);
  if (sorted.has_value() != tree.has_value()) std::abort();
  if (sorted && (!zelk::parse_strict_json(*sorted) || !zelk::indent_compact_json(*sorted).text)) std::abort();
  return 0;
}
