#pragma once

#include <httplib.h>

#include <string>

#include "accounts/account_store.hpp"

namespace zelk::localcloud {

// The token of an "Authorization: Bearer <token>" header, or "" when there is none.
std::string bearer_token(const httplib::Request& req);

// The signed-in user of a request; on failure the error answer is already written to `res`.
std::optional<User> require_user(AccountStore& accounts, const httplib::Request& req, httplib::Response& res);

}  // namespace zelk::localcloud
