#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "ai/generation.hpp"
#include "http/app.hpp"

namespace zelk::localcloud {

// Bodies of chat, video and relay requests may carry inline media.
constexpr std::size_t kMaxGenerationJsonBytes = 80u * 1024 * 1024;

// A text field that must be present and not blank; the error names it.
Outcome<std::string> required_text(const json& body, const char* name, const char* code);
// Image parameters the renderer reads: size, count and prompt.
json image_render_request(const json& body, const std::vector<std::string>& refs);
json video_render_request(const json& body, int default_seconds, const std::vector<std::string>& refs);

// Submits a job and answers the error when it was refused.
std::optional<Job> submit_or_answer(Generation& generation, const JobSpec& spec, httplib::Response& res);

}  // namespace zelk::localcloud
