#pragma once

#include <cstddef>
#include <string_view>

namespace zelk {

// How many leading bytes the media checks look at.
inline constexpr std::size_t kMediaHeadBytes = 64;

// True for image/*, video/* and audio/* types.
bool is_media_type(std::string_view mime_type);

// Whether `head` (the first bytes of a file) starts like a file of the media type's family: an
// image type wants a picture format's signature, a video type a video container's, an audio type
// an audio format's. False for types that are not media.
bool head_matches_media_type(std::string_view head, std::string_view mime_type);

}  // namespace zelk
