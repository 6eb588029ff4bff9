#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk::localcloud {

// As the interface's encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is escaped.
std::string percent_encode(std::string_view text);

// The reverse; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace zelk::localcloud
