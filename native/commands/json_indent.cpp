#include "json_indent.hpp"

#include <vector>

namespace zelk {

std::optional<std::string> indent_compact_json(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 2);
  std::vector<char> open;  // the closing bracket of each open container
  const auto new_line = [&] {
    out += '\n';
    out.append(open.size() * 2, ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        const std::size_t start = i++;
        while (i < compact.size() && compact[i] != '"') i += compact[i] == '\\' ? 2 : 1;
        if (i >= compact.size()) return std::nullopt;
        out.append(compact.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        out += c;
        // an empty container stays on its line
        if (i + 1 < compact.size() && compact[i + 1] == close) {
          out += close;
          ++i;
          break;
        }
        open.push_back(close);
        new_line();
        break;
      }
      case '}':
      case ']':
        if (open.empty() || open.back() != c) return std::nullopt;
        open.pop_back();
        new_line();
        out += c;
        break;
      case ',':
        if (open.empty()) return std::nullopt;
        out += ',';
        new_line();
        break;
      case ':':
        if (open.empty() || open.back() != '}') return std::nullopt;
        out += ": ";
        break;
      case ' ':
      case '\n':
      case '\r':
      case '\t':
        return std::nullopt;
      default:
        out += c;
    }
  }
  if (!open.empty() || out.empty()) return std::nullopt;
  return out;
}

}  // namespace zelk
