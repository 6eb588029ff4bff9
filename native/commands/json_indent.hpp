#pragma once

// The page serialises a project once, compactly, for its comparison and its recovery copy; the
// host lays the file's text out from that, off the page's thread.

#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The two-space layout of compact JSON text: byte for byte what JSON.stringify(value, null, 2)
// gives for the value whose JSON.stringify(value) is `compact`. Answers nothing for text that is
// not compact JSON (whitespace outside strings, an unclosed string, unbalanced brackets).
std::optional<std::string> indent_compact_json(std::string_view compact);

}  // namespace zelk
