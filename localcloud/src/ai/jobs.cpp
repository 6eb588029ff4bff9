/*
 * Keeps generation jobs as database rows and takes each from submission to success or failure,
 * with charge and refund. submit() inserts and charges within one database write, then schedules a
 * render whose task stores only a result or an error code. No timer ends a job: settle() does so
 * when the job is looked up, once its duration has passed and an outcome is known. All job state
 * is in the table, so separate lookups can race, and guarded updates decide which one counts. The
 * mutex covers only the behaviour overrides.
 */
#include "ai/jobs.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "accounts/credentials.hpp"
#include "clock.hpp"
#include "stars/star_ledger.hpp"

namespace zelk::localcloud {

namespace {

// Used for asynchronous jobs when no behaviour sets a duration.
constexpr std::int64_t kDefaultTaskMs = 3000;
constexpr std::int64_t kWaitStepMs = 20;

// read_row reads these by position, 0 to 22, so a column added or moved here must be changed there
// too.
constexpr const char* kColumns =
    "seq, owner, id_key, user_id, kind, protocol, model, task_id, mode, state, outcome, error_code, fail_reason, "
    "route_id, request, result, render_error, price, refund, submissions, created_at, duration_ms, refund_reported";

// Carries the render error beside the job because settle() needs it to choose the final state.
struct Row {
  Job job;
  std::string render_error;
};

Row read_row(const Statement& q) {
  Row row;
  Job& j = row.job;
  j.seq = q.integer(0);
  j.owner = q.text(1);
  j.id_key = q.text(2);
  j.user_id = q.text(3);
  j.kind = q.text(4);
  j.protocol = q.text(5);
  j.model = q.text(6);
  j.task_id = q.text(7);
  j.mode = q.text(8);
  j.state = q.text(9);
  j.outcome = q.text(10);
  j.error_code = q.text(11);
  j.fail_reason = q.text(12);
  j.route_id = q.text(13);
  // Parsing without exceptions: damaged text gives a discarded value instead of throwing.
  j.request = json::parse(q.text(14), nullptr, false);
  // A NULL column leaves the result unset, which settle() takes as a render still under way.
  if (!q.is_null(15)) j.result = json::parse(q.text(15), nullptr, false);
  row.render_error = q.text(16);
  j.price = q.integer(17);
  j.refund = q.integer(18);
  j.submissions = q.integer(19);
  j.created_at = q.integer(20);
  j.duration_ms = q.integer(21);
  j.refund_reported = q.integer(22) != 0;
  return row;
}

// The condition is spliced into the SQL, so pass only fixed text and hand values over as a and b.
// Both are always bound; callers with a single value write "?2 = ?2" to use up the second.
std::optional<Row> find_row(Connection& connection, const std::string& where, const std::string& a,
                            const std::string& b) {
  auto query = connection.prepare(std::string("SELECT ") + kColumns + " FROM jobs WHERE " + where);
  query.bind(1, a).bind(2, b);
  if (!query.step()) return std::nullopt;
  return read_row(query);
}

}  // namespace

// submit() compares this hash to tell a repeated request from a different one under the same id.
std::string body_hash(const json& body) { return sha256_hex(body.dump()); }

JobStore::JobStore(Database& database, RenderScheduler schedule, JobRenderer render)
    : database_(database), schedule_(std::move(schedule)), render_(std::move(render)) {}

// Looks for the exact kind, then for the entry under "", which serves as the fallback for every
// kind, then uses the defaults.
JobBehaviour JobStore::behaviour_for(const std::string& kind) {
  std::lock_guard lock(mutex_);
  if (const auto it = behaviours_.find(kind); it != behaviours_.end()) return it->second;
  if (const auto it = behaviours_.find(""); it != behaviours_.end()) return it->second;
  return {};
}

// Affects later submissions only, since submit() copies the outcome and duration into the row.
void JobStore::set_behaviour(const std::string& kind, const JobBehaviour& behaviour) {
  std::lock_guard lock(mutex_);
  behaviours_[kind] = behaviour;
}

void JobStore::clear_behaviour() {
  std::lock_guard lock(mutex_);
  behaviours_.clear();
}

// Makes running jobs due now; an empty id_key means all of them, otherwise the match covers every
// owner. 'never' becomes 'succeeded', while a planned failure stays one. The duration is cut to
// the time already elapsed and is never lengthened: created at 1000, released at 4000, a duration
// of 10000 becomes 3000. The state itself changes at the next settle().
int JobStore::release(const std::string& id_key) {
  return database_.write([&](Connection& c) {
    auto update = c.prepare(
        "UPDATE jobs SET outcome = CASE outcome WHEN 'never' THEN 'succeeded' ELSE outcome END, "
        "duration_ms = MIN(duration_ms, MAX(0, ?1 - created_at)) WHERE state = 'running' AND (?2 = '' OR id_key = ?2)");
    update.bind(1, now_ms()).bind(2, id_key).run();
    return static_cast<int>(c.changes());
  });
}

// Idempotent per owner and id_key: repeating the same body returns the existing job without a
// second charge or render, while a different body gives 409.
Outcome<Job> JobStore::submit(const JobSpec& spec) {
  const auto behaviour = behaviour_for(spec.kind);
  // An override wins over the request, and any non-empty mode other than "sync" means
  // asynchronous.
  const bool sync = behaviour.mode.empty() ? spec.sync : behaviour.mode == "sync";
  struct Created {
    std::optional<Job> job;
    std::optional<ApiError> error;
    bool fresh = false;
  };
  const auto created = database_.write([&](Connection& connection) -> Created {
    // Checked before the balance, so a retry still finds its job after the first charge has used
    // up the points.
    if (auto existing = find_row(connection, "owner = ?1 AND id_key = ?2", spec.owner, spec.id_key)) {
      auto hash = connection.prepare("SELECT body_hash FROM jobs WHERE seq = ?1");
      hash.bind(1, existing->job.seq);
      hash.step();
      if (hash.text(0) != spec.body_hash) {
        return {std::nullopt,
                ApiError{409, "idempotency_conflict", "同一操作 ID 已用于另一个请求", {}, {}},
                false};
      }
      connection.prepare("UPDATE jobs SET submissions = submissions + 1 WHERE seq = ?1")
          .bind(1, existing->job.seq)
          .run();
      // The row was read before the update, so the copy is raised by hand to match.
      existing->job.submissions += 1;
      return {existing->job, std::nullopt, false};
    }
    if (!spec.user_id.empty() && spec.price > 0) {
      auto balance = connection.prepare("SELECT star_balance FROM users WHERE id = ?1");
      balance.bind(1, spec.user_id);
      // An unknown user counts as having 0 points and is refused.
      const auto points = balance.step() ? balance.integer(0) : 0;
      if (points < spec.price) {
        return {std::nullopt,
                ApiError{402, "insufficient_star_balance", "星辰点不足", {{"pointsBalance", points}}, {}},
                false};
      }
    }
    const std::string task_id = spec.task_prefix + random_hex(12);
    // A negative duration means not set. Synchronous jobs then get 0 and are due as soon as their
    // result is there.
    const std::int64_t duration =
        behaviour.duration_ms >= 0 ? behaviour.duration_ms : (sync ? 0 : kDefaultTaskMs);
    auto insert = connection.prepare(
        "INSERT INTO jobs (owner, id_key, user_id, kind, protocol, model, body_hash, request, task_id, mode, state, "
        "outcome, error_code, fail_reason, created_at, duration_ms, result, price, route_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'running', ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
    insert.bind(1, spec.owner).bind(2, spec.id_key);
    if (spec.user_id.empty()) {
      insert.bind_null(3);
    } else {
      insert.bind(3, spec.user_id);
    }
    insert.bind(4, spec.kind).bind(5, spec.protocol).bind(6, spec.model).bind(7, spec.body_hash);
    insert.bind(8, spec.request.dump()).bind(9, task_id).bind(10, sync ? "sync" : "async");
    insert.bind(11, behaviour.outcome).bind(12, behaviour.error_code).bind(13, behaviour.fail_reason);
    insert.bind(14, now_ms()).bind(15, duration);
    // A ready result is stored at once, and the render below is skipped.
    if (spec.ready_result) {
      insert.bind(16, spec.ready_result->dump());
    } else {
      insert.bind_null(16);
    }
    insert.bind(17, spec.price).bind(18, spec.route_id).run();
    // Charged in the same write as the insert, under the same conditions as the balance check. The
    // ledger entry carries id_key, as does a later refund.
    if (!spec.user_id.empty() && spec.price > 0) {
      StarLedger::apply(connection, spec.user_id, -spec.price, "consume", spec.id_key, now_ms());
    }
    auto row = find_row(connection, "owner = ?1 AND id_key = ?2", spec.owner, spec.id_key);
    return {row->job, std::nullopt, true};
  });
  if (created.error) return *created.error;
  // Scheduled only after the write, because the task looks the row up by its task id.
  if (created.fresh && !spec.ready_result) schedule_render(created.job->task_id);
  // Lets a job that is already due finish within this call, such as a ready result with duration
  // 0.
  return *settle(created.job);
}

// The task reads the job afresh and leaves the state alone, so a quick render does not end a job
// before its duration is over.
void JobStore::schedule_render(const std::string& task_id) {
  schedule_([this, task_id] {
    auto job = database_.read([&](Connection& c) { return find_row(c, "task_id = ?1 AND ?2 = ?2", task_id, ""); });
    if (!job) return;
    std::string result;
    std::string error;
    // An exception must not leave the row without result and error, or the job would stay running;
    // it is recorded as render_failed.
    try {
      auto rendered = render_(job->job);
      if (rendered) {
        result = rendered.value().dump();
      } else {
        error = rendered.error().code;
      }
    } catch (const std::exception&) {
      error = "render_failed";
    }
    database_.write([&](Connection& c) {
      auto update = c.prepare("UPDATE jobs SET result = ?1, render_error = ?2 WHERE task_id = ?3");
      // Exactly one of the two columns is set, the other is NULL.
      if (error.empty()) {
        update.bind(1, result).bind_null(2);
      } else {
        update.bind_null(1).bind(2, error);
      }
      update.bind(3, task_id).run();
    });
  });
}

// Schedules running jobs that have neither result nor error, such as those left by an earlier
// process. Renders still in progress look the same, so call it before new work is submitted.
void JobStore::resume_renders() {
  const auto pending = database_.read([&](Connection& c) {
    std::vector<std::string> ids;
    auto q = c.prepare("SELECT task_id FROM jobs WHERE state = 'running' AND result IS NULL AND render_error IS NULL");
    while (q.step()) ids.push_back(q.text(0));
    return ids;
  });
  for (const auto& id : pending) schedule_render(id);
}

// Brings a job up to date and ends it if it is due. Finished jobs pass through with only their
// progress filled in.
std::optional<Job> JobStore::settle(std::optional<Job> job) {
  if (!job) return job;
  if (job->state != "running") {
    job->progress = job->state == "succeeded" ? 100 : 0;
    return job;
  }
  // Read again because the caller's copy may be older than the render, and it does not carry the
  // render error.
  const auto row = database_.read([&](Connection& c) { return find_row(c, "seq = ?1 AND ?2 = ?2", std::to_string(job->seq), ""); });
  if (!row) return job;
  *job = row->job;
  const auto elapsed = now_ms() - job->created_at;
  // At least 1, so a duration of 0 does not divide by zero below.
  const auto span = std::max<std::int64_t>(job->duration_ms, 1);
  // Runs from 5 to 95 with elapsed time: 1000 of 3000 ms gives 5 + 30 = 35. 100 is kept for
  // success.
  job->progress = static_cast<int>(std::min<std::int64_t>(95, 5 + elapsed * 90 / span));
  std::string final_state;
  std::string code;
  std::string reason;
  if (job->outcome == "never" || elapsed < job->duration_ms) return job;
  // A planned failure comes first, so it neither waits for the render nor depends on it.
  if (job->outcome == "failed") {
    final_state = "failed";
    code = job->error_code;
    reason = job->fail_reason;
  } else if (!row->render_error.empty()) {
    final_state = "failed";
    code = row->render_error;
    reason = code == "renderer_unavailable" ? "本机没有可用的媒体渲染器（FFmpeg）" : "媒体生成失败";
  } else if (!job->result.is_null()) {
    final_state = "succeeded";
  } else {
    // Due, but the render has stored nothing yet, so the job stays running.
    return job;
  }
  database_.write([&](Connection& c) {
    auto update = c.prepare(
        "UPDATE jobs SET state = ?1, error_code = ?2, fail_reason = ?3 WHERE seq = ?4 AND state = 'running'");
    update.bind(1, final_state).bind(2, code).bind(3, reason).bind(4, job->seq).run();
    // Several lookups may get here together. The state condition lets one update match, and only
    // that one refunds, so points go back once.
    if (c.changes() == 1 && final_state == "failed" && !job->user_id.empty() && job->price > 0) {
      StarLedger::apply(c, job->user_id, job->price, "refund", job->id_key, now_ms());
      c.prepare("UPDATE jobs SET refund = ?1 WHERE seq = ?2").bind(1, job->price).bind(2, job->seq).run();
    }
  });
  // Returns what the table holds now, which may have been written by another caller.
  const auto settled = database_.read([&](Connection& c) { return find_row(c, "seq = ?1 AND ?2 = ?2", std::to_string(job->seq), ""); });
  Job out = settled ? settled->job : *job;
  out.progress = out.state == "succeeded" ? 100 : job->progress;
  return out;
}

// Not a plain read: going through settle(), it can end the job and refund it.
std::optional<Job> JobStore::by_id_key(const std::string& owner, const std::string& id_key) {
  return settle(database_.read([&](Connection& c) -> std::optional<Job> {
    auto row = find_row(c, "owner = ?1 AND id_key = ?2", owner, id_key);
    return row ? std::optional(row->job) : std::nullopt;
  }));
}

// A task id belonging to another owner is treated as not found.
std::optional<Job> JobStore::by_task(const std::string& owner, const std::string& task_id) {
  return settle(database_.read([&](Connection& c) -> std::optional<Job> {
    auto row = find_row(c, "owner = ?1 AND task_id = ?2", owner, task_id);
    return row ? std::optional(row->job) : std::nullopt;
  }));
}

// Blocks the calling thread, and each poll settles the job. It may return a job that is still
// running, at the limit or at once when the outcome is 'never', since waiting could not end that
// one.
Job JobStore::wait(Job job, std::int64_t limit_ms) {
  const auto deadline = now_ms() + limit_ms;
  while (job.state == "running" && job.outcome != "never" && now_ms() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    job = *by_id_key(job.owner, job.id_key);
  }
  return job;
}

// Gives the refund notice once per job. The first test uses the caller's copy, which may be stale;
// the guarded update decides.
std::optional<json> JobStore::take_refund_report(const Job& job) {
  if (job.refund <= 0 || job.refund_reported || job.user_id.empty()) return std::nullopt;
  return database_.write([&](Connection& c) -> std::optional<json> {
    c.prepare("UPDATE jobs SET refund_reported = 1 WHERE seq = ?1 AND refund_reported = 0").bind(1, job.seq).run();
    if (c.changes() != 1) return std::nullopt;
    auto balance = c.prepare("SELECT star_balance FROM users WHERE id = ?1");
    balance.bind(1, job.user_id);
    balance.step();
    // The balance is the one at the time of the report, so it includes later charges.
    return json{{"points", job.refund}, {"balanceAfter", balance.integer(0)}};
  });
}

// Shows rows as stored, without settling them: a job that is due stays "running" here until it is
// looked up. "charged" is the price and is not reduced by a refund.
json JobStore::list(const std::string& owner_filter) {
  return database_.read([&](Connection& c) {
    json items = json::array();
    auto q = c.prepare(
        "SELECT owner, id_key, kind, protocol, model, task_id, state, submissions, price, refund, result "
        "FROM jobs WHERE ?1 = '' OR owner = ?1 ORDER BY seq");
    q.bind(1, owner_filter);
    while (q.step()) {
      items.push_back({{"owner", q.text(0)},
                       {"id", q.text(1)},
                       {"kind", q.text(2)},
                       {"protocol", q.text(3)},
                       {"model", q.text(4)},
                       {"taskId", q.text(5)},
                       {"state", q.text(6)},
                       {"submissions", q.integer(7)},
                       {"charged", q.integer(8)},
                       {"refunded", q.integer(9)},
                       {"result", q.is_null(10) ? json() : json::parse(q.text(10), nullptr, false)}});
    }
    return items;
  });
}

}  // namespace zelk::localcloud
