#pragma once

#include <httplib.h>

#include <string_view>

namespace zelk::localcloud {

// The app's own page origin and the interface's dev server / browser preview.
bool is_allowed_origin(std::string_view origin);

// Adds the CORS headers to an answer for an allowed Origin.
void add_cors_headers(const httplib::Request& req, httplib::Response& res);

// Answers a preflight (any OPTIONS request). Allowed request headers: Authorization, Content-Type,
// Idempotency-Key and every X-Zelk-*.
void answer_preflight(const httplib::Request& req, httplib::Response& res);

}  // namespace zelk::localcloud
