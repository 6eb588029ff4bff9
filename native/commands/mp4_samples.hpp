#pragma once

#include <filesystem>
#include <optional>

namespace zelk {

// Whether an MP4 file holds at least one video frame. nullopt when the file is not
// an unfragmented MP4 whose index can be read, so callers only act on a definite answer.
std::optional<bool> mp4_has_video_samples(const std::filesystem::path& file);

}  // namespace zelk
