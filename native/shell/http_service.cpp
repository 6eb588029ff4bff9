/*
 * Performs HTTP requests with libcurl on worker threads and hands the answers to callers on the
 * main loop. fetch records a Transfer under an id, send starts run_transfer for it, and read_body
 * collects the body piece by piece. The worker's callbacks fill the Transfer under its mutex and
 * post pump(), which answers whichever caller is waiting. Redirects are followed by hand, one curl
 * handle per hop, so that each new address passes the scope check. A full buffer blocks the worker
 * until a read drains it.
 */
#include "http_service.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zelk {

namespace {

// The worker pauses once this much body is waiting. The test comes before a chunk is added, so the
// buffer can go over by one chunk.
constexpr std::size_t kMaxBufferedBody = 4 * 1024 * 1024;
// A read stops collecting once it has this much. Chunks are never split, so an answer can be
// larger by part of the last one.
constexpr std::size_t kMaxChunk = 1024 * 1024;
constexpr long kDefaultMaxRedirects = 20;

// The cast to unsigned char matters: tolower is undefined for negative char values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool url_in_http_scope(const config::HttpScope& scope, std::string_view url) {
  const std::string text = lower(std::string(url));
  for (std::string_view pattern : scope.allowed_patterns) {
    if (!pattern.empty() && pattern.back() == '*') {
      const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
      if (text.size() > prefix.size() && text.rfind(prefix, 0) == 0) return true;
    } else if (text.rfind(pattern, 0) == 0 &&
               (text.size() == pattern.size() || text[pattern.size()] == '?' || text[pattern.size()] == '#')) {
      return true;
    }
  }
  return false;
}

std::string url_not_allowed_text(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

// One request from creation to its last body read. The map, the worker's job and the posted pump
// calls share ownership, so it outlives its removal from the map for as long as one of them needs
// it.
struct HttpService::Transfer {
  // Set before sending, read by the worker.
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long max_redirects = kDefaultMaxRedirects;
  long timeout_ms = 0;
  std::function<bool(std::string_view)> scope;

  // Shared between the worker and the main loop.
  std::mutex mutex;
  // Signalled when a read frees buffer space or the transfer is cancelled; on_body waits on it.
  std::condition_variable drained;
  std::deque<std::string> chunks;
  // Total size of the strings in chunks; whoever adds or removes chunks must adjust it under the
  // mutex.
  std::size_t buffered = 0;
  // Set once, when the headers of the final answer are complete; headers of followed redirects
  // never get here.
  bool headers_ready = false;
  // No more body will arrive. An empty error then means a normal end.
  bool finished = false;
  std::string error;
  long status = 0;
  std::string status_text;
  std::string final_url;
  std::vector<std::pair<std::string, std::string>> response_headers;
  std::atomic<bool> cancelled{false};
  bool started = false;
  bool end_delivered = false;  // the final null or error went to a reader

  // Main loop only.
  Responder on_headers;
  Responder on_chunk;

  // Resolves whichever responder is waiting; called on the main loop.
  void pump() {
    // Answers the header waiter first, then at most one body reader. Responders are called with
    // the mutex released, so they do not hold up the worker, and one that calls back into this
    // transfer would not deadlock.
    std::unique_lock lock(mutex);
    if (on_headers && (headers_ready || !error.empty() || finished)) {
      // Taken out before the call, so a later pump cannot answer the same caller twice.
      Responder respond = std::move(on_headers);
      on_headers = nullptr;
      // Headers that did arrive are delivered even if the transfer has failed since; the failure
      // then reaches the body reader.
      if (!headers_ready) {
        const std::string text = error.empty() ? "request ended before it had an answer" : error;
        lock.unlock();
        respond(CommandResult::error(text));
        lock.lock();
      } else {
        Json headers_json = Json::array();
        for (const auto& [name, value] : response_headers) headers_json.push_back({name, value});
        Json answer = {{"status", status}, {"statusText", status_text}, {"url", final_url}, {"headers", headers_json}};
        lock.unlock();
        respond(CommandResult::ok(answer));
        lock.lock();
      }
    }
    if (!on_chunk) return;
    // Buffered data goes out before an error or the end, so a reader gets what arrived ahead of a
    // failure.
    if (!chunks.empty()) {
      std::string data;
      while (!chunks.empty() && data.size() < kMaxChunk) {
        data += chunks.front();
        buffered -= chunks.front().size();
        chunks.pop_front();
      }
      // Lets a worker blocked in on_body carry on.
      drained.notify_all();
      Responder respond = std::move(on_chunk);
      on_chunk = nullptr;
      lock.unlock();
      respond(CommandResult::bytes(std::move(data)));
      return;
    }
    if (!error.empty() || finished) {
      Responder respond = std::move(on_chunk);
      on_chunk = nullptr;
      end_delivered = true;
      const std::string text = error;
      lock.unlock();
      // Null marks the normal end of the body.
      respond(text.empty() ? CommandResult::ok(nullptr) : CommandResult::error(text));
    }
  }
};

namespace {

using Transfer = HttpService::Transfer;

// State of a single curl handle, that is, of one step in a chain of redirects. It lives on
// run_transfer's stack and is used only by that worker thread.
struct Hop {
  std::shared_ptr<Transfer> transfer;
  bool redirecting = false;
  bool have_location = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string status_text;
  CURL* curl = nullptr;
};

// Called from the worker; the pump itself has to run on the main loop, where the responders
// belong.
void notify(const std::shared_ptr<Transfer>& transfer) {
  post_to_main_loop([transfer] { transfer->pump(); });
}

// libcurl calls this once per header line. Returning anything but the full size would abort the
// transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::string line(data, size * count);
  // A status line starts a new set of headers, so those of an interim answer are thrown away. In
  // "HTTP/1.1 200 OK" the text after the second space is "OK"; without a second space the status
  // text stays empty.
  if (line.rfind("HTTP/", 0) == 0) {
    hop->headers.clear();
    hop->have_location = false;
    const auto first_space = line.find(' ');
    const auto second_space = first_space == std::string::npos ? std::string::npos : line.find(' ', first_space + 1);
    hop->status_text = second_space == std::string::npos ? std::string() : trim(line.substr(second_space + 1));
    return size * count;
  }
  const std::string trimmed = trim(line);
  if (trimmed.empty()) {  // end of this response's headers
    long status = 0;
    curl_easy_getinfo(hop->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return size * count;  // interim answer
    // A 3xx answer without a Location header is handed to the caller as an ordinary answer.
    hop->redirecting = status >= 300 && status < 400 && hop->have_location;
    if (!hop->redirecting) {
      Transfer& transfer = *hop->transfer;
      char* effective = nullptr;
      curl_easy_getinfo(hop->curl, CURLINFO_EFFECTIVE_URL, &effective);
      std::lock_guard lock(transfer.mutex);
      transfer.status = status;
      transfer.status_text = hop->status_text;
      transfer.final_url = effective ? effective : transfer.url;
      transfer.response_headers = hop->headers;
      transfer.headers_ready = true;
    }
    if (!hop->redirecting) notify(hop->transfer);
    return size * count;
  }
  const auto colon = trimmed.find(':');
  if (colon != std::string::npos) {
    std::string name = trim(trimmed.substr(0, colon));
    if (lower(name) == "location") hop->have_location = true;
    hop->headers.emplace_back(std::move(name), trim(trimmed.substr(colon + 1)));
  }
  return size * count;
}

struct WriteContext {
  Hop* hop;
  std::shared_ptr<Transfer> transfer;
};

// Runs on the worker and holds it while the buffer is full. Curl then stops reading the socket,
// which slows the sender down instead of filling memory.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<WriteContext*>(user);
  const size_t bytes = size * count;
  if (context->hop->redirecting) return bytes;  // a redirect's own body is dropped
  Transfer& transfer = *context->transfer;
  std::unique_lock lock(transfer.mutex);
  transfer.drained.wait(lock, [&] { return transfer.buffered < kMaxBufferedBody || transfer.cancelled; });
  // Taking fewer bytes than offered makes curl give up the transfer.
  if (transfer.cancelled) return 0;
  transfer.chunks.emplace_back(data, bytes);
  transfer.buffered += bytes;
  lock.unlock();
  notify(context->transfer);
  return bytes;
}

// A nonzero result aborts the transfer, which also stops a request that is receiving no data.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancelled ? 1 : 0;
}

// Runs on a pool thread until the transfer has ended. However the loop is left, the block at the
// end records the outcome and wakes the main loop, so a waiting caller gets its answer.
void run_transfer(const std::shared_ptr<Transfer>& transfer) {
  std::string url = transfer->url;
  std::string method = transfer->method;
  std::optional<std::string> body = transfer->body;
  std::string failure;

  for (long hop_index = 0;; ++hop_index) {
    CURL* curl = curl_easy_init();
    if (!curl) {
      failure = "cannot start the request";
      break;
    }
    Hop hop;
    hop.transfer = transfer;
    hop.curl = curl;
    WriteContext write{.hop = &hop, .transfer = transfer};
    curl_slist* header_list = nullptr;
    for (const auto& [name, value] : transfer->headers) header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Curl must not follow redirects itself, or they would skip the scope check below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &write);
    // The progress callback is only called with this switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer.get());
    // Each hop has its own handle, so the limit applies per hop: with 1000 ms, three hops may take
    // up to 3 seconds. Without a positive value no limit is set.
    if (transfer->timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transfer->timeout_ms);
    if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      // Curl does not copy the body, so it must stay unchanged until perform returns. Setting it
      // also turns the request into a POST, which is why GET is restored below.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
      if (method == "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    }
    const CURLcode code = curl_easy_perform(curl);
    char* next = nullptr;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    std::string redirect_to;
    // The string belongs to the handle, so it is copied before the cleanup.
    if (hop.redirecting && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) redirect_to = next;
    curl_slist_free_all(header_list);
    curl_easy_cleanup(curl);

    // Tested before the curl code, because a cancelled transfer ends with an abort or write error
    // that would hide the real reason.
    if (transfer->cancelled) {
      failure = "Request cancelled";
      break;
    }
    if (code != CURLE_OK) {
      failure = std::string("error sending request for url (") + url + "): " + curl_easy_strerror(code);
      break;
    }
    if (!hop.redirecting || redirect_to.empty()) break;
    // With a limit of 20, hops 0 to 19 may each redirect and the redirect of hop 20 fails. A limit
    // of 0 refuses the first one.
    if (hop_index >= transfer->max_redirects) {
      failure = "too many redirects: " + url;
      break;
    }
    if (!transfer->scope(redirect_to)) {
      failure = url_not_allowed_text(redirect_to);
      break;
    }
    url = redirect_to;
    // A 303, or a 301 or 302 after POST, goes on as a GET without the body, though HEAD stays
    // HEAD. Other redirects, such as 307, repeat the method and body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = method == "HEAD" ? "HEAD" : "GET";
      body.reset();
    }
  }
  {
    std::lock_guard lock(transfer->mutex);
    transfer->error = failure;
    transfer->finished = true;
  }
  notify(transfer);
}

}  // namespace

HttpService::HttpService()
    : HttpService([](std::string_view url) { return url_in_http_scope(config::http_request_scope(), url); }) {
  // The delegated constructor has set both scopes to the request scope; redirects get their own
  // here.
  redirect_scope_ = [](std::string_view url) { return url_in_http_scope(config::http_transfer_scope(), url); };
}

// Members are initialised in declaration order, so scope_ takes its copy before redirect_scope_
// moves the original.
HttpService::HttpService(Scope scope) : scope_(scope), redirect_scope_(std::move(scope)), pool_(16) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

// Cancelling lets running jobs finish early. The jobs hold their own references, so the map can go
// before the pool.
HttpService::~HttpService() {
  for (auto& [id, transfer] : transfers_) {
    transfer->cancelled = true;
    transfer->drained.notify_all();
  }
}

// On failure it has already answered the request, so callers just return on null.
std::shared_ptr<HttpService::Transfer> HttpService::find(const ServiceRequest& request) {
  const Json* rid = request.args.contains("rid") ? &request.args.at("rid") : nullptr;
  if (!rid || !rid->is_number()) {
    request.respond(CommandResult::error(invalid_args_text("rid", request.name, "expected a number")));
    return nullptr;
  }
  auto it = transfers_.find(rid->get<double>());
  if (it == transfers_.end()) {
    request.respond(CommandResult::error("failed to get resource: no request with id " + rid->dump()));
    return nullptr;
  }
  return it->second;
}

// Checks and stores the request without touching the network. Options come from clientConfig if it
// is an object, otherwise from the arguments themselves. Headers may be an array of pairs or an
// object; values that are not strings are skipped.
void HttpService::fetch(ServiceRequest request) {
  const Json& config = request.args.contains("clientConfig") && request.args.at("clientConfig").is_object()
                           ? request.args.at("clientConfig")
                           : request.args;
  if (!config.contains("url") || !config.at("url").is_string()) {
    request.respond(CommandResult::error(invalid_args_text("url", request.name, "missing required key url")));
    return;
  }
  auto transfer = std::make_shared<Transfer>();
  transfer->url = config.at("url").get<std::string>();
  transfer->scope = redirect_scope_;
  if (!scope_(transfer->url)) {
    request.respond(CommandResult::error(url_not_allowed_text(transfer->url)));
    return;
  }
  if (config.contains("method") && config.at("method").is_string()) {
    transfer->method = config.at("method").get<std::string>();
    for (char& c : transfer->method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (config.contains("headers")) {
    const Json& headers = config.at("headers");
    if (headers.is_array()) {
      for (const auto& pair : headers)
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
          transfer->headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    } else if (headers.is_object()) {
      for (const auto& [name, value] : headers.items())
        if (value.is_string()) transfer->headers.emplace_back(name, value.get<std::string>());
    }
  }
  // Raw bytes win over a text body.
  if (const std::string* bytes = request.bytes("body")) transfer->body = *bytes;
  else if (config.contains("body") && config.at("body").is_string()) transfer->body = config.at("body").get<std::string>();
  if (config.contains("maxRedirections") && config.at("maxRedirections").is_number())
    transfer->max_redirects = config.at("maxRedirections").get<long>();
  if (config.contains("timeoutMs") && config.at("timeoutMs").is_number())
    transfer->timeout_ms = config.at("timeoutMs").get<long>();
  const double id = next_id_++;
  transfers_[id] = transfer;
  request.respond(CommandResult::ok(id));
}

void HttpService::send(ServiceRequest request) {
  auto transfer = find(request);
  if (!transfer) return;
  if (transfer->started) {
    request.respond(CommandResult::error("request already sent"));
    return;
  }
  transfer->started = true;
  // The answer waits here until pump() has the headers or a failure, so send itself returns at
  // once.
  transfer->on_headers = request.respond;
  pool_.submit([transfer] { run_transfer(transfer); });
}

void HttpService::read_body(ServiceRequest request) {
  auto transfer = find(request);
  if (!transfer) return;
  // There is room for one waiting reader; a second would overwrite the first, which would then
  // never be answered.
  if (transfer->on_chunk) {
    request.respond(CommandResult::error("a body read is already waiting"));
    return;
  }
  transfer->on_chunk = request.respond;
  // Answers at once if data or the end is already there; otherwise a later pump does.
  transfer->pump();
  // A body whose end was delivered is forgotten.
  std::lock_guard lock(transfer->mutex);
  // The local pointer keeps the mutex alive after the erase, until the lock is released.
  if (transfer->end_delivered) transfers_.erase(request.args.at("rid").get<double>());
}

void HttpService::cancel(ServiceRequest request, bool body_only) {
  auto transfer = find(request);
  if (!transfer) return;
  transfer->cancelled = true;
  transfer->drained.notify_all();
  {
    std::lock_guard lock(transfer->mutex);
    // An earlier error is kept. Cancelling only the body of a transfer that finished well sets no
    // error, so a reader sees a normal end.
    if (transfer->error.empty() && !(body_only && transfer->finished)) transfer->error = "Request cancelled";
    transfer->chunks.clear();
    transfer->buffered = 0;
    // No worker will ever finish an unsent transfer, so it is ended here and removed from the map
    // below.
    if (!transfer->started) transfer->finished = true;
  }
  transfer->pump();
  if (!transfer->started) transfers_.erase(request.args.at("rid").get<double>());
  request.respond(CommandResult::ok());
}

// The handlers run directly instead of on the pool, since transfers_ belongs to the main loop.
// They hold this service by pointer, so it must outlive them.
void HttpService::register_into(ServiceTable& table) {
  table.add("http", "fetch", [this](ServiceRequest request) { fetch(std::move(request)); });
  table.add("http", "fetch_send", [this](ServiceRequest request) { send(std::move(request)); });
  table.add("http", "fetch_read_body", [this](ServiceRequest request) { read_body(std::move(request)); });
  table.add("http", "fetch_cancel", [this](ServiceRequest request) { cancel(std::move(request), false); });
  table.add("http", "fetch_cancel_body", [this](ServiceRequest request) { cancel(std::move(request), true); });
}

}  // namespace zelk
