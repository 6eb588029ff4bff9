#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http/answers.hpp"
#include "storage/database.hpp"

namespace zelk::localcloud {

// How new jobs run (a test control): answer form, length and outcome.
struct JobBehaviour {
  std::string mode;            // "", "sync" or "async": "" keeps the model's own form
  std::int64_t duration_ms = -1;  // -1: the default of the form
  std::string outcome = "succeeded";  // succeeded, failed or never
  std::string error_code = "generation_failed";
  std::string fail_reason = "生成失败";
};

// What a submission asks for. The owner is "user:<id>" or "relay:<key hash>"; `id_key` is the
// operation id (X-Zelk-Request-Id or Idempotency-Key).
struct JobSpec {
  std::string owner;
  std::string id_key;
  std::string user_id;  // charged account; empty on relays
  std::string kind;     // image, imageEdit, video, audioSpeech, sunoMusic, voiceClone, chat
  std::string protocol;  // cloud, openai, zizi, wetoken, suno
  std::string model;
  std::string body_hash;
  json request;  // what the renderer reads
  bool sync = false;
  std::int64_t price = 0;
  std::string route_id;
  std::string task_prefix;
  std::optional<json> ready_result;  // results known at once (chat)
};

struct Job {
  std::int64_t seq = 0;
  std::string owner, id_key, user_id, kind, protocol, model, task_id, mode, state, outcome;
  std::string error_code, fail_reason, route_id;
  json request;
  json result;  // null until rendered
  std::int64_t price = 0, refund = 0, submissions = 0, created_at = 0, duration_ms = 0;
  bool refund_reported = false;
  int progress = 0;  // 0..100
};

// Renders a job's media; returns the result record or an error code.
using JobRenderer = std::function<Outcome<json>(const Job&)>;
using RenderScheduler = std::function<void(std::function<void()>)>;

// Jobs and their charges. One write transaction finds or creates a job, checks the balance and
// writes its one "consume" row; a failed job is refunded once when its failure is first seen.
class JobStore {
 public:
  JobStore(Database& database, RenderScheduler schedule, JobRenderer render);

  // The job of (owner, id key): a new one, or the earlier one for the same body; 409 for another
  // body, 402 when the account cannot pay.
  Outcome<Job> submit(const JobSpec& spec);
  std::optional<Job> by_id_key(const std::string& owner, const std::string& id_key);
  std::optional<Job> by_task(const std::string& owner, const std::string& task_id);
  // Waits while a job runs (sync answers); gives up after `limit_ms`.
  Job wait(Job job, std::int64_t limit_ms);
  // The refund note of the first 2xx report of a refunded job ({points, balanceAfter}), once.
  std::optional<json> take_refund_report(const Job& job);

  void set_behaviour(const std::string& kind, const JobBehaviour& behaviour);
  void clear_behaviour();
  // Lets running jobs end now (those held with outcome "never" succeed); `id_key` empty means all.
  // Returns how many jobs were let go.
  int release(const std::string& id_key);
  json list(const std::string& owner_filter);
  // Re-queues renders that a restart interrupted.
  void resume_renders();

 private:
  std::optional<Job> settle(std::optional<Job> job);
  JobBehaviour behaviour_for(const std::string& kind);
  void schedule_render(const std::string& task_id);

  Database& database_;
  RenderScheduler schedule_;
  JobRenderer render_;
  std::mutex mutex_;
  std::map<std::string, JobBehaviour> behaviours_;  // "" applies to every kind
};

// The canonical hash of a request body (object keys sorted).
std::string body_hash(const json& body);

}  // namespace zelk::localcloud
