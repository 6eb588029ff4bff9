/*
 * Turns typed account text into a display form and a lookup key, and checks password length.
 * Blanks are trimmed first, then ASCII letters are lowered to make the key, and the key is tried
 * as a phone number before it is tried as an e-mail address. The functions keep no state and do
 * not touch storage.
 */
#include "accounts/account_rules.hpp"

#include <algorithm>

namespace zelk::localcloud {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_phone(std::string_view text) {
  return text.size() == 11 && text[0] == '1' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One or more characters that are neither blanks nor "@", "@", such characters, ".", such characters.
bool is_email(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
  if (std::any_of(text.begin(), text.end(), is_blank)) return false;
  const auto domain = text.substr(at + 1);
  for (std::size_t i = 1; i + 1 < domain.size(); ++i) {
    if (domain[i] == '.') return true;
  }
  return false;
}

}  // namespace

std::optional<AccountName> parse_account(std::string_view raw) {
  while (!raw.empty() && is_blank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
  std::string key(raw);
  // Bytes outside A to Z stay as they are, so UTF-8 sequences in the key are not altered.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (is_phone(key)) return AccountName{std::string(raw), key, true};
  if (is_email(key)) return AccountName{std::string(raw), key, false};
  return std::nullopt;
}

bool password_long_enough(std::string_view password) {
  std::size_t characters = 0;
  for (char c : password) {
    // Count every byte that does not continue a UTF-8 sequence.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters >= 6;
}

}  // namespace zelk::localcloud
