#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk::localcloud {

// An account as typed (trimmed, letter case kept) and the key it is found by: e-mail addresses
// compare without regard to case.
struct AccountName {
  std::string display;
  std::string key;
  bool is_phone = false;
};

// A mobile number ("1" and 10 more digits) or an e-mail address; nothing for anything else.
std::optional<AccountName> parse_account(std::string_view raw);

// At least 6 characters, counted as typed (code points, not bytes, not trimmed).
bool password_long_enough(std::string_view password);

}  // namespace zelk::localcloud
