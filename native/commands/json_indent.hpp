#pragma once

// The page serialises a project once, compactly, for its comparison and its recovery copy; the
// host lays the file's text out from that, off the page's thread.

#include <optional>
#include <string>
#include <string_view>

namespace zelk {

struct CompactLayout {
  std::optional<std::string> text;  // nullopt: refused
  bool too_deep = false;            // refused only for nesting past the strict reader's limit
};

// The two-space layout of compact JSON text: byte for byte what JSON.stringify(value, null, 2)
// gives for the value whose JSON.stringify(value) is `compact`. Refuses text that is not compact
// JSON (whitespace outside strings, an unclosed string, unbalanced brackets) and, in the same pass,
// text nested deeper than kMaxJsonNesting, which no snapshot check accepts: the layout's indentation
// grows with the depth, so without the bound its size would grow with the square of the input's.
CompactLayout indent_compact_json(std::string_view compact);

}  // namespace zelk
