// The trim command's number checks and the time texts handed to FFmpeg, with hostile numbers:
// any double bit pattern, and arbitrary JSON for the arguments. The project folder never exists,
// so no input passes the checks far enough to start FFmpeg.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/ffmpeg.hpp"
#include "commands/trim_video.hpp"

namespace {

void check_time_text(double seconds) {
  const std::string text = zelk::format_fixed_thousandths(seconds);
  if (text.empty() || text.size() > 512) std::abort();
  if (!std::isfinite(seconds)) return;
  // Never an option's sign for a time that is not negative, and always three decimals.
  if (seconds >= 0 && text.front() == '-') std::abort();
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() - dot != 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelk::ShellScopes scopes;
  zelk::AppPaths paths;
  zelk::CommandServices services{scopes, paths};
  if (size >= 16) {
    double start = 0;
    double end = 0;
    std::memcpy(&start, data, 8);
    std::memcpy(&end, data + 8, 8);
    check_time_text(start);
    check_time_text(end);
    check_time_text(end - start);
    const zelk::Json args{{"projectDir", "/nonexistent-zelk-fuzz"},
                          {"inputPath", "/nonexistent-zelk-fuzz/in.mp4"},
                          {"outputPath", "/nonexistent-zelk-fuzz/out.mp4"},
                          {"startSeconds", start},
                          {"endSeconds", end}};
    if (zelk::trim_video(zelk::CommandArgs(args), services).is_ok()) std::abort();
  }
  // The same command with arguments as the page could send them.
  const zelk::Json parsed = zelk::Json::parse(data, data + size, nullptr, false);
  if (parsed.is_object() && parsed.value("startSeconds", zelk::Json()).is_number() &&
      parsed.value("endSeconds", zelk::Json()).is_number()) {
    zelk::Json args = parsed;
    args["projectDir"] = "/nonexistent-zelk-fuzz";
    args["inputPath"] = "/nonexistent-zelk-fuzz/in.mp4";
    args["outputPath"] = "/nonexistent-zelk-fuzz/out.mp4";
    if (zelk::trim_video(zelk::CommandArgs(args), services).is_ok()) std::abort();
  }
  return 0;
}
