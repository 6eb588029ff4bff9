/*
 * Writes JSON answers and reads JSON request bodies. Errors go through send_error into send_json,
 * which gives them one common shape, and a body is checked for type, size, syntax and kind in that
 * order.
 */
#include "http/answers.hpp"

namespace zelk::localcloud {

void send_json(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, const ApiError& error) {
  // Extra fields go in first, so the code and message overwrite any of the same name. An extra
  // built from {} is null and adds nothing.
  json body = error.extra.is_object() ? error.extra : json::object();
  body["error"] = error.code;
  body["message"] = error.message;
  if (error.retry_after_ms) {
    body["retryAfterMs"] = *error.retry_after_ms;
    res.set_header("x-zelk-retry-after-ms", std::to_string(*error.retry_after_ms));
  }
  if (error.status == 401) res.set_header("WWW-Authenticate", "Bearer");
  send_json(res, body, error.status);
}

ApiError invalid_request(const std::string& message) { return {400, "invalid_request", message, {}, {}}; }

ApiError unauthorized() { return {401, "unauthorized", "登录已失效，请重新登录", {}, {}}; }

Outcome<json> read_json_object(const httplib::Request& req, std::size_t limit) {
  std::string type = req.get_header_value("Content-Type");
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto end = type.find(';');
  // Drops parameters: "Application/JSON ; charset=utf-8" ends as "application/json". Without a
  // semicolon, npos keeps the whole text.
  type = type.substr(0, end);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type != "application/json") {
    return ApiError{415, "unsupported_media_type", "请求体必须是 application/json", {}, {}};
  }
  if (req.body.size() > limit) {
    return ApiError{413, "payload_too_large", "请求体过大", {}, {}};
  }
  // Without exceptions a syntax error gives a discarded value, which becomes a 400 instead of
  // reaching the server's exception handler.
  json body = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return ApiError{400, "invalid_json", "请求体不是有效的 JSON", {}, {}};
  if (!body.is_object()) return invalid_request("请求体必须是 JSON 对象");
  return body;
}

Outcome<std::string> text_field(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string()) {
    return invalid_request(std::string("字段 ") + name + " 必须是文本");
  }
  return it->get<std::string>();
}

}  // namespace zelk::localcloud
