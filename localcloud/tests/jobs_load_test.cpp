// Many clients resubmitting and losing answers on the same ids: still one job and one charge per id.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

// More threads than there are slots per owner, so several clients often hold the same id at the
// same moment.
constexpr int kThreads = 32;
// Draws shared by all threads. With 5 owners of 24 ids there are 120 slots, so an id is drawn
// about 27 times on average.
constexpr int kSubmissions = 3200;
// Must stay a multiple of the four routes each kind of owner has: 24 ids give exactly 6 per route,
// and the literal 6s in the final counts rely on that.
constexpr int kIdsPerOwner = 24;
constexpr double kLostShare = 0.10;
// Each thread adds its number to this seed, so its sequence of draws repeats between runs, though
// the interleaving of threads does not.
constexpr std::uint32_t kSeed = 20260521;

// One path under load: how its body and its answer look.
struct Route {
  std::string path;
  // Decides which owners use the route, and with them the name of the header that carries the id.
  bool relay;
  // Empty when the route gives its result in the submission's own answer, so nothing is polled.
  std::string poll_prefix;     // GET prefix + task id reads the job
  std::string recover_prefix;  // cloud: GET prefix + operation id; "" on relays
  std::string endpoint_kind;   // quote kind; "" on relays
  json body;
};

const std::vector<Route>& routes() {
  // Built once and never changed, so the Route pointers kept in slots stay valid for the whole
  // run.
  static const std::vector<Route> table = {
      {"/api/ai/images/generations",
       false,
       "",
       "/api/ai/images/requests/",
       "image",
       {{"model", "gpt-image-2"}, {"size", "48x48"}}},
      {"/api/ai/audio/speech", false, "", "/api/ai/requests/", "audioSpeech", {{"model", "minimax-speech-2.6-turbo"}}},
      {"/api/ai/suno/submit/music",
       false,
       "/api/ai/suno/fetch/",
       "/api/ai/requests/",
       "sunoMusic",
       {{"model", "suno_music"}}},
      {"/api/ai/videos/generations",
       false,
       "/api/ai/videos/",
       "/api/ai/videos/requests/",
       "video",
       {{"model", "seedance-2.0-fast"}, {"size", "64x48"}, {"duration", 1}}},
      {"/relay/v1/images/generations?async=true",
       true,
       "/relay/v1/images/tasks/",
       "",
       "",
       {{"model", "relay-image"}, {"size", "48x48"}}},
      {"/relay/suno/submit/music", true, "/relay/suno/fetch/", "", "", {{"model", "suno-relay"}}},
      {"/relay/v8/videos/generations",
       true,
       "/relay/v8/videos/generations/",
       "",
       "",
       {{"model", "zizi-video"}, {"size", "64x48"}, {"duration", 1}}},
      {"/relay/api/v3/contents/generations/tasks",
       true,
       "/relay/api/v3/contents/generations/tasks/",
       "",
       "",
       {{"model", "wetoken-video"}, {"ratio", "4:3"}, {"resolution", "480p"}, {"duration", 1}}},
  };
  return table;
}

struct Owner {
  std::string name;  // account or relay key
  std::string bearer;
  bool relay;
};

// One owner's id with the request it stands for. It points into the owners vector and the route
// table, so neither may move or grow once slots exist. The threads only read slots and need no
// lock for them.
struct Slot {
  const Owner* owner;
  const Route* route;
  std::string id;
  json body;
};

// The same index gives the same body, so a resubmission under an id repeats its first request
// exactly, while different indexes differ in their prompt.
json body_for(const Route& route, int index) {
  json body = route.body;
  const std::string prompt = "load prompt " + std::to_string(index);
  // Speech takes its text as "input"; the other routes take "prompt".
  body[route.path == "/api/ai/audio/speech" ? "input" : "prompt"] = prompt;
  return body;
}

// The task id or result address an answer names; "" when it names neither.
std::string identity_of(const json& answer) {
  // An answer that is not a JSON object has no fields to look up, so it counts as naming nothing.
  if (!answer.is_object()) return "";
  // Task ids are looked for before addresses, so an answer carrying both is always known by its
  // task id.
  for (const char* key : {"task_id", "id"}) {
    if (answer.contains(key) && answer[key].is_string()) return answer[key];
  }
  if (answer.contains("data")) {
    // The shape of "data" varies: a bare string is taken as the identity itself, a list gives the
    // url of its first item, and an object gives its own url.
    const auto& data = answer["data"];
    if (data.is_string()) return data;
    if (data.is_array() && !data.empty()) return data[0].value("url", "");
    if (data.is_object()) return data.value("url", "");
  }
  return "";
}

// Sends a submission and closes the connection before its answer: the answer is lost.
void send_and_forget(int port, const Slot& slot) {
  // Serialized first because Content-Length needs its size in bytes.
  const std::string body = slot.body.dump();
  // Written by hand because an HTTP client call would wait for the answer. The id header follows
  // the owner's kind, just as in the normal submissions, so both ways of sending hit the same id.
  std::string request =
      "POST " + slot.route->path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + slot.owner->bearer +
      "\r\n" + (slot.owner->relay ? "Idempotency-Key: " : "X-Zelk-Request-Id: ") + slot.id +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The result of send is ignored: a request that never arrives is one more kind of loss the run
  // must survive. MSG_NOSIGNAL keeps a connection closed by the server from killing the test
  // process with SIGPIPE.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  }
  // Closing without a read is what loses the answer; the server may still be working on the
  // request.
  close(fd);
}

// Keeps every core busy for its lifetime: bursts of connections must queue, not be reset, even
// when the server's listener is slow to accept.
class BusyCores {
 public:
  BusyCores() {
    // hardware_concurrency may return 0 when the count is unknown, so at least one loop runs.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      loops_.emplace_back([this] {
        std::uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin * 6364136223846793005u + 1;
        // Using the result gives the spinning an observable effect, so the loop's arithmetic
        // cannot simply be dropped.
        sink_ += spin;
      });
    }
  }
  ~BusyCores() {
    // The flag must be set before joining, or the loops would never end; an unjoined thread would
    // terminate the program when its object is destroyed.
    stop_ = true;
    for (auto& loop : loops_) loop.join();
  }
  // The loops hold a pointer to this object, so it must not be copied.
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> loops_;
};

TEST(JobsLoad, ResubmissionsAndLostAnswersKeepOneJobAndOneChargePerId) {
  // Declared first and so destroyed last: the cores stay busy through the server's start, the
  // whole run and its shutdown.
  BusyCores busy;
  TempFolder data;
  // The relay keys must be the ones given to the relay owners below, since those use their key as
  // bearer.
  CloudServer server(data.path(), {"--test-controls", "--relay-key", "load-key-one", "--relay-key", "load-key-two"});
  // Music fails, so its charges come back once; everything else succeeds quickly.
  ASSERT_EQ(server.post_json("/__test__/jobs/behaviour", {{"durationMs", 300}})->status, 200);
  // Set after the general behaviour, so it changes the outcome for this kind alone.
  ASSERT_EQ(
      server.post_json("/__test__/jobs/behaviour", {{"kind", "sunoMusic"}, {"durationMs", 300}, {"outcome", "failed"}})
          ->status,
      200);

  // Filled completely before any slot is made, because slots keep pointers to its elements.
  std::vector<Owner> owners;
  for (const char* account : {"load1@example.com", "load2@example.com", "load3@example.com"}) {
    const auto token = register_account(server, account);
    ASSERT_FALSE(token.empty());
    owners.push_back({account, token, false});
  }
  for (const char* key : {"load-key-one", "load-key-two"}) owners.push_back({key, key, true});

  std::vector<Slot> slots;
  std::map<std::string, std::int64_t> expected_prices;  // account -> sum of quotes
  for (const auto& owner : owners) {
    std::vector<const Route*> mine;
    for (const auto& route : routes()) {
      if (route.relay == owner.relay) mine.push_back(&route);
    }
    for (int i = 0; i < kIdsPerOwner; ++i) {
      // Routes are dealt in turn: ids 0, 4, 8 and so on go to the first of the four, 1, 5, 9 to
      // the second.
      const Route& route = *mine[static_cast<std::size_t>(i) % mine.size()];
      // Every owner uses the same ids, load-0 to load-23, so the test also shows that an id of one
      // owner never meets the same id of another.
      Slot slot{&owner, &route, "load-" + std::to_string(i), body_for(route, i)};
      if (!owner.relay) {
        // The quote is asked for the very body submitted later, so it can be compared with the
        // charge. Relay owners have no quote and no balance to check.
        const auto quote = body_of(server.post_json(
            "/api/ai/quote", {{"endpointKind", route.endpoint_kind}, {"request", slot.body}}, owner.bearer));
        ASSERT_TRUE(quote.contains("estimatedPoints")) << quote.dump();
        expected_prices[owner.name] += quote["estimatedPoints"].get<std::int64_t>();
      }
      slots.push_back(std::move(slot));
    }
  }

  std::mutex mutex;
  // A set, so repeated identical answers collapse into one entry and a second job for the same id
  // shows up as a second entry.
  std::map<std::string, std::set<std::string>> identities;  // owner/id -> task ids or addresses answered
  std::vector<std::string> failures;
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(kSeed + static_cast<std::uint32_t>(t));
      // Both bounds are inclusive, hence the minus one.
      std::uniform_int_distribution<std::size_t> pick(0, slots.size() - 1);
      std::bernoulli_distribution lost(kLostShare);
      std::bernoulli_distribution recover(0.5);
      auto client = server.client();
      // A sync job may queue behind every render of the run: wait for it rather than call it lost.
      client.set_read_timeout(90, 0);
      // fetch_add returns the value before the increment, so the threads together make exactly
      // 3200 draws, however unevenly they are shared out.
      while (next.fetch_add(1) < kSubmissions) {
        const Slot& slot = slots[pick(random)];
        if (lost(random)) {
          send_and_forget(server.port(), slot);
          // Relay routes have no address for recovery by id. For cloud owners about half of the
          // lost submissions are looked up at once, racing the request just sent.
          if (slot.owner->relay || !recover(random)) continue;  // resubmitted by a later draw
          const auto res =
              client.Get(slot.route->recover_prefix + slot.id, {{"Authorization", "Bearer " + slot.owner->bearer}});
          // Taken only after the answer is in, so the lock guards the shared containers without
          // making the requests take turns.
          std::lock_guard lock(mutex);
          // The lost request may not have reached its handler yet: 404 is a fair answer then.
          if (!res || (res->status != 200 && res->status != 404)) {
            failures.push_back("recover " + slot.id + ": " +
                               (res ? res->body : "no answer (" + httplib::to_string(res.error()) + ")"));
          }
          continue;
        }
        const httplib::Headers headers = {{"Authorization", "Bearer " + slot.owner->bearer},
                                          {slot.owner->relay ? "Idempotency-Key" : "X-Zelk-Request-Id", slot.id}};
        const auto res = client.Post(slot.route->path, headers, slot.body.dump(), "application/json");
        std::lock_guard lock(mutex);
        if (!res || res->status != 200) {
          failures.push_back(slot.route->path + " " + slot.id + ": " +
                             (res ? res->body : "no answer (" + httplib::to_string(res.error()) + ")"));
          continue;
        }
        const auto identity = identity_of(body_of(res));
        // An answer that names neither task nor address says nothing about which job it belongs
        // to, so it is not counted.
        if (!identity.empty()) identities[slot.owner->name + "/" + slot.id].insert(identity);
      }
    });
  }
  // After the joins the main thread reads failures and identities without the lock.
  for (auto& thread : threads) thread.join();
  // The message is built only when the check fails, so front() is not reached on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();

  // Every id answered once more and followed to its end, which also settles refunds.
  for (const auto& slot : slots) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + slot.owner->bearer},
                                      {slot.owner->relay ? "Idempotency-Key" : "X-Zelk-Request-Id", slot.id}};
    const auto res = server.client().Post(slot.route->path, headers, slot.body.dump(), "application/json");
    ASSERT_TRUE(res);
    // Refusals below 500 are accepted here, since an id whose job has already failed need not
    // answer 200 again.
    ASSERT_LT(res->status, 500) << res->body;
    if (res->status == 200) identities[slot.owner->name + "/" + slot.id].insert(identity_of(body_of(res)));
    if (slot.route->poll_prefix.empty()) continue;
    const std::string task = identity_of(body_of(res));
    // Up to 200 polls with 50 ms between them, about 10 seconds of waiting for one job.
    for (int i = 0; i < 200; ++i) {
      const auto polled = body_of(
          server.client().Get(slot.route->poll_prefix + task, {{"Authorization", "Bearer " + slot.owner->bearer}}));
      const std::string state = polled.dump();
      // Routes spell their final states differently, so the whole answer is searched as text
      // instead of one field.
      if (state.find("succeeded") != std::string::npos || state.find("completed") != std::string::npos ||
          state.find("SUCCESS") != std::string::npos || state.find("FAILURE") != std::string::npos ||
          state.find("failed") != std::string::npos) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  for (const auto& [id, seen] : identities) EXPECT_EQ(seen.size(), 1u) << id;

  const auto listed = server.get("/__test__/jobs");
  ASSERT_TRUE(listed && listed->status == 200) << (listed ? listed->body : "no answer");
  const auto jobs = body_of(listed)["items"];
  // 5 owners with 24 ids make 120 jobs; more would mean that a resubmission started a second one.
  EXPECT_EQ(jobs.size(), slots.size());
  std::set<std::string> task_ids;
  std::set<std::string> urls;
  for (const auto& job : jobs) {
    task_ids.insert(job["taskId"].get<std::string>());
    // Addresses come either as a "urls" list or as a single "url". A job without a list yields an
    // empty array, and the set removes an address given in both forms.
    for (const auto& url : job["result"].value("urls", json::array())) urls.insert(url.get<std::string>());
    if (job["result"].contains("url")) urls.insert(job["result"]["url"].get<std::string>());
  }
  EXPECT_EQ(task_ids.size(), jobs.size());
  // Image, speech and video jobs each got their own address (music failed before being answered).
  EXPECT_EQ(urls.size(), 3u * 6 + 3u * 6 + 3u * 6 + 2u * 6 + 2u * 6 + 2u * 6);

  // Keyed by account and request id together, because the accounts share the same ids.
  std::map<std::pair<std::string, std::string>, int> consumes, refunds;
  std::map<std::string, std::int64_t> refunded;
  const auto charges = server.get("/__test__/charges");
  ASSERT_TRUE(charges && charges->status == 200) << (charges ? charges->body : "no answer");
  const auto rows = body_of(charges)["items"];
  for (const auto& row : rows) {
    const auto key = std::pair{row["account"].get<std::string>(), row["requestId"].get<std::string>()};
    if (row["type"] == "consume") ++consumes[key];
    if (row["type"] == "refund") {
      ++refunds[key];
      refunded[key.first] += row["stars"].get<std::int64_t>();
    }
  }
  // Only the three cloud owners are charged: 72 ids. Counting the keys catches a missing charge,
  // and the loop after it catches a double one.
  EXPECT_EQ(consumes.size(), 3u * kIdsPerOwner);
  for (const auto& [key, count] : consumes) EXPECT_EQ(count, 1) << key.first << " " << key.second;
  // The music ids of the cloud owners, 6 for each of three.
  EXPECT_EQ(refunds.size(), 3u * 6);
  for (const auto& [key, count] : refunds) EXPECT_EQ(count, 1) << key.first << " " << key.second;
  for (const auto& owner : owners) {
    if (owner.relay) continue;
    const auto balance = body_of(server.get("/api/stars/balance", owner.bearer))["starBalance"].get<std::int64_t>();
    // Accounts start with 1000. If the quotes came to 300 and the failed music to 60, the balance
    // would have to be 1000 - 300 + 60 = 760.
    EXPECT_EQ(balance, 1000 - expected_prices[owner.name] + refunded[owner.name]) << owner.name;
  }
}

}  // namespace
}  // namespace zelk::localcloud::testing
