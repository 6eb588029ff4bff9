/*
 * Takes the bearer token from a request's Authorization header and resolves it to a user through
 * the account store, writing the error answer itself on failure.
 */
#include "accounts/auth.hpp"

#include <strings.h>

namespace zelk::localcloud {

std::string bearer_token(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "bearer ";
  // The scheme matches in any letter case. A header with nothing after it yields "", which the
  // store answers as unauthorized.
  if (header.size() <= scheme.size() || strncasecmp(header.c_str(), scheme.data(), scheme.size()) != 0) return {};
  auto token = header.substr(scheme.size());
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

std::optional<User> require_user(AccountStore& accounts, const httplib::Request& req, httplib::Response& res) {
  auto user = accounts.user_for_token(bearer_token(req));
  if (!user) {
    send_error(res, user.error());
    return std::nullopt;
  }
  return user.value();
}

}  // namespace zelk::localcloud
