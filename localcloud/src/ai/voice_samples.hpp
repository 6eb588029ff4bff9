#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/answers.hpp"
#include "storage/database.hpp"

namespace zelk::localcloud {

// A voice sample holds at most this much.
constexpr std::size_t kMaxVoiceSampleBytes = 20u * 1024 * 1024;

// Refuses an empty or oversized sample and names other than .mp3, .m4a or .wav (any case).
std::optional<ApiError> check_voice_sample(std::string_view file_name, std::string_view bytes);
// 8 to 256 characters: a letter, then letters, digits, "-" or "_", ending with a letter or digit.
bool is_voice_id(const std::string& voice_id);
ApiError invalid_voice_id();

// Samples uploaded for cloning, kept per owner with the route that received them.
std::string store_voice_sample(Database& database, const std::string& owner, const std::string& route_id,
                               const std::string& media_id);
// The route of an owner's sample, or nothing for an unknown file id.
std::optional<std::string> voice_sample_route(Database& database, const std::string& owner, const std::string& file_id);

}  // namespace zelk::localcloud
