#pragma once

#include <httplib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace zelk::localcloud {

using json = nlohmann::json;

// A refused request: the HTTP status, the code the interface maps to its texts, and a message.
// `extra` adds fields to the body (for example `pointsBalance` on 402).
struct ApiError {
  int status = 400;
  std::string code;
  std::string message;
  json extra = json::object();
  std::optional<std::int64_t> retry_after_ms;
};

// A value or the error that prevented it.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}         // NOLINT: implicit by design
  Outcome(ApiError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  explicit operator bool() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const ApiError& error() const { return error_; }

 private:
  std::optional<T> value_;
  ApiError error_;
};

// Bodies of JSON endpoints larger than this are refused before parsing.
constexpr std::size_t kMaxJsonBodyBytes = 1024 * 1024;

void send_json(httplib::Response& res, const json& body, int status = 200);

// The error body carries the code twice over the forms the client reads: `error` (the code as a
// text) and `message`; a retry delay goes into the body and the `x-zelk-retry-after-ms` header.
void send_error(httplib::Response& res, const ApiError& error);

ApiError invalid_request(const std::string& message);
ApiError unauthorized();

// The request body as a JSON object: unsupported_media_type (not sent as application/json, so no
// web page can post it without a preflight), invalid_json, invalid_request or payload_too_large.
Outcome<json> read_json_object(const httplib::Request& req, std::size_t limit = kMaxJsonBodyBytes);

// A required text field of a JSON object.
Outcome<std::string> text_field(const json& body, const char* name);

}  // namespace zelk::localcloud
