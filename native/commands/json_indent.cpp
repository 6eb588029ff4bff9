#include "json_indent.hpp"

#include <vector>

#include "strict_json.hpp"

namespace zelk {

CompactLayout indent_compact_json(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 2);
  std::vector<char> open;  // the closing bracket of each open container
  // Past the limit the text is still read to its end, without output, so that text which is not
  // compact either is refused as such.
  bool too_deep = false;
  const auto put = [&](std::string_view piece) {
    if (!too_deep) out.append(piece);
  };
  const auto new_line = [&] {
    if (too_deep) return;
    out += '\n';
    out.append(open.size() * 2, ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        const std::size_t start = i++;
        while (i < compact.size() && compact[i] != '"') i += compact[i] == '\\' ? 2 : 1;
        if (i >= compact.size()) return {};
        put(compact.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        if (open.size() >= static_cast<std::size_t>(kMaxJsonNesting) && !too_deep) {
          too_deep = true;
          out = std::string();
        }
        put(std::string_view(&c, 1));
        // an empty container stays on its line
        if (i + 1 < compact.size() && compact[i + 1] == close) {
          put(std::string_view(&close, 1));
          ++i;
          break;
        }
        open.push_back(close);
        new_line();
        break;
      }
      case '}':
      case ']':
        if (open.empty() || open.back() != c) return {};
        open.pop_back();
        new_line();
        put(std::string_view(&c, 1));
        break;
      case ',':
        if (open.empty()) return {};
        put(",");
        new_line();
        break;
      case ':':
        if (open.empty() || open.back() != '}') return {};
        put(": ");
        break;
      case ' ':
      case '\n':
      case '\r':
      case '\t':
        return {};
      default:
        put(std::string_view(&c, 1));
    }
  }
  if (!open.empty() || compact.empty()) return {};
  if (too_deep) return {.text = std::nullopt, .too_deep = true};
  return {.text = std::move(out), .too_deep = false};
}

}  // namespace zelk
