/*
 * Checks a request's text fields, reduces its body to the JSON object a render works from, and
 * submits the finished job. Out-of-range counts and durations are clamped rather than refused,
 * while a missing or blank text becomes an error for the caller to send.
 */
#include "ai/submissions.hpp"

#include <algorithm>
#include <cmath>

namespace zelk::localcloud {

Outcome<std::string> required_text(const json& body, const char* name, const char* code) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return ApiError{400, code, std::string(name) + " 必须是文本", {}, {}};
  const auto text = it->get<std::string>();
  // Only these four ASCII characters count as blank, and the text is returned untrimmed.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    return ApiError{400, code, std::string(name) + " 不能为空", {}, {}};
  }
  return text;
}

json image_render_request(const json& body, const std::vector<std::string>& refs) {
  const auto size = image_request_size(body);
  // Rounds before clamping, so 2.5 gives 3, 0 gives 1 and 9 gives 4.
  const auto n = std::clamp(std::llround(json_number(body.value("n", json(1))).value_or(1)), 1LL, 4LL);
  return {{"model", body.value("model", "")}, {"prompt", body.value("prompt", "")}, {"width", size.width},
          {"height", size.height},         {"n", n},                              {"refs", refs}};
}

json video_render_request(const json& body, int default_seconds, const std::vector<std::string>& refs) {
  const auto size = video_request_size(body);
  const auto seconds = std::clamp(
      std::llround(json_number(body.value("duration", json(default_seconds))).value_or(default_seconds)), 1LL, 60LL);
  std::string prompt = body.value("prompt", "");
  if (body.contains("content") && body["content"].is_array()) {
    // Text parts join the prompt in array order without a separator: "a" with parts "b" and "c"
    // gives "abc".
    for (const auto& item : body["content"]) {
      if (item.is_object() && item.value("type", "") == "text" && item["text"].is_string()) prompt += item["text"];
    }
  }
  return {{"model", body.value("model", "")}, {"prompt", prompt}, {"width", size.width},
          {"height", size.height},         {"seconds", seconds}, {"refs", refs}};
}

std::optional<Job> submit_or_answer(Generation& generation, const JobSpec& spec, httplib::Response& res) {
  auto job = generation.jobs().submit(spec);
  if (!job) {
    send_error(res, job.error());
    // An empty result means the response is already written, so the caller just returns.
    return std::nullopt;
  }
  return job.value();
}

}  // namespace zelk::localcloud
