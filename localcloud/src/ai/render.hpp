#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelk::localcloud {

// Media made on the spot. Every function is deterministic in its arguments, so a render cache
// keyed by their hash hands the same bytes to the same request.
struct PixelSize {
  int width = 1024;
  int height = 1024;
};

// Writes a PNG of `size` whose pattern follows `seed`. False when the file could not be written.
bool write_png(const std::filesystem::path& target, PixelSize size, const std::string& seed);
// 16-bit mono PCM at 22,050 Hz: a tone of `seconds` whose pitch follows `seed`.
bool write_wav(const std::filesystem::path& target, double seconds, const std::string& seed);

// The FFmpeg executable: $ZELK_FFMPEG_PATH, <program folder>/bin/ffmpeg, <program folder>/ffmpeg,
// then "ffmpeg" on the search path, each proven by a "-version" run. Found once.
std::optional<std::string> ffmpeg_program();
// Runs a program with a fixed argument vector (no shell, stdin and output on the null device);
// true on exit status 0.
bool run_program(const std::string& program, const std::vector<std::string>& arguments);

// The first frame of `source` scaled to `size` with a hue turn from `seed`, as PNG.
bool write_edited_png(const std::string& ffmpeg, const std::filesystem::path& source,
                      const std::filesystem::path& target, PixelSize size, const std::string& seed);
// An MP4 (mpeg4 + AAC) of `seconds`: a coloured field, a moving box and a sine tone.
bool write_mp4(const std::string& ffmpeg, const std::filesystem::path& target, PixelSize size, int seconds,
               const std::string& seed);

// Two threads that render off the HTTP threads.
class RenderPool {
 public:
  explicit RenderPool(int threads = 2);
  ~RenderPool();
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  void post(std::function<void()> work);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zelk::localcloud
