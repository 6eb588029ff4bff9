// /api/ai/: the generation paths of the cloud service, billed per operation id.
#include <algorithm>

#include "accounts/auth.hpp"
#include "accounts/credentials.hpp"
#include "ai/submissions.hpp"
#include "ai/voice_samples.hpp"
#include "http/url_coding.hpp"
#include "media/media_store.hpp"

namespace zelk::localcloud {

namespace {

using httplib::Request;
using httplib::Response;

// Longest time a request waits for a synchronous job: 300'000 ms is 5 minutes. The wait can end
// with the job still running, so the image, speech and voice clone handlers also have an answer
// for an unfinished job.
constexpr std::int64_t kSyncWaitMs = 300'000;

// Jobs and voice samples are stored under this prefixed form, so user id 42 becomes "user:42".
// Media, assets and route preferences take the bare user id instead; mixing the two forms makes
// lookups miss.
std::string owner_of(const User& user) { return "user:" + user.id; }

// The fields used in these errors are the HTTP status, a machine-readable code and the message
// shown to the user. The last two stay empty here.
ApiError unknown_model() { return {400, "unknown_model", "模型不存在或未开放", {}, {}}; }
ApiError request_not_found() { return {404, "request_not_found", "没有该操作 ID 的请求", {}, {}}; }
ApiError task_not_found() { return {404, "task_not_found", "任务不存在", {}, {}}; }
ApiError voice_clone_unsupported() { return {400, "voice_clone_unsupported", "该模型不支持音色克隆", {}, {}}; }
ApiError unknown_route() { return {400, "unknown_route", "线路不存在或不可选择", {}, {}}; }

// The price table doubles as the capability flag: a product can clone voices exactly when its
// points have a "voiceClone" entry. Removing that price also closes voice upload and cloning for
// the product.
bool can_clone_voice(const Product& product) { return product.points.contains("voiceClone"); }

// The route record with this id among a product's routes for a kind.
std::optional<json> route_by_id(Generation& generation, const Product& product, const std::string& kind,
                                const std::string& route_id) {
  // A product without routes for the kind yields an empty array, so the loop does not run and the
  // result is nothing.
  for (const auto& route : generation.routes().routes(product, kind).value_or(json::array())) {
    // A record without a "selectable" field counts as not selectable. An unknown id and an
    // unselectable route therefore look the same to the caller.
    if (route.value("id", "") == route_id && route.value("selectable", false)) return route;
  }
  return std::nullopt;
}

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Product of a body's `model` in one category; the error is answered otherwise.
const Product* product_or_answer(Generation& generation, const json& body, const std::string& category, Response& res) {
  // A null result means the response has already been written, so callers must return without
  // sending anything more. A model of the wrong category gets the same error as an unknown one,
  // for example an image model sent to the chat path.
  auto model = required_text(body, "model", "invalid_model");
  if (!model) {
    send_error(res, model.error());
    return nullptr;
  }
  const auto* product = generation.catalogue().find(model.value());
  if (product == nullptr || product->category != category) send_error(res, unknown_model());
  return product != nullptr && product->category == category ? product : nullptr;
}

// Handlers of the generation paths. A submit checks the user and body, finds the product by
// category, turns the body into a JobSpec with spec() and passes it to submit_or_answer; a null
// result there ends the handler. Synchronous kinds then wait for the job, others answer with a
// task id. Later queries find the job by operation id or task id, always under the signed-in
// owner, and successful answers about jobs go out through send_billed().
struct Cloud {
  CloudApp& app;
  Generation& generation;

  // The price comes from the job, while the balance is read as the answer is built. Two reports of
  // one job can therefore show the same pointsConsumed and different balances.
  json billing(const Job& job) {
    return {{"requestId", job.id_key},
            {"routeId", job.route_id},
            {"pointsConsumed", job.price},
            {"pointsBalance", app.stars().balance(job.user_id)}};
  }

  // Adds the billing record, and the refund note on the first report of a refunded job.
  void send_billed(Response& res, json body, const Job& job) {
    // Submits and status queries both pass here, so whichever reports a refunded job first carries
    // the note. Failures answered through send_error do not pass here and leave the note for a
    // later report.
    body["zelkBilling"] = billing(job);
    if (auto refund = generation.jobs().take_refund_report(job)) body["zelkRefund"] = *refund;
    send_json(res, body);
  }

  // The common start of a billed submit: signed-in user, operation id and JSON body.
  struct Start {
    User user;
    std::string id_key;
    json body;
  };
  // Nothing is returned once an error has been answered. The user is checked before the body is
  // read, and the operation id last. Handlers that can make up an operation id themselves, chat
  // and voice_clone, do these steps on their own because this one refuses a missing id.
  std::optional<Start> start(const Request& req, Response& res, std::size_t limit = kMaxGenerationJsonBytes) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return std::nullopt;
    auto body = read_json_object(req, limit);
    if (!body) {
      send_error(res, body.error());
      return std::nullopt;
    }
    std::string id_key = req.get_header_value("X-Zelk-Request-Id");
    // The id is required and may have up to 200 bytes: 200 passes, 201 is refused.
    if (id_key.empty() || id_key.size() > 200) {
      send_error(res, invalid_request("X-Zelk-Request-Id 缺失或过长"));
      return std::nullopt;
    }
    return Start{*user, id_key, body.value()};
  }

  // Builds the job description shared by the submits. The price and hash come from the body the
  // client sent, not from the `request` made for the renderer, so reshaping that request changes
  // neither.
  JobSpec spec(const Start& s, const Product& product, const std::string& kind, json request, bool sync,
               const char* prefix) {
    JobSpec spec;
    spec.owner = owner_of(s.user);
    spec.id_key = s.id_key;
    spec.user_id = s.user.id;
    spec.kind = kind;
    spec.protocol = "cloud";
    spec.model = s.body.value("model", "");
    spec.body_hash = body_hash(s.body);
    spec.request = std::move(request);
    spec.sync = sync;
    // quote() calls the same pricing function with the body it is given, which keeps an estimate
    // equal to the price of the submit it describes. Change pricing in the catalogue, not here.
    spec.price = Catalogue::price(product, kind, s.body);
    const auto route = generation.routes().preferred_route(s.user.id, product, kind);
    // The route id stays empty when the kind has no routes or the preferred route is not an
    // object. Only video() refuses the second case, through check_route().
    spec.route_id = route && route->is_object() ? route->value("id", "") : "";
    spec.task_prefix = prefix;
    return spec;
  }

  // Finished states pass through unchanged. A running job is split by progress: 9 reads
  // "submitted", 10 reads "processing".
  static std::string image_status(const Job& job) {
    if (job.state != "running") return job.state;
    return job.progress < 10 ? "submitted" : "processing";
  }

  // Turns the plain list of addresses in the result into objects with a "url" field. A result
  // without "urls" gives an empty list.
  json image_images(const Job& job) {
    json data = json::array();
    for (const auto& url : job.result.value("urls", json::array())) data.push_back({{"url", url}});
    return data;
  }

  // Serves generation and editing, which differ in the required image_urls, the job kind and so
  // the price. The product's answer form decides whether the job is asked for as synchronous or as
  // a task.
  void images(const Request& req, Response& res, bool edit) {
    auto s = start(req, res);
    if (!s) return;
    const auto* product = product_or_answer(generation, s->body, "image", res);
    if (product == nullptr) return;
    if (auto prompt = required_text(s->body, "prompt", "invalid_prompt"); !prompt)
      return send_error(res, prompt.error());
    std::vector<std::string> refs;
    if (edit) {
      const auto urls = s->body.find("image_urls");
      // Each element must be checked as a string here, because the conversion to a vector of
      // strings below throws on any other type.
      if (urls == s->body.end() || !urls->is_array() || urls->empty() ||
          !std::all_of(urls->begin(), urls->end(), [](const json& u) { return u.is_string(); })) {
        return send_error(res, invalid_request("image_urls 必须是非空的地址列表"));
      }
      // References are resolved before the job is submitted, so an address that cannot be used is
      // answered without creating a job.
      auto resolved = generation.resolve_references(urls->get<std::vector<std::string>>(), s->user.id, true);
      if (!resolved) return send_error(res, resolved.error());
      refs = resolved.value();
    }
    const std::string kind = edit ? "imageEdit" : "image";
    auto job = submit_or_answer(
        generation, spec(*s, *product, kind, image_render_request(s->body, refs), product->answer == "sync", "img_"),
        res);
    if (!job) return;
    // A synchronous job that is still running after the wait falls through to the task answer
    // below. The client then holds a task_id and can ask for the state by operation id.
    if (job->mode == "sync") {
      auto done = generation.jobs().wait(*job, kSyncWaitMs);
      // A render failure is reported as 502 with the job's own code and reason, which sets it
      // apart from the 400 answers for a bad request.
      if (done.state == "failed") return send_error(res, {502, done.error_code, done.fail_reason, {}, {}});
      if (done.state == "succeeded")
        return send_billed(res, {{"model", done.model}, {"data", image_images(done)}}, done);
    }
    send_billed(res, {{"task_id", job->task_id}, {"status", image_status(*job)}, {"model", job->model}}, *job);
  }

  void image_request(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    // The lookup is limited to the caller's own jobs, so another user's operation id answers 404.
    const auto job = generation.jobs().by_id_key(owner_of(*user), req.matches[1].str());
    // Operation ids of all kinds share one lookup, so the kind is checked too: the id of a video
    // job is not found on this path.
    if (!job || (job->kind != "image" && job->kind != "imageEdit")) return send_error(res, request_not_found());
    json body = {{"requestId", job->id_key},
                 {"status", image_status(*job)},
                 {"progress", job->progress},
                 {"task_id", job->task_id}};
    // The finished images are nested as data.data beside data.model, the same shape that a
    // synchronous submit answers at its top level.
    if (job->state == "succeeded") body["data"] = {{"model", job->model}, {"data", image_images(*job)}};
    if (job->state == "failed") {
      body["errorCode"] = job->error_code;
      body["message"] = job->fail_reason;
    }
    send_billed(res, body, *job);
  }

  // Runs a chat completion as a synchronous job. Unlike the other submits, the reply is worked out
  // before the job is submitted and handed over as its ready result, so the job's renderer request
  // is an empty object.
  void chat(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    auto body = read_json_object(req, kMaxGenerationJsonBytes);
    if (!body) return send_error(res, body.error());
    const auto* product = product_or_answer(generation, body.value(), "llm", res);
    if (product == nullptr) return;
    // contains() comes first because operator[] on a non-const object would add the missing key as
    // null and so change the body that is hashed below.
    if (!body->contains("messages") || !(*body)["messages"].is_array() || (*body)["messages"].empty()) {
      return send_error(res, invalid_request("messages 必须是非空列表"));
    }
    std::string id_key = req.get_header_value("X-Zelk-Request-Id");
    // Clients may leave out the operation id. Each such call gets a fresh random one and counts as
    // a new operation, so repeating it is not recognised as a repeat.
    if (id_key.empty()) id_key = "chat-" + random_hex(12);
    Start s{*user, id_key, body.value()};
    auto job_spec = spec(s, *product, "chat", json::object(), true, "chat_");
    // The reply is generated only when the owner has no job under this id. A repeated request
    // skips that work and leaves submit_or_answer to deal with the existing job.
    if (!generation.jobs().by_id_key(job_spec.owner, id_key)) {
      job_spec.ready_result =
          json{{"content", generation.chat_reply(job_spec.owner, job_spec.model, (*body)["messages"])}};
    }
    auto job = submit_or_answer(generation, job_spec, res);
    if (!job) return;
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    send_billed(res, chat_answer(done), done);
  }

  // Shapes the job as a chat completion with a single choice. The task id serves as the completion
  // id, and finish_reason is fixed at "stop".
  static json chat_answer(const Job& job) {
    return {{"id", job.task_id},
            {"object", "chat.completion"},
            {"model", job.model},
            {"choices",
             {{{"index", 0},
               {"message", {{"role", "assistant"}, {"content", job.result.value("content", "")}}},
               {"finish_reason", "stop"}}}}};
  }

  // Speech and song models share the "music" category, so the category check alone does not tell
  // them apart.
  void speech(const Request& req, Response& res) {
    auto s = start(req, res, kMaxJsonBodyBytes);
    if (!s) return;
    const auto* product = product_or_answer(generation, s->body, "music", res);
    if (product == nullptr) return;
    // A product counts as a speech model only when it has routes for audioSpeech. A song model
    // gets the unknown model error here.
    if (!generation.routes().routes(*product, "audioSpeech")) return send_error(res, unknown_model());
    auto input = required_text(s->body, "input", "invalid_input");
    if (!input) return send_error(res, input.error());
    json request = {{"model", s->body["model"]}, {"input", input.value()}, {"voice", s->body.value("voice", "")}};
    auto job = submit_or_answer(generation, spec(*s, *product, "audioSpeech", request, true, "aud_"), res);
    if (!job) return;
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    if (done.state == "failed") return send_error(res, {502, done.error_code, done.fail_reason, {}, {}});
    // The wait ended before the job did. The billing record carries the operation id as requestId,
    // with which audio_request() can fetch the address later.
    if (done.state != "succeeded") return send_billed(res, {{"model", done.model}, {"status", "processing"}}, done);
    send_billed(res, {{"model", done.model}, {"data", {{"url", done.result.value("url", "")}}}}, done);
  }

  void music(const Request& req, Response& res) {
    auto s = start(req, res, kMaxJsonBodyBytes);
    if (!s) return;
    const auto* product = product_or_answer(generation, s->body, "music", res);
    if (product == nullptr) return;
    // The counterpart of the check in speech(): only products with sunoMusic routes are accepted,
    // although both kinds are in the "music" category.
    if (!generation.routes().routes(*product, "sunoMusic")) return send_error(res, unknown_model());
    // On nothing, music_request() has already sent the error, so returning is all that is left to
    // do.
    auto request = music_request(s->body, owner_of(s->user), res);
    if (!request) return;
    auto job = submit_or_answer(generation, spec(*s, *product, "sunoMusic", *request, false, "mus_"), res);
    if (job) send_billed(res, {{"task_id", job->task_id}, {"status", music_status(*job)}}, *job);
  }

  // The renderer's view of a music body; a follow-up must name an earlier music task.
  std::optional<json> music_request(const json& body, const std::string& owner, Response& res) {
    const std::string action = body.value("action", "generate");
    // Optional texts of the wrong type are replaced by their defaults, not refused: a numeric
    // title becomes "ZelkAI Studio" and numeric tags become an empty string.
    json request = {
        {"model", body.value("model", "")},
        {"action", action},
        {"prompt", body.contains("prompt") && body["prompt"].is_string() ? body["prompt"] : json("")},
        {"title", body.contains("title") && body["title"].is_string() ? body["title"] : json("ZelkAI Studio")},
        {"tags", body.contains("tags") && body["tags"].is_string() ? body["tags"] : json("")}};
    // Only "generate" needs a prompt and no source. Any other action is treated as a follow-up and
    // needs an earlier task, but may have an empty prompt.
    if (action == "generate") {
      if (auto prompt = required_text(body, "prompt", "invalid_prompt"); !prompt) {
        send_error(res, prompt.error());
        return std::nullopt;
      }
      return request;
    }
    // source_task_id wins over task_id when it is a string. A body with only task_id "mus_1" uses
    // "mus_1"; with neither, the source is empty and the lookup is skipped.
    std::string source = body.contains("source_task_id") && body["source_task_id"].is_string()
                             ? body["source_task_id"].get<std::string>()
                             : body.value("task_id", "");
    const auto earlier = source.empty() ? std::nullopt : generation.jobs().by_task(owner, source);
    // The source must be one of the owner's own sunoMusic jobs. Tasks of other kinds, such as an
    // image task, are refused like unknown ones. Its state is not checked here, so a task that is
    // still running is accepted.
    if (!earlier || earlier->kind != "sunoMusic") {
      send_error(res, {400, "unknown_source_task", "找不到可继续处理的音乐任务", {}, {}});
      return std::nullopt;
    }
    request["source"] = source;
    return request;
  }

  static std::string music_status(const Job& job) {
    if (job.state != "running") return job.state;
    return job.progress < 10 ? "submitted" : "processing";
  }

  void music_fetch(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const auto job = generation.jobs().by_task(owner_of(*user), req.matches[1].str());
    if (!job || job->kind != "sunoMusic") return send_error(res, task_not_found());
    // "data" is an array in every state and stays empty until the job has succeeded, so clients
    // can loop over it without checking the status first.
    json body = {{"task_id", job->task_id},
                 {"status", music_status(*job)},
                 {"progress", job->progress},
                 {"data", job->state == "succeeded" ? job->result.value("clips", json::array()) : json::array()}};
    if (job->state == "failed") body["fail_reason"] = job->fail_reason;
    send_billed(res, body, *job);
  }

  // Recovers any of the three audio kinds by operation id. Each kind keeps its output under
  // another name in the result, which the branches below bring into one "data" object.
  void audio_request(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const auto job = generation.jobs().by_id_key(owner_of(*user), req.matches[1].str());
    if (!job || (job->kind != "audioSpeech" && job->kind != "sunoMusic" && job->kind != "voiceClone")) {
      return send_error(res, request_not_found());
    }
    json data = {{"model", job->model}};
    if (job->kind == "sunoMusic") {
      data["task_id"] = job->task_id;
      if (job->state == "succeeded") data["clips"] = job->result["clips"];
    } else if (job->state == "succeeded") {
      // Speech results hold "url" and voice clone results "demo_audio". The inner lookup is the
      // fallback, so one expression covers both and gives an empty string when neither is there.
      data["url"] = job->result.value("url", job->result.value("demo_audio", ""));
    }
    // A music job is recovered through its task once submitted, as the client resumes it.
    const std::string status = job->kind == "sunoMusic" && job->state == "running" ? "succeeded" : image_status(*job);
    json body = {{"requestId", job->id_key}, {"status", status}, {"data", data}};
    if (job->state == "failed") body["errorCode"] = job->error_code;
    send_billed(res, body, *job);
  }

  // Refuses a video request that the preferred route cannot serve.
  std::optional<ApiError> check_route(const User& user, const Product& product, const json& body, const json& inputs) {
    // Three outcomes must be told apart: nothing means there is no route data, a value that is not
    // an object means no usable route is chosen, and an object is the route whose capabilities are
    // checked.
    const auto route = generation.routes().preferred_route(user.id, product, "video");
    if (!route) return std::nullopt;  // no route data: nothing to check
    if (!route->is_object()) return ApiError{400, "no_route", "当前模型没有可用的已选线路", {}, {}};
    const json caps = route->value("capabilities", json::object());
    // Only an explicit false refuses. A capability that the record does not mention counts as
    // supported, so an empty capabilities object lets all these flags through.
    const auto refuses = [&](const char* flag) { return caps.contains(flag) && caps[flag] == false; };
    int images = 0;
    for (const auto& input : inputs) {
      const std::string type = input.value("type", "");
      const std::string role = input.value("role", "reference");
      if (type == "video" && refuses("videoReference"))
        return ApiError{400, "route_capability_unsupported", "当前所选线路不支持视频参考", {}, {}};
      if (type == "audio" && refuses("audioReference"))
        return ApiError{400, "route_capability_unsupported", "当前所选线路不支持音频参考", {}, {}};
      if (role == "first_frame" && refuses("firstFrame"))
        return ApiError{400, "route_capability_unsupported", "当前所选线路不支持首帧生成", {}, {}};
      if (role == "last_frame" && refuses("lastFrame"))
        return ApiError{400, "route_capability_unsupported", "当前所选线路不支持尾帧生成", {}, {}};
      // Every image counts whatever its role: a first-frame and a last-frame image together give 2
      // and so need multiReference as well.
      if (type == "image") ++images;
    }
    if (images > 1 && refuses("multiReference"))
      return ApiError{400, "route_capability_unsupported", "当前所选线路不支持多参考生成", {}, {}};
    // Only a literal true asks for sound. A missing field becomes null, which is not equal to
    // true, so the check is skipped.
    if (body.value("generate_audio", json()) == true && refuses("generateAudio")) {
      return ApiError{400, "route_capability_unsupported", "当前所选线路不支持生成声音", {}, {}};
    }
    const auto moderation = body.value("Moderation", json::object());
    if (moderation.is_object() && moderation.value("Strategy", "") == "Skip") {
      const auto strategies = caps.value("generationModerationStrategies", json::array());
      // This works the other way round from the flags above: the route must list "skip" to allow
      // it, and a route without the list refuses. The body spells it "Skip" and the list "skip",
      // both compared exactly.
      if (std::find(strategies.begin(), strategies.end(), "skip") == strategies.end()) {
        return ApiError{400, "route_capability_unsupported", "当前所选线路不支持视频生成 Skip", {}, {}};
      }
    }
    return std::nullopt;
  }

  void video(const Request& req, Response& res) {
    auto s = start(req, res);
    if (!s) return;
    const auto* product = product_or_answer(generation, s->body, "video", res);
    if (product == nullptr) return;
    if (auto prompt = required_text(s->body, "prompt", "invalid_prompt"); !prompt)
      return send_error(res, prompt.error());
    const json inputs = s->body.value("media_inputs", json::array());
    if (!inputs.is_array()) return send_error(res, invalid_request("media_inputs 必须是列表"));
    std::vector<std::string> urls;
    for (const auto& input : inputs) {
      // Items that are not objects get an empty type and are refused. check_route() relies on this
      // loop having run, because it calls value() on each input, which throws for anything but an
      // object.
      const std::string type = input.is_object() ? input.value("type", "") : "";
      if ((type != "image" && type != "video" && type != "audio") || !input["url"].is_string()) {
        return send_error(res, invalid_request("media_inputs 的每一项需要 type 和 url"));
      }
      urls.push_back(input["url"]);
    }
    // The route check comes before the references are resolved, so a request the route cannot
    // serve is refused without that work.
    if (auto refused = check_route(s->user, *product, s->body, inputs)) return send_error(res, *refused);
    auto refs = generation.resolve_references(urls, s->user.id, true);
    if (!refs) return send_error(res, refs.error());
    auto job = submit_or_answer(
        generation, spec(*s, *product, "video", video_render_request(s->body, 6, refs.value()), false, "vid_"), res);
    if (job) send_billed(res, video_report(*job), *job);
  }

  // A task's report; the submit answer is the first one, so a job that failed at once says why.
  static json video_report(const Job& job) {
    // Fields common to all states; the address and resolution are added only on success, the
    // reason and code only on failure.
    json body = {
        {"task_id", job.task_id}, {"status", video_status(job)}, {"progress", job.progress}, {"model", job.model}};
    if (job.state == "succeeded") {
      body["video_url"] = job.result["url"];
      body["resolution"] = job.result["resolution"];
    }
    if (job.state == "failed") {
      body["fail_reason"] = job.fail_reason;
      body["code"] = job.error_code;
    }
    return body;
  }

  // Video uses its own words: a succeeded job is "completed", and a running one is "queued" below
  // progress 10, where images and music say "submitted".
  static std::string video_status(const Job& job) {
    if (job.state == "succeeded") return "completed";
    if (job.state == "failed") return "failed";
    return job.progress < 10 ? "queued" : "processing";
  }

  void video_task(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const auto job = generation.jobs().by_task(owner_of(*user), req.matches[1].str());
    if (!job || job->kind != "video") return send_error(res, task_not_found());
    send_billed(res, video_report(*job), *job);
  }

  // Leads a client that knows only its operation id back to the task. The video address is left
  // out; the full report comes from video_task() with the task_id given here.
  void video_request(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const auto job = generation.jobs().by_id_key(owner_of(*user), req.matches[1].str());
    if (!job || job->kind != "video") return send_error(res, request_not_found());
    send_billed(res, {{"task_id", job->task_id}, {"status", video_status(*job)}, {"model", job->model}}, *job);
  }

  void model_routes(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const auto* product = generation.catalogue().find(req.matches[1].str());
    const std::string kind = req.get_param_value("endpointKind");
    if (!is_endpoint_kind(kind)) return send_error(res, invalid_request("endpointKind 无效"));
    // An unknown product gives no routes either, so past the check below the product pointer is
    // known to be non-null and can be dereferenced.
    const auto routes = product != nullptr ? generation.routes().routes(*product, kind) : std::nullopt;
    if (!routes) return send_error(res, {404, "route_data_not_found", "该模型没有线路数据", {}, {}});
    send_json(res, {{"routes", *routes}, {"preference", generation.routes().preference(user->id, *product, kind)}});
  }

  // Mode "default" removes the stored choice, "pinned" stores a route, and any other mode is
  // refused with the unknown route error. Both accepted modes answer with the preference as it now
  // stands.
  void pin_route(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    const auto* product = generation.catalogue().find(req.matches[1].str());
    const std::string kind = body->value("endpointKind", "");
    if (product == nullptr || !is_endpoint_kind(kind) || !generation.routes().routes(*product, kind)) {
      return send_error(res, {404, "route_data_not_found", "该模型没有线路数据", {}, {}});
    }
    const std::string mode = body->value("mode", "");
    if (mode == "default") {
      // Deleting the row is what restores the default, since preference() reports "default" for an
      // account that pinned nothing. When there was no row, nothing is deleted and the answer is
      // the same.
      app.database().write([&](Connection& c) {
        c.prepare("DELETE FROM route_preferences WHERE user_id = ?1 AND product = ?2 AND endpoint_kind = ?3")
            .bind(1, user->id)
            .bind(2, product->id)
            .bind(3, kind)
            .run();
      });
    } else if (mode != "pinned" || !(*body)["routeId"].is_string() ||
               !generation.routes().pin(user->id, *product, kind, (*body)["routeId"])) {
      return send_error(res, {400, "unknown_route", "线路不存在或不可选择", {}, {}});
    }
    send_json(res, {{"preference", generation.routes().preference(user->id, *product, kind)}});
  }

  // Prices a request without creating a job, so no operation id is needed. Only the model is
  // checked in the inner request; a quote does not prove that the submit will be accepted.
  void quote(const Request& req, Response& res) {
    if (!require_user(app.accounts(), req, res)) return;
    auto body = read_json_object(req, kMaxGenerationJsonBytes);
    if (!body) return send_error(res, body.error());
    const std::string kind = body->value("endpointKind", "");
    if (!is_endpoint_kind(kind)) return send_error(res, invalid_request("endpointKind 无效"));
    const json request = body->value("request", json());
    if (!request.is_object()) return send_error(res, invalid_request("request 必须是 JSON 对象"));
    auto model = required_text(request, "model", "invalid_model");
    if (!model) return send_error(res, model.error());
    const auto* product = generation.catalogue().find(model.value());
    // This asks the catalogue itself, not the route book used by the other handlers, so routes
    // replaced by the test controls do not affect quotes.
    if (product == nullptr || !generation.catalogue().routes(*product, kind)) return send_error(res, unknown_model());
    send_json(res, {{"endpointKind", kind},
                    {"model", model.value()},
                    {"estimatedPoints", Catalogue::price(*product, kind, request)}});
  }

  void references(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const std::string kind = req.get_header_value("X-Zelk-Media-Kind");
    std::string role = req.get_header_value("X-Zelk-Media-Role");
    if (role.empty()) role = "reference";
    const std::string type = req.get_header_value("Content-Type");
    // The content type must start with the declared kind and a slash: kind "image" accepts
    // "image/png" and refuses "video/mp4".
    if ((kind != "image" && kind != "video" && kind != "audio") || type.rfind(kind + "/", 0) != 0) {
      return send_error(res, {400, "invalid_reference_type", "参考素材类型与内容不一致", {}, {}});
    }
    if (role != "reference" && role != "first_frame" && role != "last_frame") {
      return send_error(res, invalid_request("X-Zelk-Media-Role 无效"));
    }
    if (req.body.empty()) return send_error(res, {400, "empty_reference", "参考素材为空", {}, {}});
    // The name arrives percent-encoded because header values cannot reliably carry characters such
    // as Chinese ones. A value that does not decode is refused.
    const auto name = percent_decode(req.get_header_value("X-Zelk-File-Name"));
    if (!name) return send_error(res, invalid_request("X-Zelk-File-Name 必须是 URI 编码的文件名"));
    auto media = app.media().save(user->id, "", *name, type, req.body);
    if (!media) return send_error(res, media.error());
    // type, url and role are the fields that video() and check_route() read from a media_inputs
    // item, so a client can pass them on. The role is only checked and echoed; it is not stored
    // with the media.
    send_json(res, {{"type", kind},
                    {"url", MediaStore::url_for(media.value(), app.public_base())},
                    {"role", role},
                    {"sizeBytes", media->size},
                    {"mimeType", type}});
  }

  // Samples are raw uploads; the route that receives one is the route its voice is made on.
  void voice_upload(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    // Wrapping the query parameter in an object lets product_or_answer() apply the same model
    // checks as for a JSON body.
    const json query = {{"model", req.get_param_value("model")}};
    const auto* product = product_or_answer(generation, query, "music", res);
    if (product == nullptr) return;
    if (!can_clone_voice(*product)) return send_error(res, voice_clone_unsupported());
    const auto name = percent_decode(req.get_header_value("X-Zelk-File-Name"));
    if (!name) return send_error(res, invalid_request("X-Zelk-File-Name 必须是 URI 编码的文件名"));
    // The sample is checked before it is saved, so a refused one leaves no media behind.
    if (auto refused = check_voice_sample(*name, req.body)) return send_error(res, *refused);
    std::string type = req.get_header_value("Content-Type");
    if (type.empty()) type = "application/octet-stream";
    auto media = app.media().save(user->id, "", *name, type, req.body);
    if (!media) return send_error(res, media.error());
    // The route is the user's preference for audioSpeech, not for voiceClone. It is stored with
    // the sample, and voice_clone() reads it back from there, so a later change of preference does
    // not move the sample.
    const auto route = generation.routes().preferred_route(user->id, *product, "audioSpeech");
    const json route_record = route && route->is_object() ? *route : json::object();
    const std::string route_id = route_record.value("id", "");
    const auto file_id = store_voice_sample(app.database(), owner_of(*user), route_id, media->id);
    send_json(res, {{"file_id", file_id},
                    {"zelkRoute",
                     {{"routeId", route_id},
                      {"provider", route_record.value("provider", "")},
                      {"providerModel", product->ids.back()}}}});
  }

  // Makes a voice from a sample sent through voice_upload(). The job is synchronous and billed
  // under the voiceClone kind.
  void voice_clone(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    const auto* product = product_or_answer(generation, body.value(), "music", res);
    if (product == nullptr) return;
    if (!can_clone_voice(*product)) return send_error(res, voice_clone_unsupported());
    auto file_id = required_text(body.value(), "file_id", "invalid_file_id");
    if (!file_id) return send_error(res, file_id.error());
    const std::string voice_id =
        body->contains("voice_id") && (*body)["voice_id"].is_string() ? (*body)["voice_id"] : "";
    if (!is_voice_id(voice_id)) return send_error(res, invalid_voice_id());
    // The sample is looked up under the caller's owner key, so a file_id uploaded by another user
    // is answered as unknown.
    const auto sample_route = voice_sample_route(app.database(), owner_of(*user), file_id.value());
    if (!sample_route) return send_error(res, {400, "unknown_file_id", "找不到该声音样本，请重新上传", {}, {}});
    const std::string asked_route = req.get_header_value("X-Zelk-Route-Id");
    // The route header is optional. When given, it must name the route that received the sample,
    // because the voice is made there.
    if (!asked_route.empty() && asked_route != *sample_route) {
      return send_error(res, {400, "route_mismatch", "声音样本不在所选线路上，请重新上传", {}, {}});
    }
    std::string id_key = req.get_header_value("X-Zelk-Request-Id");
    if (id_key.size() > 200) return send_error(res, invalid_request("X-Zelk-Request-Id 过长"));
    if (id_key.empty()) id_key = "clone-" + random_hex(12);
    const std::string text = body->contains("text") && (*body)["text"].is_string() ? (*body)["text"] : "";
    json request = {{"model", (*body)["model"]},
                    {"voice_id", voice_id},
                    {"text", text.find_first_not_of(" \t\r\n") == std::string::npos ? "" : text}};
    auto job_spec = spec(Start{*user, id_key, body.value()}, *product, "voiceClone", request, true, "vc_");
    // This must follow spec(), which filled in the preferred route for voiceClone. The sample's
    // own route has to replace it, or the job would name a route that does not hold the sample.
    job_spec.route_id = *sample_route;
    auto job = submit_or_answer(generation, job_spec, res);
    if (!job) return;
    const auto done = generation.jobs().wait(*job, kSyncWaitMs);
    if (done.state == "failed") return send_error(res, {502, done.error_code, done.fail_reason, {}, {}});
    json answer = {{"base_resp", {{"status_code", 0}, {"status_msg", "success"}}}, {"voice_id", voice_id}};
    if (done.state == "succeeded") {
      answer["demo_audio"] = done.result.value("demo_audio", "");
    } else {
      // The wait ended first. voice_id is the one the client chose, so it can be returned already,
      // while the demo audio is fetched later through audio_request().
      answer["status"] = "processing";
    }
    send_billed(res, answer, done);
  }

  // A trusted asset goes to the route that reviews it; the route must offer reviews and the strategy.
  void asset_upload(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    const json query = {{"model", req.get_header_value("X-Zelk-Model")}};
    const auto* product = product_or_answer(generation, query, "video", res);
    if (product == nullptr) return;
    // The route is named by the client here, not taken from the preference, and must be selectable
    // for video. A missing header looks up an empty id.
    const auto route = route_by_id(generation, *product, "video", req.get_header_value("X-Zelk-Route-Id"));
    if (!route) return send_error(res, unknown_route());
    const json caps = route->value("capabilities", json::object());
    // A route that does not mention assetCertification is taken to offer reviews; only an explicit
    // false refuses.
    if (caps.value("assetCertification", true) == false) {
      return send_error(res, {400, "asset_certification_unsupported", "该线路不支持素材审核", {}, {}});
    }
    std::string moderation = lower(req.get_header_value("X-Zelk-Asset-Moderation"));
    if (moderation.empty()) moderation = "default";
    const auto strategies = caps.value("assetModerationStrategies", json::array());
    // "default" needs no entry in the route's list. Any other strategy must be listed, compared
    // without regard to case: a header of "Skip" matches a listed "skip". Entries that are not
    // strings are passed over.
    if (moderation != "default" && std::none_of(strategies.begin(), strategies.end(), [&](const json& s) {
          return s.is_string() && lower(s.get<std::string>()) == moderation;
        })) {
      return send_error(res, {400, "asset_moderation_unsupported", "该线路不支持所选的素材审核策略", {}, {}});
    }
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("image/", 0) != 0 && type.rfind("video/", 0) != 0 && type.rfind("audio/", 0) != 0) {
      return send_error(res, {400, "invalid_asset_type", "可信素材只能是图片、视频或音频", {}, {}});
    }
    if (req.body.empty()) return send_error(res, {400, "empty_asset", "素材为空", {}, {}});
    const auto name = percent_decode(req.get_header_value("X-Zelk-File-Name"));
    if (!name) return send_error(res, invalid_request("X-Zelk-File-Name 必须是 URI 编码的文件名"));
    auto media = app.media().save(user->id, "", *name, type, req.body);
    if (!media) return send_error(res, media.error());
    const auto asset =
        generation.assets().create(user->id, query["model"], route->value("id", ""), media->id, moderation);
    send_json(res, {{"assetId", asset.asset_id}, {"status", asset.status}, {"message", asset.message}});
  }

  void asset_get(const Request& req, Response& res) {
    auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    auto body = read_json_object(req);
    if (!body) return send_error(res, body.error());
    const std::string route_id = req.get_header_value("X-Zelk-Route-Id");
    if (route_id.empty()) return send_error(res, invalid_request("X-Zelk-Route-Id 缺失"));
    auto asset_id = required_text(body.value(), "assetId", "invalid_asset_id");
    if (!asset_id) return send_error(res, asset_id.error());
    const auto asset = generation.assets().find(user->id, asset_id.value());
    // An asset must match both the user and the route it was uploaded to. Asking with another
    // route id gives the same 404 as an asset that does not exist.
    if (!asset || asset->route_id != route_id) return send_error(res, {404, "asset_not_found", "素材不存在", {}, {}});
    send_json(res, {{"assetId", asset->asset_id}, {"status", asset->status}, {"message", asset->message}});
  }

  void models(const Request& req, Response& res) {
    if (!require_user(app.accounts(), req, res)) return;
    json data = json::array();
    for (const auto& product : generation.catalogue().products()) {
      // Each id of a product becomes its own entry, so a product with three ids appears three
      // times.
      for (const auto& id : product.ids) data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "zelk"}});
    }
    send_json(res, {{"object", "list"}, {"data", data}});
  }
};

}  // namespace

void register_cloud_generation_routes(CloudApp& app) {
  // Every handler copies this shared pointer, which keeps the object alive after this function
  // returns. The object itself holds references to the app and its generation service, so both
  // must outlive the registered handlers.
  auto cloud = std::make_shared<Cloud>(Cloud{app, app.generation()});
  using Method = void (Cloud::*)(const Request&, Response&);
  // Turns a member function into a route handler. The two image paths need their own lambdas
  // because images() takes the extra edit flag.
  auto bind = [cloud](Method method) {
    return [cloud, method](const Request& q, Response& r) { (*cloud.*method)(q, r); };
  };
  app.post("/api/ai/chat/completions", bind(&Cloud::chat));
  app.get("/api/ai/models", bind(&Cloud::models));
  app.post("/api/ai/images/generations", [cloud](const Request& q, Response& r) { cloud->images(q, r, false); });
  app.post("/api/ai/images/edits", [cloud](const Request& q, Response& r) { cloud->images(q, r, true); });
  app.get(R"(/api/ai/images/requests/([^/]+))", bind(&Cloud::image_request));
  app.post("/api/ai/media/references", bind(&Cloud::references));
  app.post("/api/ai/audio/speech", bind(&Cloud::speech));
  app.post("/api/ai/suno/submit/music", bind(&Cloud::music));
  app.get(R"(/api/ai/suno/fetch/([^/]+))", bind(&Cloud::music_fetch));
  app.get(R"(/api/ai/requests/([^/]+))", bind(&Cloud::audio_request));
  app.post("/api/ai/videos/generations", bind(&Cloud::video));
  // A capture takes a single path segment, so "videos/requests/abc" matches this pattern and not
  // the next one, which ends after one segment.
  app.get(R"(/api/ai/videos/requests/([^/]+))", bind(&Cloud::video_request));
  app.get(R"(/api/ai/videos/([^/]+))", bind(&Cloud::video_task));
  app.get(R"(/api/ai/model-routes/([^/]+))", bind(&Cloud::model_routes));
  app.put(R"(/api/ai/model-routes/([^/]+)/preference)", bind(&Cloud::pin_route));
  app.post("/api/ai/quote", bind(&Cloud::quote));
  app.post("/api/ai/voice-clone/upload", bind(&Cloud::voice_upload));
  app.post("/api/ai/voice-clone", bind(&Cloud::voice_clone));
  app.post("/api/ai/assets/upload", bind(&Cloud::asset_upload));
  app.post("/api/ai/assets/get", bind(&Cloud::asset_get));
}

}  // namespace zelk::localcloud
