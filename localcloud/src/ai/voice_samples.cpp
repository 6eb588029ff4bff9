/*
 * Checks uploaded voice samples and voice ids, and remembers which route received each sample. A
 * stored sample gets a random file id, which leads back to its route only together with the same
 * owner.
 */
#include "ai/voice_samples.hpp"

#include <algorithm>
#include <regex>

#include "accounts/credentials.hpp"

namespace zelk::localcloud {

std::optional<ApiError> check_voice_sample(std::string_view file_name, std::string_view bytes) {
  if (bytes.empty()) return ApiError{400, "empty_voice_sample", "请先选择声音样本", {}, {}};
  // The limit is inclusive: exactly 20,971,520 bytes pass.
  if (bytes.size() > kMaxVoiceSampleBytes) {
    return ApiError{413, "voice_sample_too_large", "样本不能超过 20MB", {}, {}};
  }
  std::string name(file_name);
  // The unsigned char parameter matters for non-ASCII names, as std::tolower is undefined for
  // negative values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr const char* kExtensions[] = {".mp3", ".m4a", ".wav"};
  // Judges the ending of the name, not the content: "Take.WAV" passes, "take.wav.txt" does not.
  const bool known =
      std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* ext) { return name.ends_with(ext); });
  if (!known) return ApiError{400, "unsupported_voice_sample", "仅支持 MP3、M4A 或 WAV 样本", {}, {}};
  return std::nullopt;
}

bool is_voice_id(const std::string& voice_id) {
  // One first letter, 6 to 254 middle characters and one last character add up to 8 to 256. The
  // pattern is static, so it is compiled once.
  static const std::regex pattern("^[A-Za-z][A-Za-z0-9_-]{6,254}[A-Za-z0-9]$");
  return std::regex_match(voice_id, pattern);
}

ApiError invalid_voice_id() {
  return {400,
          "invalid_voice_id",
          "音色 ID 需 8–256 位，以字母开头，只能包含字母、数字、- 和 _，且不能以 - 或 _ 结尾。",
          {},
          {}};
}

std::string store_voice_sample(Database& database, const std::string& owner, const std::string& route_id,
                               const std::string& media_id) {
  const std::string file_id = "vs_" + random_hex(12);
  database.write([&](Connection& c) {
    c.prepare("INSERT INTO voice_samples (file_id, owner, route_id, media_id) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, file_id)
        .bind(2, owner)
        .bind(3, route_id)
        .bind(4, media_id)
        .run();
  });
  return file_id;
}

std::optional<std::string> voice_sample_route(Database& database, const std::string& owner,
                                              const std::string& file_id) {
  return database.read([&](Connection& c) -> std::optional<std::string> {
    auto q = c.prepare("SELECT route_id FROM voice_samples WHERE file_id = ?1 AND owner = ?2");
    q.bind(1, file_id).bind(2, owner);
    // Another owner's file id gives the same empty result as an unknown one.
    if (!q.step()) return std::nullopt;
    return q.text(0);
  });
}

}  // namespace zelk::localcloud
