#pragma once

// The FFmpeg side of video trimming: finding a runnable executable, running it without a shell,
// and turning its exit into a clip or an error text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../host/app_paths.hpp"

namespace zelk {

inline constexpr std::string_view kFfmpegNotFoundText =
    "未找到视频裁剪引擎。开发环境请安装 FFmpeg；正式安装包需要包含 ZelkAI 审核过的 FFmpeg 二进制。";
inline constexpr std::string_view kTrimResultEmptyText = "视频裁剪结果为空";
inline constexpr std::string_view kTrimStrategy = "accurate-transcode";

// Tried in this order: the platform's H.264 encoder, then `mpeg4` where that one fails.
#if defined(__APPLE__)
inline constexpr std::array<std::string_view, 3> kTrimEncoders = {"h264_videotoolbox", "libx264", "mpeg4"};
#else
inline constexpr std::array<std::string_view, 2> kTrimEncoders = {"libx264", "mpeg4"};
#endif

struct TrimVideoResult {
  std::string output_path;  // UTF-8 text of the written file
  std::uint64_t size_bytes = 0;
  std::string strategy;
};

// What the trim command hands to the transcoding job once every check has passed.
struct TrimJob {
  std::string output_path;  // absolute, as bytes of the file system
  std::string input_path;   // canonical, as bytes of the file system
  std::string start_text;
  std::string duration_text;
  std::string ffmpeg_path;
};

// The clip, or the error text for the page.
using TrimJobOutcome = std::variant<TrimVideoResult, std::string>;

// Candidates in order: $ZELK_FFMPEG_PATH, <resources>/bin/ffmpeg, <resources>/ffmpeg,
// <executable folder>/bin/ffmpeg, <executable folder>/ffmpeg, then "ffmpeg" on the search path.
// Each is proven by a "-version" run; nullopt when none passes (the page gets kFfmpegNotFoundText).
std::optional<std::string> resolve_ffmpeg_binary(const AppPaths& paths);

// Seconds with exactly three decimals, nearest thousandth with exact ties to even, independent
// of any locale and never in exponent form.
std::string format_fixed_thousandths(double seconds);

// The arguments of one trim attempt with `encoder`: 25, and two more for `libx264`, whose
// default keeps a 4:4:4 source in 4:4:4, which few players play.
std::vector<std::string> ffmpeg_trim_arguments(const TrimJob& job, std::string_view encoder);

// Runs `program` once with `arguments` (no shell; stdin is the null device; stdout and stderr are
// drained while it runs). nullopt on exit code 0, else the error text for the page.
std::optional<std::string> run_ffmpeg(const std::string& program, const std::vector<std::string>& arguments);

// "视频裁剪失败：" followed by the last non-blank line of `standard_error`, or "未知错误".
std::string ffmpeg_failure_text(std::string_view standard_error);

// Tries each encoder in turn, then checks the written file.
TrimJobOutcome run_trim_job(const TrimJob& job);

// Ends every FFmpeg process still running and refuses to start new ones. Called once by the host
// when the application exits; safe from any thread.
void terminate_running_ffmpeg();

// Text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace zelk
