/*
 * Turns stored jobs into media and answers the smaller requests around them. The constructor hands
 * JobStore two callbacks: one posts work to the render pool, the other is render(), which picks a
 * branch by job kind. Each output gets a hash key built from the request; cached() makes the file
 * only if that key is not yet on disk, and publish() turns it into a URL. The request helpers run
 * before that, fixing pixel sizes and turning references into media ids. Queued chat replies and
 * relay switches are held in memory under mutex_, apart from the job path.
 */
#include "ai/generation.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "accounts/credentials.hpp"
#include "clock.hpp"
#include "http/app.hpp"
#include "http/url_coding.hpp"
#include "media/media_store.hpp"

namespace zelk::localcloud {

namespace {

constexpr int kMaxImageSide = 4096;
constexpr int kMaxVideoSide = 1920;
constexpr double kMusicClipSeconds = 6.0;
constexpr std::int64_t kMaxReplyBytes = 1024 * 1024;

ApiError unsupported_reference() {
  return {400, "unsupported_reference", "参考素材只能是本服务的媒体地址、data: 地址或已审核的素材", {}, {}};
}

// Shrinks to fit max_side but does not enlarge, then rounds each side to an even number of at
// least 16. For example 8000x2000 with a limit of 4096 is scaled by 0.512 to 4096x1024, and
// 1023x1023 becomes 1024x1024. The floor of 16 can change the ratio of very thin shapes.
PixelSize capped(double width, double height, int max_side) {
  const double scale = std::min(1.0, max_side / std::max(width, height));
  auto side = [&](double v) { return std::max(16, static_cast<int>(std::lround(v * scale / 2)) * 2); };
  return {side(width), side(height)};
}

std::optional<std::pair<double, double>> parse_pair(const std::string& text, char separator) {
  // The pattern accepts both separators, so the find() below is what rejects "16:9" where 'x' is
  // expected. Five digits at most keep std::stod well within range.
  static const std::regex pattern(R"(^\s*(\d{1,5})\s*[x:]\s*(\d{1,5})\s*$)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern) || text.find(separator) == std::string::npos) return std::nullopt;
  const double a = std::stod(m[1]);
  const double b = std::stod(m[2]);
  // A zero side is refused here because the callers divide by both numbers.
  if (a <= 0 || b <= 0) return std::nullopt;
  return std::pair{a, b};
}

// Sets type as soon as the header is read, so it may be filled in even when the payload then fails
// to decode. Without ";base64" the payload is taken as percent-encoded text.
std::optional<std::string> decode_data_url(const std::string& url, std::string& type) {
  const auto comma = url.find(',');
  if (url.rfind("data:", 0) != 0 || comma == std::string::npos) return std::nullopt;
  const std::string meta = url.substr(5, comma - 5);
  type = meta.substr(0, meta.find(';'));
  if (type.empty()) type = "application/octet-stream";
  const std::string payload = url.substr(comma + 1);
  if (meta.find(";base64") == std::string::npos) return percent_decode(payload);
  // EVP_DecodeBlock works on whole groups of four characters, each giving three bytes, which also
  // fixes the size of the buffer.
  if (payload.size() % 4 != 0) return std::nullopt;
  std::string out(payload.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // The decoder counts padding as zero bytes, so one byte is dropped for each trailing '='. "TQ=="
  // decodes to 3 bytes and is cut to 1.
  for (auto it = payload.rbegin(); it != payload.rend() && *it == '='; ++it) --size;
  out.resize(size);
  return out;
}

// Searches from the end and stops at the newest user message, even if that one holds no text;
// older user messages are not consulted.
std::string last_user_text(const json& messages) {
  if (!messages.is_array()) return {};
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (!it->is_object() || it->value("role", "") != "user") continue;
    const auto& content = (*it)["content"];
    if (content.is_string()) return content.get<std::string>();
    std::string text;
    if (content.is_array()) {
      for (const auto& part : content) {
        // Parts of other types are skipped, and text parts are joined without a separator.
        if (part.is_object() && part.value("type", "") == "text" && part["text"].is_string()) text += part["text"];
      }
    }
    return text;
  }
  return {};
}

// The first characters of a text, cut on a UTF-8 boundary.
std::string text_start(const std::string& text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Steps back while the first byte left out is a continuation byte, so no character is split.
  // With one ASCII letter followed by three-byte characters and a limit of 60, the cut moves from
  // 60 to 58.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

}  // namespace

// Fractions are kept, so "2.5" gives 2.5. Text must be used up completely by strtod and be finite:
// "6s", "inf" and "" give nothing.
std::optional<double> json_number(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(parsed)) return parsed;
  }
  return std::nullopt;
}

// A `size` that does not parse is ignored and the tier and ratio decide instead. An unknown tier
// means 1024, an unreadable ratio 1:1.
PixelSize image_request_size(const json& body) {
  if (body.contains("size") && body["size"].is_string()) {
    if (const auto pair = parse_pair(body["size"], 'x')) return capped(pair->first, pair->second, kMaxImageSide);
  }
  const std::string tier = body.value("image_size", "");
  const double side = tier == "4K" ? 4096 : tier == "2K" ? 2048 : 1024;
  const std::string ratio = body.contains("aspect_ratio") && body["aspect_ratio"].is_string()
                                ? body["aspect_ratio"].get<std::string>()
                                : "1:1";
  const auto pair = parse_pair(ratio, ':').value_or(std::pair{1.0, 1.0});
  // The tier sets the area, not the long side: w * h stays side * side. "2K" at 16:9 gives about
  // 2730x1536; "4K" at 16:9 gives about 5461x3072, which capped() brings down to 4096x2304.
  const double w = std::sqrt(side * side * pair.first / pair.second);
  const double h = std::sqrt(side * side * pair.second / pair.first);
  return capped(w, h, kMaxImageSide);
}

// Here the resolution names the short side, unlike the image tiers, which set an area.
PixelSize video_request_size(const json& body) {
  if (body.contains("size") && body["size"].is_string()) {
    if (const auto pair = parse_pair(body["size"], 'x')) return capped(pair->first, pair->second, kMaxVideoSide);
  }
  std::string resolution = body.contains("resolution") && body["resolution"].is_string() ? body["resolution"] : "720p";
  std::transform(resolution.begin(), resolution.end(), resolution.begin(), ::tolower);
  const double short_side = resolution == "480p" ? 480 : resolution == "1080p" ? 1080 : resolution == "4k" ? 2160 : 720;
  std::string ratio = "16:9";
  // "ratio" is read last, so it wins when both keys hold text.
  for (const char* key : {"aspect_ratio", "ratio"}) {
    if (body.contains(key) && body[key].is_string()) ratio = body[key];
  }
  const auto pair = parse_pair(ratio, ':').value_or(std::pair{16.0, 9.0});
  // The short side goes to the smaller part of the ratio: 720p at 9:16 gives 720x1280. A "4k"
  // request at 16:9 starts as 3840x2160 and is halved by the cap to 1920x1080.
  const double w = pair.first >= pair.second ? short_side * pair.first / pair.second : short_side;
  const double h = pair.first >= pair.second ? short_side : short_side * pair.second / pair.first;
  return capped(w, h, kMaxVideoSide);
}

Generation::Generation(CloudApp& app)
    : app_(app),
      routes_(std::make_unique<RouteBook>(app.database(), Catalogue::builtin())),
      assets_(std::make_unique<TrustedAssets>(app.database())),
      pool_(std::make_unique<RenderPool>(2)),
      cache_(app.config().data_dir / "render-cache") {
  // The job store is created last because its render callback uses cache_ and the folder must be
  // there before a file is written. Both callbacks capture this, so the object has to stay at its
  // address.
  std::filesystem::create_directories(cache_);
  jobs_ = std::make_unique<JobStore>(
      app.database(), [this](std::function<void()> work) { pool_->post(std::move(work)); },
      [this](const Job& job) { return render(job); });
}

// Posted work uses jobs_ and cache_. Both are declared after pool_ and would be destroyed before
// it by default, so the pool is taken down first.
Generation::~Generation() { pool_.reset(); }

// Returns ids in the order of the URLs and stops at the first one that fails. Media already saved
// for earlier data: entries is not removed in that case.
Outcome<std::vector<std::string>> Generation::resolve_references(const std::vector<std::string>& urls,
                                                                 const std::string& user_id, bool allow_assets) {
  std::vector<std::string> ids;
  for (const auto& url : urls) {
    if (const auto id = MediaStore::id_from_url(url, app_.port())) {
      if (!app_.media().find(*id)) return ApiError{400, "reference_not_found", "参考素材不存在或已删除", {}, {}};
      ids.push_back(*id);
    } else if (url.rfind("data:", 0) == 0) {
      std::string type;
      const auto bytes = decode_data_url(url, type);
      if (!bytes || bytes->empty()) return ApiError{400, "unreadable_reference", "参考素材无法读取", {}, {}};
      auto saved = app_.media().save(user_id, "", "reference", type, *bytes);
      if (!saved) return saved.error();
      ids.push_back(saved->id);
    } else if (allow_assets && url.rfind("asset://", 0) == 0 && !user_id.empty()) {
      const auto media_id = assets_->ready_media(user_id, url.substr(8));
      if (!media_id) return ApiError{400, "asset_not_ready", "素材不存在或尚未通过审核", {}, {}};
      ids.push_back(*media_id);
    } else {
      return unsupported_reference();
    }
  }
  return ids;
}

// The key must cover everything that affects the content, because an existing file is returned
// without calling make. Filesystem errors throw, and the render task in JobStore records them as a
// failed render.
Outcome<std::string> Generation::cached(const std::string& key, const std::string& extension,
                                        const std::function<bool(const std::filesystem::path&)>& make) {
  const auto target = cache_ / (key + extension);
  if (std::filesystem::exists(target)) return target.string();
  // Written under a random name in the same folder and renamed when complete, so another job never
  // picks up a half-written file. Two jobs making the same key at once write separate files, and
  // the later rename replaces the earlier one.
  const auto temporary = cache_ / ("." + key + "." + random_hex(6) + extension);
  if (!make(temporary)) {
    std::filesystem::remove(temporary);
    return ApiError{500, "render_failed", "媒体生成失败", {}, {}};
  }
  std::filesystem::rename(temporary, target);
  return target.string();
}

// Called for each output even on a cache hit, so jobs sharing one cached file still each adopt it
// for their own user.
Outcome<std::string> Generation::publish(const Job& job, const std::string& cached_path, const std::string& name,
                                         const std::string& type) {
  auto media = app_.media().adopt(job.user_id, name, type, cached_path);
  if (!media) return media.error();
  return MediaStore::url_for(media.value(), app_.public_base());
}

// Runs as JobStore's render callback. The JSON returned is stored as the job's result; of an error
// only the code is stored, so the empty messages here are not lost text.
Outcome<json> Generation::render(const Job& job) {
  const json& r = job.request;
  const std::string seed = job.model + "\n" + r.value("prompt", "") + r.value("input", "") + r.value("text", "");
  // References are part of the key, so the same prompt with other references gets its own file.
  const std::string refs = r.contains("refs") ? r["refs"].dump() : "[]";
  if (job.kind == "image" || job.kind == "imageEdit") {
    const PixelSize size{r.value("width", 1024), r.value("height", 1024)};
    // An edit without references is drawn like a plain image, which needs no FFmpeg.
    const bool edit = job.kind == "imageEdit" && !r.value("refs", json::array()).empty();
    std::optional<std::string> ffmpeg;
    if (edit && !(ffmpeg = ffmpeg_program())) return ApiError{500, "renderer_unavailable", "", {}, {}};
    json urls = json::array();
    for (int i = 0; i < r.value("n", 1); ++i) {
      // The index is in the key; without it all n images would share one file.
      const std::string key = sha256_hex("png|" + seed + "|" + std::to_string(size.width) + "x" +
                                         std::to_string(size.height) + "|" + std::to_string(i) + "|" + refs);
      auto file = cached(key, ".png", [&](const std::filesystem::path& out) {
        if (!edit) return write_png(out, size, key);
        // Only the first reference is drawn from. If it has been deleted since the request, the
        // lambda returns false and the job ends as render_failed.
        const auto source = app_.media().find(r["refs"][0].get<std::string>());
        return source && write_edited_png(*ffmpeg, app_.media().file_path(*source), out, size, key);
      });
      if (!file) return file.error();
      auto url = publish(job, file.value(), "image-" + std::to_string(i + 1) + ".png", "image/png");
      if (!url) return url.error();
      urls.push_back(url.value());
    }
    return json{{"urls", urls}};
  }
  if (job.kind == "video") {
    const auto ffmpeg = ffmpeg_program();
    if (!ffmpeg) return ApiError{500, "renderer_unavailable", "", {}, {}};
    const PixelSize size{r.value("width", 1280), r.value("height", 720)};
    const int seconds = r.value("seconds", 6);
    // References change the key, and through it what write_mp4 is given, but the referenced media
    // itself is not read.
    const std::string key = sha256_hex("mp4|" + seed + "|" + std::to_string(size.width) + "x" +
                                       std::to_string(size.height) + "|" + std::to_string(seconds) + "|" + refs);
    auto file = cached(key, ".mp4",
                       [&](const std::filesystem::path& out) { return write_mp4(*ffmpeg, out, size, seconds, key); });
    if (!file) return file.error();
    auto url = publish(job, file.value(), "video.mp4", "video/mp4");
    if (!url) return url.error();
    return json{{"url", url.value()}, {"resolution", std::to_string(size.width) + "x" + std::to_string(size.height)}};
  }
  if (job.kind == "audioSpeech" || job.kind == "voiceClone") {
    // Length is 1 second plus 0.1 for every three bytes, held between 1 and 60: 90 bytes of text
    // give 4 seconds.
    const std::string text = r.value("input", r.value("text", ""));
    if (job.kind == "voiceClone" && text.empty()) return json{{"demo_audio", ""}};  // no preview asked for
    // Roughly the pace of speech: a tenth of a second per byte of text, at least one second.
    const double seconds = std::clamp(0.1 * static_cast<double>(text.size()) / 3.0 + 1.0, 1.0, 60.0);
    // The voice is added so the same text in another voice gets its own file; the text is already
    // in the seed.
    const std::string key = sha256_hex("wav|" + seed + "|" + r.value("voice", "") + r.value("voice_id", ""));
    auto file = cached(key, ".wav", [&](const std::filesystem::path& out) { return write_wav(out, seconds, key); });
    if (!file) return file.error();
    auto url = publish(job, file.value(), "speech.wav", "audio/wav");
    if (!url) return url.error();
    return job.kind == "voiceClone" ? json{{"demo_audio", url.value()}} : json{{"url", url.value()}};
  }
  if (job.kind == "sunoMusic") {
    const bool stems = r.value("action", "") == "stems";
    const std::string title = r.value("title", "ZelkAI Studio");
    json clips = json::array();
    // Two clips either way: numbered variants of the title, or for stems a vocal and an
    // instrumental under the same title.
    for (int i = 0; i < 2; ++i) {
      const std::string key = sha256_hex("music|" + seed + "|" + r.value("action", "") + "|" + std::to_string(i));
      auto file =
          cached(key, ".wav", [&](const std::filesystem::path& out) { return write_wav(out, kMusicClipSeconds, key); });
      if (!file) return file.error();
      auto url = publish(job, file.value(), "music-" + std::to_string(i + 1) + ".wav", "audio/wav");
      if (!url) return url.error();
      // Ids come from the task id, so they differ between jobs even when the audio comes from the
      // cache.
      json clip = {{"id", job.task_id + "-" + std::to_string(i + 1)},
                   {"audio_url", url.value()},
                   {"title", title + (stems ? "" : " " + std::to_string(i + 1))},
                   {"duration", kMusicClipSeconds},
                   {"tags", r.value("tags", "")}};
      if (stems) clip["stem_type"] = i == 0 ? "Lead Vocal" : "Instrumental";
      clips.push_back(clip);
    }
    return json{{"clips", clips}};
  }
  return ApiError{500, "render_failed", "", {}, {}};
}

// Takes the first queued reply whose owner and match both fit and removes it, so each is used
// once. Entries that do not fit stay queued in their order.
std::string Generation::chat_reply(const std::string& owner, const std::string& model, const json& messages) {
  const std::string asked = last_user_text(messages);
  {
    std::lock_guard lock(mutex_);
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
      if (!it->owner.empty() && it->owner != owner) continue;
      if (!it->match.empty() && asked.find(it->match) == std::string::npos) continue;
      // The text is moved out first because erase() destroys the entry.
      std::string text = std::move(it->text);
      replies_.erase(it);
      return text;
    }
  }
  // Case-sensitive, and found anywhere in the message.
  if (asked.find("OK") != std::string::npos) return "OK";
  return "本地模型 " + model + " 已收到：" + text_start(asked, 60);
}

void Generation::queue_reply(QueuedReply reply) {
  // Cuts the by-value copy before taking the lock, so what is stored stays within 1 MiB.
  if (reply.text.size() > static_cast<std::size_t>(kMaxReplyBytes)) reply.text.resize(kMaxReplyBytes);
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

// Lists without consuming: the entries stay available to chat_reply.
json Generation::queued_replies() {
  std::lock_guard lock(mutex_);
  json items = json::array();
  for (const auto& r : replies_) items.push_back({{"owner", r.owner}, {"match", r.match}, {"reply", r.text}});
  return items;
}

void Generation::clear_replies() {
  std::lock_guard lock(mutex_);
  replies_.clear();
}

// Returns a copy, so a caller sees one consistent set of switches without holding the lock.
RelaySwitches Generation::relay_switches() {
  std::lock_guard lock(mutex_);
  return relay_;
}

void Generation::set_relay_switches(const RelaySwitches& switches) {
  std::lock_guard lock(mutex_);
  relay_ = switches;
}

}  // namespace zelk::localcloud
