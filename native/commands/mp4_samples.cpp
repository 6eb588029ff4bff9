/*
 * Finds out from an MP4 file's index whether a video track lists samples, without loading the
 * media data. mp4_has_video_samples steps over the top-level boxes on disk and reads only `moov`
 * into memory, where for_each_box and `child` descend to each track's handler type and sample
 * count. The answer is nullopt wherever the structure does not allow a firm yes or no.
 */
#include "mp4_samples.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace zelk {

namespace {

// The index of a long clip is a few megabytes; anything far larger is not ours to judge.
constexpr std::uint64_t kMaxIndexBytes = 64ull * 1024 * 1024;

// Does no bounds check, so callers must first make sure that offset + width bytes exist. The cast
// stops bytes from 0x80 up from being sign-extended into the result.
std::uint64_t read_be(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

struct Box {
  std::string_view type;
  std::string_view content;
};

// Walks the boxes of one container held in memory. Stops (and reports malformed) on a size that
// does not fit.
template <class Visit>
bool for_each_box(std::string_view container, Visit visit) {
  std::size_t offset = 0;
  while (offset < container.size()) {
    if (container.size() - offset < 8) return false;
    std::uint64_t size = read_be(container, offset, 4);
    std::size_t header = 8;
    // A size of 1 means the real size is a 64-bit number after the type, and 0 means the box runs
    // to the end of its container.
    if (size == 1) {
      if (container.size() - offset < 16) return false;
      size = read_be(container, offset + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = container.size() - offset;
    }
    // A size below the header would make the content length wrap around. Comparing with the
    // remaining bytes, not offset + size, avoids overflow for huge sizes.
    if (size < header || size > container.size() - offset) return false;
    Box box{container.substr(offset + 4, 4), container.substr(offset + header, size - header)};
    if (!visit(box)) return true;
    offset += size;
  }
  return true;
}

// Returns the first match only; the walk stops there, so later boxes are not checked.
std::optional<std::string_view> child(std::string_view container, std::string_view type) {
  std::optional<std::string_view> found;
  bool well_formed = for_each_box(container, [&](const Box& box) {
    if (box.type != type) return true;
    found = box.content;
    return false;
  });
  return well_formed ? found : std::nullopt;
}

struct TrackSummary {
  bool is_video;
  std::uint64_t samples;
};

// The handler type says what a track holds; the sample-size table (`stsz` or the compact `stz2`,
// which keep the count at the same offset after the full-box header) how many samples it has.
std::optional<TrackSummary> summarise_track(std::string_view trak) {
  auto mdia = child(trak, "mdia");
  auto handler = mdia ? child(*mdia, "hdlr") : std::nullopt;
  if (!handler || handler->size() < 12) return std::nullopt;
  auto minf = child(*mdia, "minf");
  auto stbl = minf ? child(*minf, "stbl") : std::nullopt;
  if (!stbl) return std::nullopt;
  auto sizes = child(*stbl, "stsz");
  if (!sizes) sizes = child(*stbl, "stz2");
  if (!sizes || sizes->size() < 12) return std::nullopt;
  return TrackSummary{handler->substr(8, 4) == "vide", read_be(*sizes, 8, 4)};
}

std::optional<bool> moov_has_video_samples(std::string_view moov) {
  bool fragmented = false;
  bool unreadable = false;
  bool has_samples = false;
  bool well_formed = for_each_box(moov, [&](const Box& box) {
    // A fragmented file keeps samples outside `moov`, so a count of zero here would prove nothing.
    if (box.type == "mvex") fragmented = true;
    if (box.type == "trak") {
      auto track = summarise_track(box.content);
      if (!track)
        unreadable = true;
      else if (track->is_video && track->samples > 0)
        has_samples = true;
    }
    return true;
  });
  // Doubt outweighs a find: one unreadable track gives nullopt even if another track has video
  // samples.
  if (!well_formed || fragmented || unreadable) return std::nullopt;
  return has_samples;
}

}  // namespace

std::optional<bool> mp4_has_video_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto end = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t offset = 0;
  while (end - offset >= 8) {
    char header[16] = {};
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(header, 8)) return std::nullopt;
    std::string_view view(header, 16);
    std::uint64_t size = read_be(view, 0, 4);
    std::uint64_t header_size = 8;
    if (size == 1) {
      if (end - offset < 16 || !in.read(header + 8, 8)) return std::nullopt;
      size = read_be(view, 8, 8);
      header_size = 16;
    } else if (size == 0) {
      size = end - offset;
    }
    if (size < header_size || size > end - offset) return std::nullopt;
    if (view.substr(4, 4) == "moov") {
      const std::uint64_t length = size - header_size;
      if (length > kMaxIndexBytes) return std::nullopt;
      std::string moov(static_cast<std::size_t>(length), '\0');
      // The stream stands just after the 8 or 16 header bytes, so this read starts at the content
      // without another seek.
      if (!in.read(moov.data(), static_cast<std::streamsize>(length))) return std::nullopt;
      return moov_has_video_samples(moov);
    }
    offset += size;
  }
  return std::nullopt;
}

}  // namespace zelk
