#include "ai/render.hpp"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "accounts/credentials.hpp"

extern char** environ;

namespace zelk::localcloud {

namespace {

// Bytes of the seed's hash, as a stream of small numbers for colours, pitches and positions.
std::vector<unsigned> seed_bytes(const std::string& seed) {
  const auto hex = sha256_hex(seed);
  std::vector<unsigned> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string hex_colour(unsigned r, unsigned g, unsigned b) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
  return text;
}

void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

const std::vector<std::string> kBitexact = {"-fflags", "+bitexact", "-flags:v", "+bitexact",
                                            "-flags:a", "+bitexact", "-map_metadata", "-1"};

}  // namespace

bool write_png(const std::filesystem::path& target, PixelSize size, const std::string& seed) {
  const auto s = seed_bytes(seed);
  FILE* file = std::fopen(target.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(size.width) * 3);
  const int stripe = 8 + static_cast<int>(s[6] % 56);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const bool band = ((x + y) / stripe) % 2 == 0;
      auto* px = &row[static_cast<std::size_t>(x) * 3];
      px[0] = static_cast<png_byte>(s[0] + x * 255 / size.width);
      px[1] = static_cast<png_byte>(s[1] + y * 255 / size.height);
      px[2] = static_cast<png_byte>(band ? s[2] : s[3]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

bool write_wav(const std::filesystem::path& target, double seconds, const std::string& seed) {
  constexpr std::uint32_t kRate = 22050;
  const auto s = seed_bytes(seed);
  const auto samples = static_cast<std::uint32_t>(std::lround(seconds * kRate));
  std::string out = "RIFF";
  put_le(out, 36 + samples * 2, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, kRate, 4);
  put_le(out, kRate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, samples * 2, 4);
  const double base = 220.0 + s[0] * 2.0;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A new note every half second keeps longer sounds from being one flat tone.
    const double pitch = base * (1.0 + (s[1 + (i / (kRate / 2)) % 16] % 8) / 8.0);
    const double fade = std::min(1.0, std::min(t, seconds - t) * 20.0);
    const auto value = static_cast<std::int16_t>(std::lround(8000.0 * fade * std::sin(2 * M_PI * pitch * t)));
    put_le(out, static_cast<std::uint16_t>(value), 2);
  }
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file.flush());
}

bool run_program(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const bool slash = program.find('/') != std::string::npos;
  const int rc = slash ? posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                       : posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> ffmpeg_program() {
  static const std::optional<std::string> found = []() -> std::optional<std::string> {
    std::vector<std::string> candidates;
    if (const char* configured = std::getenv("ZELK_FFMPEG_PATH"); configured != nullptr && *configured != '\0') {
      candidates.emplace_back(configured);
    }
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
      candidates.push_back((self.parent_path() / "bin" / "ffmpeg").string());
      candidates.push_back((self.parent_path() / "ffmpeg").string());
    }
    candidates.emplace_back("ffmpeg");
    for (const auto& candidate : candidates) {
      if (run_program(candidate, {"-version"})) return candidate;
    }
    return std::nullopt;
  }();
  return found;
}

bool write_edited_png(const std::string& ffmpeg, const std::filesystem::path& source,
                      const std::filesystem::path& target, PixelSize size, const std::string& seed) {
  const auto s = seed_bytes(seed);
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-i", source.string(), "-vf",
                                   "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) +
                                       ",hue=h=" + std::to_string(s[0] % 360),
                                   "-frames:v", "1", "-c:v", "png"};
  args.insert(args.end(), kBitexact.begin(), kBitexact.end());
  args.insert(args.end(), {"-f", "image2", "-y", target.string()});
  return run_program(ffmpeg, args);
}

bool write_mp4(const std::string& ffmpeg, const std::filesystem::path& target, PixelSize size, int seconds,
               const std::string& seed) {
  const auto s = seed_bytes(seed);
  const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
  const std::string duration = std::to_string(seconds);
  const int box = std::max(16, std::min(size.width, size.height) / 5);
  const std::string box_text = std::to_string(box);
  std::vector<std::string> args = {
      "-nostdin", "-v", "error", "-f", "lavfi", "-i",
      "color=c=" + hex_colour(s[0], s[1], s[2]) + ":s=" + dims + ":r=24:d=" + duration, "-f", "lavfi", "-i",
      "color=c=" + hex_colour(s[3], s[4], s[5]) + ":s=" + box_text + "x" + box_text + ":r=24:d=" + duration, "-f",
      "lavfi", "-i", "sine=frequency=" + std::to_string(220 + s[6] * 2) + ":sample_rate=44100:duration=" + duration,
      "-filter_complex",
      "[0:v][1:v]overlay=x='mod(t*" + std::to_string(60 + s[7]) + "\\," + std::to_string(size.width - box) +
          ")':y=" + std::to_string((size.height - box) / 2) + ":shortest=1,format=yuv420p[v]",
      "-map", "[v]", "-map", "2:a", "-c:v", "mpeg4", "-q:v", "6", "-c:a", "aac", "-b:a", "64k", "-t", duration};
  args.insert(args.end(), kBitexact.begin(), kBitexact.end());
  args.insert(args.end(), {"-f", "mp4", "-y", target.string()});
  return run_program(ffmpeg, args);
}

RenderPool::RenderPool(int threads) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> work;
        {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
          if (stopping_) return;
          work = std::move(queue_.front());
          queue_.pop_front();
        }
        work();
      }
    });
  }
}

RenderPool::~RenderPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void RenderPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

}  // namespace zelk::localcloud
