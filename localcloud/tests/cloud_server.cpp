/*
 * Runs the server executable as a child process and sends it HTTP requests for the tests. Servers
 * and one-shot commands both start through spawn_program with their output on a pipe. The
 * CloudServer constructor reads one line from it to learn the port, while commands are read to the
 * end and reaped by finish. Each request builds its own client, so a CloudServer keeps just the
 * process id and the port.
 */
#include "cloud_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace zelk::localcloud::testing {

namespace {

// The result points into the strings of args, so args must stay alive and unchanged until execvp,
// which also needs the closing null.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts a program (found on the search path) with its standard output on a pipe; returns the
// pid and the read end.
std::pair<pid_t, int> spawn_program(std::vector<std::string> args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The server's request log would only clutter the test output.
    if (std::getenv("ZELK_LOCALCLOUD_TEST_LOG") == nullptr) freopen("/dev/null", "w", stderr);
    auto argv = argv_of(args);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and finish reports the 127.
    _exit(127);
  }
  // If the parent kept this write end, its own reads would never see the end of the output.
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

std::pair<pid_t, int> spawn(const std::vector<std::string>& extra) {
  std::vector<std::string> args;
  args.reserve(extra.size() + 1);
  args.emplace_back(ZELK_LOCALCLOUD_BIN);
  for (const auto& arg : extra) args.push_back(arg);
  return spawn_program(std::move(args));
}

// Reads to the end before waiting, because a child that fills the pipe blocks until someone reads
// it. A child ended by a signal gives -1.
std::pair<int, std::string> finish(pid_t pid, int out) {
  std::string output;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Reads byte by byte so nothing past the newline is consumed. If the child exits early, the result
// is what came so far, perhaps empty.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelk-localcloud-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

CloudServer::CloudServer(const std::filesystem::path& data, std::vector<std::string> flags) {
  // Port 0 lets the system pick a free port, which the server's first line then reports.
  flags.insert(flags.begin(), {"--port", "0", "--data", data.string()});
  auto [pid, out] = spawn(flags);
  pid_ = pid;
  const std::string line = read_line(out);
  close(out);
  const auto colon = line.rfind(':');
  if (line.find("listening on http://127.0.0.1:") == std::string::npos || colon == std::string::npos) {
    // A throwing constructor runs no destructor, so the child must be stopped here.
    stop();
    throw std::runtime_error("server did not start: " + line);
  }
  port_ = std::stoi(line.substr(colon + 1));
}

CloudServer::~CloudServer() { stop(); }

void CloudServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Makes a later stop, such as the destructor's, return at once instead of signalling a reaped
  // pid.
  pid_ = -1;
}

httplib::Client CloudServer::client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(20, 0);
  return client;
}

httplib::Result CloudServer::get(const std::string& path, const std::string& token) const {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return client().Get(path, headers);
}

httplib::Result CloudServer::post_json(const std::string& path, const json& body, const std::string& token) const {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return client().Post(path, headers, body.dump(), "application/json");
}

httplib::Result CloudServer::post_raw(const std::string& path, const std::string& body, const std::string& content_type,
                                      httplib::Headers headers) const {
  return client().Post(path, headers, body, content_type);
}

std::pair<int, std::string> run_command(const std::vector<std::string>& args) {
  auto [pid, out] = spawn(args);
  return finish(pid, out);
}

std::pair<int, std::string> run_program_output(const std::vector<std::string>& argv) {
  auto [pid, out] = spawn_program(argv);
  return finish(pid, out);
}

json body_of(const httplib::Result& result) {
  if (!result) return json();
  // Text that is not JSON gives a discarded value rather than an exception, distinct from the null
  // for no answer.
  return json::parse(result->body, nullptr, false);
}

std::string register_account(const CloudServer& server, const std::string& account, const std::string& password) {
  const auto body = body_of(server.post_json("/api/auth/register", {{"account", account}, {"password", password}}));
  return body.is_object() && body.contains("token") ? body["token"].get<std::string>() : "";
}

std::string login(const CloudServer& server, const std::string& account, const std::string& password) {
  const auto body = body_of(server.post_json("/api/auth/login", {{"account", account}, {"password", password}}));
  return body.is_object() && body.contains("token") ? body["token"].get<std::string>() : "";
}

std::string issue_reset_code(const std::filesystem::path& data, const std::string& account) {
  const auto [status, output] = run_command({"reset-code", "--account", account, "--data", data.string()});
  const auto colon = output.find(": ");
  if (status != 0 || colon == std::string::npos) return "";
  return output.substr(colon + 2, 8);
}

}  // namespace zelk::localcloud::testing
