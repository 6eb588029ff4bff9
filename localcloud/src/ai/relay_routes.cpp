// /relay/: the own-relay protocols, keyed by relay key and Idempotency-Key; no stars.
#include <algorithm>
#include <fstream>

#include "accounts/auth.hpp"
#include "accounts/credentials.hpp"
#include "ai/submissions.hpp"
#include "ai/voice_samples.hpp"
#include "clock.hpp"
#include "media/media_store.hpp"

namespace zelk::localcloud {

namespace {

using httplib::Request;
using httplib::Response;

constexpr std::int64_t kSyncWaitMs = 300'000;

void relay_error(Response& res, int status, const std::string& code, const std::string& message) {
  send_json(res, {{"error", {{"message", message}, {"code", code}}}}, status);
}

struct Relay {
  CloudApp& app;
  Generation& generation;

  // "relay:<hash of the key>" for a configured key; a 401 is answered otherwise.
  std::optional<std::string> owner(const Request& req, Response& res) {
    const auto key = bearer_token(req);
    const auto& keys = app.config().relay_keys;
    if (key.empty() || std::find(keys.begin(), keys.end(), key) == keys.end()) {
      relay_error(res, 401, "invalid_api_key", "Invalid API key");
      return std::nullopt;
    }
    return "relay:" + sha256_hex(key).substr(0, 32);
  }

  std::optional<std::pair<std::string, json>> start(const Request& req, Response& res) {
    auto who = owner(req, res);
    if (!who) return std::nullopt;
    auto body = read_json_object(req, kMaxGenerationJsonBytes);
    if (!body) {
      relay_error(res, body.error().status, body.error().code, body.error().message);
      return std::nullopt;
    }
    return std::pair{*who, body.value()};
  }

  std::optional<Job> submit(const Request& req, Response& res, const std::string& owner, const json& body,
                            const std::string& kind, const std::string& protocol, json request, bool sync,
                            const char* prefix) {
    JobSpec spec;
    spec.owner = owner;
    spec.id_key = req.get_header_value("Idempotency-Key");
    if (spec.id_key.empty()) spec.id_key = "relay-" + random_hex(12);  // no key: every request is its own job
    spec.kind = kind;
    spec.protocol = protocol;
    spec.model = body.value("model", "");
    spec.body_hash = body_hash(body);
    spec.request = std::move(request);
    spec.sync = sync;
    spec.task_prefix = prefix;
    auto job = generation.jobs().submit(spec);
    if (!job) {
      relay_error(res, job.error().status, job.error().code, job.error().message);
      return std::nullopt;
    }
    return job.value();
  }

  bool check(Outcome<std::string> field, Response& res) {
    if (!field) relay_error(res, 400, field.error().code, field.error().message);
    return static_cast<bool>(field);
  }

  std::optional<std::vector<std::string>> refs(const std::vector<std::string>& urls, Response& res) {
    auto resolved = generation.resolve_references(urls, "", false);
    if (!resolved) {
      relay_error(res, 400, resolved.error().code, resolved.error().message);
      return std::nullopt;
    }
    return resolved.value();
  }

  static json image_list(const Job& job) {
    json data = json::array();
    for (const auto& url : job.result.value("urls", json::array())) data.push_back({{"url", url}});
    return data;
  }

  void chat(const Request& req, Response& res) {
    auto s = start(req, res);
    if (!s || !check(required_text(s->second, "model", "invalid_model"), res)) return;
    const json messages = s->second.value("messages", json());
    if (!messages.is_array() || messages.empty()) return relay_error(res, 400, "invalid_request", "messages required");
    const auto reply = generation.chat_reply(s->first, s->second["model"], messages);
    send_json(
        res, {{"id", "chatcmpl-" + random_hex(12)},
              {"object", "chat.completion"},
              {"model", s->second["model"]},
              {"choices",
               {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", reply}}}, {"finish_reason", "stop"}}}}});
  }

  void models(const Request& req, Response& res) {
    if (!owner(req, res)) return;
    if (!generation.relay_switches().directory) return relay_error(res, 404, "not_found", "models endpoint not found");
    json data = json::array();
    for (const auto& product : generation.catalogue().products()) {
      for (const auto& id : product.ids) data.push_back({{"id", id}, {"object", "model"}});
    }
    send_json(res, {{"object", "list"}, {"data", data}});
  }

  void images(const Request& req, Response& res) {
    const bool async = req.get_param_value("async") == "true";
    if (async && !generation.relay_switches().async_images)
      return relay_error(res, 404, "not_found", "no async endpoint");
    auto s = start(req, res);
    if (!s || !check(required_text(s->second, "model", "invalid_model"), res) ||
        !check(required_text(s->second, "prompt", "invalid_prompt"), res)) {
      return;
    }
    auto job =
        submit(req, res, s->first, s->second, "image", "openai", image_render_request(s->second, {}), !async, "task_");
    if (!job) return;
    if (async) return send_json(res, {{"task_id", job->task_id}, {"status", "IN_PROGRESS"}});
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    if (done.state != "succeeded") return relay_error(res, 502, done.error_code, done.fail_reason);
    send_json(res, {{"created", done.created_at / 1000}, {"model", done.model}, {"data", image_list(done)}});
  }

  void image_task(const Request& req, Response& res) {
    auto who = owner(req, res);
    if (!who) return;
    const auto job = generation.jobs().by_task(*who, req.matches[1].str());
    if (!job || job->kind != "image") return relay_error(res, 404, "task_not_found", "task not found");
    const std::string status = job->state == "succeeded" ? "SUCCESS"
                               : job->state == "failed"  ? "FAILURE"
                                                         : "IN_PROGRESS";
    json data = {{"task_id", job->task_id}, {"status", status}, {"progress", job->progress}};
    if (job->state == "succeeded") data["data"] = {{"model", job->model}, {"data", image_list(*job)}};
    if (job->state == "failed") data["fail_reason"] = job->fail_reason;
    send_json(res, {{"code", "success"}, {"data", data}});
  }

  void image_edit(const Request& req, Response& res) {
    auto who = owner(req, res);
    if (!who) return;
    json body = json::object();
    for (const auto& [name, field] : req.files) {
      if (field.filename.empty()) body[name] = field.content;
    }
    std::vector<std::string> urls;
    json files = json::array();
    for (const char* name : {"image", "image[]"}) {
      auto range = req.files.equal_range(name);
      for (auto it = range.first; it != range.second; ++it) {
        std::string type = it->second.content_type.empty() ? "image/png" : it->second.content_type;
        auto saved = app.media().save("", "", it->second.filename, type, it->second.content);
        if (!saved) return relay_error(res, 500, saved.error().code, saved.error().message);
        urls.push_back(app.public_base() + "/files/" + saved->id);
        files.push_back(sha256_hex(it->second.content));
      }
    }
    if (!check(required_text(body, "model", "invalid_model"), res) ||
        !check(required_text(body, "prompt", "invalid_prompt"), res)) {
      return;
    }
    if (urls.empty()) return relay_error(res, 400, "invalid_request", "image required");
    auto resolved = refs(urls, res);
    if (!resolved) return;
    json hashed = body;
    hashed["__files"] = files;
    // Stored uploads get fresh ids, so the body hash is made of the file bytes instead.
    auto render = image_render_request(body, *resolved);
    render["refs_hash"] = files;
    auto job = submit(req, res, *who, hashed, "imageEdit", "openai", render, true, "task_");
    if (!job) return;
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    if (done.state != "succeeded") return relay_error(res, 502, done.error_code, done.fail_reason);
    send_json(res, {{"created", done.created_at / 1000}, {"model", done.model}, {"data", image_list(done)}});
  }

  void speech(const Request& req, Response& res) {
    auto s = start(req, res);
    if (!s || !check(required_text(s->second, "model", "invalid_model"), res) ||
        !check(required_text(s->second, "input", "invalid_input"), res)) {
      return;
    }
    json request = {
        {"model", s->second["model"]}, {"input", s->second["input"]}, {"voice", s->second.value("voice", "")}};
    auto job = submit(req, res, s->first, s->second, "audioSpeech", "openai", request, true, "task_");
    if (!job) return;
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    if (done.state != "succeeded") return relay_error(res, 502, done.error_code, done.fail_reason);
    const std::string url = done.result.value("url", "");
    if (generation.relay_switches().raw_speech) {
      const auto id = MediaStore::id_from_url(url, app.port());
      const auto media = id ? app.media().find(*id) : std::nullopt;
      if (!media) return relay_error(res, 500, "render_failed", "audio missing");
      std::ifstream file(app.media().file_path(*media), std::ios::binary);
      std::string bytes(static_cast<std::size_t>(media->size), '\0');
      file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return res.set_content(bytes, "audio/wav");
    }
    send_json(res, {{"model", done.model}, {"data", {{"url", url}}}});
  }

  static json provider_ok() { return {{"status_code", 0}, {"status_msg", "success"}}; }

  void file_upload(const Request& req, Response& res) {
    auto who = owner(req, res);
    if (!who) return;
    if (!req.is_multipart_form_data()) return relay_error(res, 400, "invalid_request", "multipart/form-data required");
    const auto purpose = req.files.find("purpose");
    if (purpose == req.files.end() || purpose->second.content != "voice_clone") {
      return relay_error(res, 400, "invalid_purpose", "purpose must be voice_clone");
    }
    const auto file = req.files.find("file");
    if (file == req.files.end() || file->second.filename.empty()) {
      return relay_error(res, 400, "invalid_request", "file required");
    }
    if (auto refused = check_voice_sample(file->second.filename, file->second.content)) {
      return relay_error(res, refused->status, refused->code, refused->message);
    }
    const std::string type = file->second.content_type.empty() ? "application/octet-stream" : file->second.content_type;
    auto saved = app.media().save("", "", file->second.filename, type, file->second.content);
    if (!saved) return relay_error(res, 500, saved.error().code, saved.error().message);
    const auto file_id = store_voice_sample(app.database(), *who, "", saved->id);
    send_json(res, {{"file",
                     {{"file_id", file_id},
                      {"bytes", file->second.content.size()},
                      {"created_at", now_ms() / 1000},
                      {"filename", file->second.filename},
                      {"purpose", "voice_clone"}}},
                    {"base_resp", provider_ok()}});
  }

  void voice_clone(const Request& req, Response& res) {
    auto s = start(req, res);
    if (!s || !check(required_text(s->second, "model", "invalid_model"), res) ||
        !check(required_text(s->second, "file_id", "invalid_file_id"), res)) {
      return;
    }
    const json& body = s->second;
    const auto text_of = [&](const char* key) {
      const auto it = body.find(key);
      return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string voice_id = text_of("voice_id");
    if (!is_voice_id(voice_id)) {
      const auto error = invalid_voice_id();
      return relay_error(res, error.status, error.code, error.message);
    }
    if (!voice_sample_route(app.database(), s->first, text_of("file_id"))) {
      return relay_error(res, 400, "unknown_file_id", "file not found");
    }
    const std::string text = text_of("text");
    json request = {{"model", body["model"]},
                    {"voice_id", voice_id},
                    {"text", text.find_first_not_of(" \t\r\n") == std::string::npos ? "" : text}};
    auto job = submit(req, res, s->first, body, "voiceClone", "minimax", request, true, "task_");
    if (!job) return;
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    if (done.state != "succeeded") return relay_error(res, 502, done.error_code, done.fail_reason);
    send_json(
        res,
        {{"base_resp", provider_ok()}, {"voice_id", voice_id}, {"demo_audio", done.result.value("demo_audio", "")}});
  }

  static std::string openai_video_status(const Job& job) {
    if (job.state == "succeeded") return "completed";
    if (job.state == "failed") return "failed";
    return job.progress < 10 ? "queued" : "in_progress";
  }

  std::optional<Job> video_submit(const Request& req, Response& res, const std::string& protocol, int seconds) {
    auto s = start(req, res);
    if (!s || !check(required_text(s->second, "model", "invalid_model"), res)) return std::nullopt;
    const json& body = s->second;
    std::vector<std::string> urls;
    if (protocol == "wetoken") {
      for (const auto& item : body.value("content", json::array())) {
        for (const char* key : {"image_url", "video_url", "audio_url"}) {
          if (item.is_object() && item.contains(key) && item[key].is_object() && item[key]["url"].is_string()) {
            urls.push_back(item[key]["url"]);
          }
        }
      }
    } else {
      for (const char* key : {"images", "videos", "audios"}) {
        for (const auto& url : body.value(key, json::array())) {
          if (url.is_string()) urls.push_back(url);
        }
      }
    }
    auto request = video_render_request(body, seconds, {});
    if (request["prompt"].get<std::string>().empty() && urls.empty()) {
      relay_error(res, 400, "invalid_prompt", "prompt required");
      return std::nullopt;
    }
    auto resolved = refs(urls, res);
    if (!resolved) return std::nullopt;
    request["refs"] = *resolved;
    return submit(req, res, s->first, body, "video", protocol, request, false, "task_");
  }

  std::optional<Job> video_job(const Request& req, Response& res, const std::string& protocol) {
    auto who = owner(req, res);
    if (!who) return std::nullopt;
    const auto job = generation.jobs().by_task(*who, req.matches[1].str());
    if (!job || job->kind != "video" || job->protocol != protocol) {
      relay_error(res, 404, "task_not_found", "task not found");
      return std::nullopt;
    }
    return job;
  }

  json openai_video(const Job& job) {
    json body = {{"id", job.task_id},
                 {"task_id", job.task_id},
                 {"status", openai_video_status(job)},
                 {"progress", job.progress},
                 {"model", job.model}};
    if (job.state == "succeeded") {
      body["video_url"] = job.result["url"];
      body["resolution"] = job.result["resolution"];
    }
    if (job.state == "failed") body["fail_reason"] = job.fail_reason;
    return body;
  }

  void wetoken_answer(Response& res, const Job& job) {
    const std::string status = job.state == "succeeded" ? "succeeded"
                               : job.state == "failed"  ? "failed"
                               : job.progress < 10      ? "queued"
                                                        : "running";
    json body = {{"id", job.task_id}, {"model", job.model}, {"status", status}};
    if (job.state == "succeeded") body["content"] = {{"video_url", job.result["url"]}};
    if (job.state == "failed") body["error"] = {{"code", job.error_code}, {"message", job.fail_reason}};
    send_json(res, body);
  }

  void music(const Request& req, Response& res) {
    auto s = start(req, res);
    if (!s || !check(required_text(s->second, "model", "invalid_model"), res)) return;
    const json& body = s->second;
    const std::string action = body.value("action", "generate");
    json request = {
        {"model", body["model"]},
        {"action", action},
        {"prompt", body.value("prompt", json("")).is_string() ? body.value("prompt", "") : ""},
        {"title", body.contains("title") && body["title"].is_string() ? body["title"] : json("ZelkAI Studio")},
        {"tags", body.contains("tags") && body["tags"].is_string() ? body["tags"] : json("")}};
    if (action == "generate") {
      if (!check(required_text(body, "prompt", "invalid_prompt"), res)) return;
    } else {
      const std::string source = body.value("source_task_id", body.value("task_id", ""));
      const auto earlier = source.empty() ? std::nullopt : generation.jobs().by_task(s->first, source);
      if (!earlier || earlier->kind != "sunoMusic")
        return relay_error(res, 400, "unknown_source_task", "source task not found");
      request["source"] = source;
    }
    auto job = submit(req, res, s->first, body, "sunoMusic", "suno", request, false, "task_");
    if (job) send_json(res, {{"code", "success"}, {"data", job->task_id}});
  }

  void music_fetch(const Request& req, Response& res) {
    auto who = owner(req, res);
    if (!who) return;
    const auto job = generation.jobs().by_task(*who, req.matches[1].str());
    if (!job || job->kind != "sunoMusic") return relay_error(res, 404, "task_not_found", "task not found");
    const std::string status = job->state == "succeeded" ? "SUCCESS"
                               : job->state == "failed"  ? "FAILURE"
                                                         : "IN_PROGRESS";
    json data = {{"task_id", job->task_id},
                 {"status", status},
                 {"progress", job->progress},
                 {"data", job->state == "succeeded" ? job->result["clips"] : json::array()}};
    if (job->state == "failed") data["fail_reason"] = job->fail_reason;
    send_json(res, {{"code", "success"}, {"data", data}});
  }
};

}  // namespace

void register_relay_routes(CloudApp& app) {
  auto relay = std::make_shared<Relay>(Relay{app, app.generation()});
  using Method = void (Relay::*)(const Request&, Response&);
  auto bind = [relay](Method method) {
    return [relay, method](const Request& q, Response& r) { (*relay.*method)(q, r); };
  };
  app.post("/relay/v1/chat/completions", bind(&Relay::chat));
  app.get("/relay/v1/models", bind(&Relay::models));
  app.post("/relay/v1/images/generations", bind(&Relay::images));
  app.get(R"(/relay/v1/images/tasks/([^/]+))", bind(&Relay::image_task));
  app.post("/relay/v1/images/edits", bind(&Relay::image_edit));
  app.post("/relay/v1/audio/speech", bind(&Relay::speech));
  app.post("/relay/v1/files/upload", bind(&Relay::file_upload));
  app.post("/relay/v1/voice_clone", bind(&Relay::voice_clone));
  app.post("/relay/v1/videos/generations", [relay](const Request& q, Response& r) {
    if (auto job = relay->video_submit(q, r, "openai", 6)) send_json(r, relay->openai_video(*job));
  });
  app.get(R"(/relay/v1/videos/([^/]+))", [relay](const Request& q, Response& r) {
    if (auto job = relay->video_job(q, r, "openai")) send_json(r, relay->openai_video(*job));
  });
  app.post("/relay/v8/videos/generations", [relay](const Request& q, Response& r) {
    if (auto job = relay->video_submit(q, r, "zizi", 5)) send_json(r, relay->openai_video(*job));
  });
  app.get(R"(/relay/v8/videos/generations/([^/]+))", [relay](const Request& q, Response& r) {
    if (auto job = relay->video_job(q, r, "zizi")) send_json(r, relay->openai_video(*job));
  });
  app.post("/relay/api/v3/contents/generations/tasks", [relay](const Request& q, Response& r) {
    if (auto job = relay->video_submit(q, r, "wetoken", 5)) send_json(r, {{"id", job->task_id}});
  });
  app.get(R"(/relay/api/v3/contents/generations/tasks/([^/]+))", [relay](const Request& q, Response& r) {
    if (auto job = relay->video_job(q, r, "wetoken")) relay->wetoken_answer(r, *job);
  });
  app.post("/relay/suno/submit/music", bind(&Relay::music));
  app.get(R"(/relay/suno/fetch/([^/]+))", bind(&Relay::music_fetch));
}

}  // namespace zelk::localcloud
