#include "durable_file.hpp"
#include "ffmpeg.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "mp4_samples.hpp"

extern char** environ;

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct DecodedCodePoint {
  char32_t value;  // U+FFFD for an invalid sequence
  std::size_t length;
  bool valid;
};

// One code point at `offset`; an invalid sequence consumes its maximal valid prefix (at least one
// byte), so each broken sequence becomes exactly one U+FFFD.
DecodedCodePoint decode_utf8_at(std::string_view bytes, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(bytes[offset]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t continuation = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::size_t i = 1; i <= continuation; ++i) {
    if (offset + i >= bytes.size()) return {0xFFFD, i, false};
    const auto byte = static_cast<unsigned char>(bytes[offset + i]);
    if (byte < low || byte > high) return {0xFFFD, i, false};
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, continuation + 1, true};
}

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Empty or white space only; `text` is valid UTF-8.
bool is_blank(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = decode_utf8_at(text, offset);
    if (!is_unicode_white_space(decoded.value)) return false;
    offset += decoded.length;
  }
  return true;
}

// Children we started, so the host can end them when it exits. A pid leaves the set before it is
// reaped, so a recycled pid is never signalled.
struct RunningChildren {
  std::mutex mutex;
  std::set<pid_t> pids;
  bool closed = false;
};

RunningChildren& running_children() {
  static RunningChildren children;
  return children;
}

struct ProcessExit {
  int start_error = 0;  // errno when the program could not be started
  bool exited_normally = false;
  int exit_code = 0;
  std::string standard_error;
};

class FileDescriptor {
 public:
  FileDescriptor() = default;
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

int open_pipe(Pipe& pipe) {
  int fds[2];
  // Close-on-exec, so a child started by another thread never holds our write end open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read_end.reset(fds[0]);
  pipe.write_end.reset(fds[1]);
  return 0;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

int configure_spawn(SpawnSetup& setup, const Pipe& out, const Pipe& err) {
  if (int e = posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return e;
  if (int e = posix_spawn_file_actions_adddup2(setup.actions(), out.write_end.get(), STDOUT_FILENO)) return e;
  if (int e = posix_spawn_file_actions_adddup2(setup.actions(), err.write_end.get(), STDERR_FILENO)) return e;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors of the web view and the window system are none of FFmpeg's business.
  if (int e = posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1)) return e;
#endif
  // The child starts with an empty mask and default handlers, whatever this thread has set.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, signal_number);
  if (int e = posix_spawnattr_setsigmask(setup.attributes(), &empty)) return e;
  if (int e = posix_spawnattr_setsigdefault(setup.attributes(), &defaults)) return e;
  return posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Reads both pipes until the child closes them; stdout is dropped as it arrives.
void drain(Pipe& out, Pipe& err, std::string& standard_error) {
  char buffer[16 * 1024];
  pollfd fds[2] = {{out.read_end.get(), POLLIN, 0}, {err.read_end.get(), POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        if (i == 1) standard_error.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  out.read_end.reset();
  err.read_end.reset();
}

// Waits for the exit without reaping, takes the pid out of the registry, then reaps it.
void wait_for_exit(pid_t pid, ProcessExit& exit) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    auto& children = running_children();
    std::lock_guard lock(children.mutex);
    children.pids.erase(pid);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  exit.exited_normally = WIFEXITED(status);
  exit.exit_code = exit.exited_normally ? WEXITSTATUS(status) : -1;
}

// Starts `program` (a path, or a bare name looked up on the search path) without a shell.
ProcessExit run_process(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessExit exit;
  Pipe out;
  Pipe err;
  if ((exit.start_error = open_pipe(out)) != 0 || (exit.start_error = open_pipe(err)) != 0) return exit;
  SpawnSetup setup;
  if ((exit.start_error = configure_spawn(setup, out, err)) != 0) return exit;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  {
    auto& children = running_children();
    std::lock_guard lock(children.mutex);
    if (children.closed) {
      exit.start_error = ECANCELED;
      return exit;
    }
    exit.start_error = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (exit.start_error != 0) return exit;
    children.pids.insert(pid);
  }
  out.write_end.reset();
  err.write_end.reset();
  drain(out, err, exit.standard_error);
  wait_for_exit(pid, exit);
  return exit;
}

// Path components, not counting a trailing separator; the root and a leading "." count.
std::size_t component_count(const fs::path& path) {
  std::size_t count = 0;
  for (const auto& component : path)
    if (!component.empty()) ++count;
  return count;
}

bool passes_version_probe(const std::string& candidate) {
  if (component_count(candidate) >= 2) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) return false;
  }
  const ProcessExit exit = run_process(candidate, {"-version"});
  return exit.start_error == 0 && exit.exited_normally && exit.exit_code == 0;
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t offset = 0; offset < bytes.size();) {
    const auto decoded = decode_utf8_at(bytes, offset);
    if (decoded.valid)
      text.append(bytes.substr(offset, decoded.length));
    else
      text.append(kReplacementCharacter);
    offset += decoded.length;
  }
  return text;
}

std::optional<std::string> resolve_ffmpeg_binary(const AppPaths& paths) {
  std::vector<std::string> candidates;
  if (const char* configured = std::getenv("ZELK_FFMPEG_PATH")) {
    const std::string_view value(configured);
    // Used as given: a stray space makes it a different (usually missing) file.
    if (is_valid_utf8(value) && !is_blank(value)) candidates.emplace_back(value);
  }
  for (const auto* folder : {&paths.resources, &paths.executable_dir}) {
    if (folder->empty()) continue;
    candidates.push_back((*folder / "bin" / "ffmpeg").string());
    candidates.push_back((*folder / "ffmpeg").string());
  }
  candidates.emplace_back("ffmpeg");

  for (const auto& candidate : candidates)
    if (passes_version_probe(candidate)) return candidate;
  return std::nullopt;
}

std::string format_fixed_thousandths(double seconds) {
  if (seconds == 0) seconds = 0;  // "-0.000" would read as an option's sign
  char buffer[512];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  return std::string(buffer, written.ptr);
}

std::vector<std::string> ffmpeg_trim_arguments(const TrimJob& job, std::string_view encoder) {
  const bool fixed_quality = encoder == "mpeg4";
  std::vector<std::string> arguments{"-hide_banner",
          "-loglevel",
          "error",
          "-y",
          "-i",
          job.input_path,
          "-ss",
          job.start_text,
          "-t",
          job.duration_text,
          "-map",
          "0:v:0",
          "-map",
          "0:a?",
          "-c:v",
          std::string(encoder),
          fixed_quality ? "-q:v" : "-b:v",
          fixed_quality ? "3" : "8M",
          "-c:a",
          "aac",
          "-b:a",
          "192k",
          "-movflags",
          "+faststart",
          job.output_path};
  if (encoder == "libx264") arguments.insert(arguments.begin() + 18, {"-pix_fmt", "yuv420p"});
  return arguments;
}

std::string ffmpeg_failure_text(std::string_view standard_error) {
  const std::string text = lossy_utf8(standard_error);
  const std::string_view view(text);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t line_feed = view.find('\n', start);
    if (line_feed == std::string_view::npos) {
      lines.push_back(view.substr(start));
      break;
    }
    std::string_view line = view.substr(start, line_feed - start);
    // A carriage return before the line feed belongs to the line ending.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = line_feed + 1;
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (!is_blank(*line)) return "视频裁剪失败：" + std::string(*line);
  return "视频裁剪失败：未知错误";
}

std::optional<std::string> run_ffmpeg(const std::string& program, const std::vector<std::string>& arguments) {
  const ProcessExit exit = run_process(program, arguments);
  if (exit.start_error != 0) return "无法启动视频裁剪引擎：" + os_error_text(exit.start_error);
  if (exit.exited_normally && exit.exit_code == 0) return std::nullopt;
  return ffmpeg_failure_text(exit.standard_error);
}

TrimJobOutcome run_trim_job(const TrimJob& job) {
  std::optional<std::string> last_error;
  bool succeeded = false;
  for (const auto encoder : kTrimEncoders) {
    remove_quietly(job.output_path);
    last_error = run_ffmpeg(job.ffmpeg_path, ffmpeg_trim_arguments(job, encoder));
    if (!last_error) {
      succeeded = true;
      break;
    }
  }
  if (!succeeded) {
    remove_quietly(job.output_path);
    return *last_error;
  }

  std::error_code error;
  const std::uintmax_t size = fs::file_size(job.output_path, error);
  if (error) return "无法读取裁剪结果：" + os_error_text(error.value());
  // A start at or past the end of the source leaves an index without a single video frame
  // (at most a scrap of audio padding): that is no clip, not a short one.
  const auto has_samples = size == 0 ? std::optional<bool>(false) : mp4_has_video_samples(job.output_path);
  if (has_samples.has_value() && !*has_samples) {
    remove_quietly(job.output_path);
    return std::string(kTrimResultEmptyText);
  }
  return TrimVideoResult{lossy_utf8(job.output_path), size, std::string(kTrimStrategy)};
}

void terminate_running_ffmpeg() {
  auto& children = running_children();
  std::lock_guard lock(children.mutex);
  children.closed = true;
  for (const pid_t pid : children.pids) ::kill(pid, SIGTERM);
}

}  // namespace zelk
