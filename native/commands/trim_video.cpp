#include "durable_file.hpp"
#include "trim_video.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "ffmpeg.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr double kMinimumClipSeconds = 0.1;
constexpr double kMaximumClipSeconds = 6 * 60 * 60;
constexpr std::string_view kSourceLabel = "源视频";
constexpr std::string_view kOutputLabel = "输出视频";
constexpr std::string_view kSourceExtensions[] = {"webm", "mp4", "mov", "mkv", "m4v"};

bool is_within(const fs::path& path, const fs::path& ancestor) {
  auto component = path.begin();
  for (auto expected = ancestor.begin(); expected != ancestor.end(); ++expected, ++component) {
    if (expected->empty()) continue;  // trailing separator
    if (component == path.end() || *component != *expected) return false;
  }
  return true;
}

std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The extension without its dot, lower-cased (ASCII); "" for none.
std::string extension_of(const fs::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return ascii_lower(std::move(extension));
}

std::string with_os_error(std::string_view prefix, const std::error_code& error) {
  return std::string(prefix) + os_error_text(error.value());
}

// The canonical form of the longest leading part of `folder` that exists, or nullopt when no
// part of it does (a relative folder's leading parts never include the working folder).
std::optional<fs::path> canonical_existing_prefix(const fs::path& folder) {
  std::vector<fs::path> prefixes;
  fs::path prefix;
  for (const auto& component : folder) {
    if (component.empty()) continue;
    prefix /= component;
    prefixes.push_back(prefix);
  }
  for (auto candidate = prefixes.rbegin(); candidate != prefixes.rend(); ++candidate) {
    std::error_code error;
    fs::path canonical = fs::canonical(*candidate, error);
    if (!error) return canonical;
  }
  return std::nullopt;
}

bool has_parent_component(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& component) { return component == ".."; });
}

}  // namespace

std::optional<std::string> ensure_path_within_project(const fs::path& path, const fs::path& project_dir,
                                                      std::string_view label) {
  if (is_within(path, project_dir)) return std::nullopt;
  return std::string(label) + "必须位于当前项目目录内";
}

CommandResult trim_video(const CommandArgs& args, CommandServices& services) {
  const double start_seconds = args.number("startSeconds");
  const double end_seconds = args.number("endSeconds");
  if (!std::isfinite(start_seconds) || !std::isfinite(end_seconds) || start_seconds < 0 ||
      !(end_seconds > start_seconds))
    return CommandResult::error("裁剪起止时间无效");
  const double duration = end_seconds - start_seconds;
  if (duration < kMinimumClipSeconds || duration > kMaximumClipSeconds)
    return CommandResult::error("裁剪时长必须在 0.1 秒到 6 小时之间");

  std::error_code error;
  const fs::path project_argument = args.string("projectDir");
  const fs::path project = fs::canonical(project_argument, error);
  if (error) return CommandResult::error(with_os_error("无法读取当前项目目录：", error));
  // The page may only trim inside folders the shell has granted it.
  if (!project_argument.is_absolute() || !services.scopes.file_system.is_allowed(project))
    return CommandResult::error("当前项目目录不在允许访问的范围内");

  const fs::path source = fs::canonical(args.string("inputPath"), error);
  if (error) return CommandResult::error(with_os_error("无法读取源视频：", error));
  if (auto outside = ensure_path_within_project(source, project, kSourceLabel)) return CommandResult::error(*outside);
  // Judged on the canonical path, so a link is judged by the file it points to.
  const std::string source_extension = extension_of(source);
  if (std::find(std::begin(kSourceExtensions), std::end(kSourceExtensions), source_extension) ==
      std::end(kSourceExtensions))
    return CommandResult::error("源文件不是支持的视频格式");
  // A folder, pipe or device named like a video is no source: FFmpeg could block on it forever.
  if (!fs::is_regular_file(source, error)) return CommandResult::error("源视频不是普通文件");

  // Trailing slashes are ignored; every refusal of the arguments comes before a folder is made.
  const fs::path output = without_trailing_slashes(args.string("outputPath"));
  if (fs::exists(output, error)) return CommandResult::error("视频输出文件已存在，请重新生成");
  if (output.empty() || !output.has_relative_path()) return CommandResult::error("输出路径无效");

  const fs::path output_folder = output.parent_path();
  const std::string output_outside = std::string(kOutputLabel) + "必须位于当前项目目录内";
  // Proven before any folder is created, so a link out of the project never gets one made.
  if (has_parent_component(output_folder)) return CommandResult::error(output_outside);
  const auto existing = canonical_existing_prefix(output_folder);
  if (!existing || ensure_path_within_project(*existing, project, kOutputLabel))
    return CommandResult::error(output_outside);
  if (extension_of(output) != "mp4") return CommandResult::error("裁剪结果必须输出为 MP4");
  auto ffmpeg = resolve_ffmpeg_binary(services.paths);
  if (!ffmpeg) return CommandResult::error(std::string(kFfmpegNotFoundText));

  fs::create_directories(output_folder, error);
  if (error) return CommandResult::error(with_os_error("无法创建视频输出目录：", error));
  const fs::path canonical_folder = fs::canonical(output_folder, error);
  if (error) return CommandResult::error(with_os_error("无法读取视频输出目录：", error));
  if (auto outside = ensure_path_within_project(canonical_folder, project, kOutputLabel))
    return CommandResult::error(*outside);

  const fs::path final_output = canonical_folder / output.filename();
  if (final_output == source) return CommandResult::error("裁剪结果不能覆盖源视频");

  // FFmpeg gets the very bytes that were checked; only the answer is made into text.
  const TrimJob job{final_output.string(), source.string(), format_fixed_thousandths(start_seconds),
                    format_fixed_thousandths(duration), std::move(*ffmpeg)};
  auto outcome = run_trim_job(job);
  if (auto* failure = std::get_if<std::string>(&outcome)) return CommandResult::error(std::move(*failure));
  const auto& clip = std::get<TrimVideoResult>(outcome);
  // Keys in this order: outputPath, sizeBytes, strategy (the object keeps them sorted).
  return CommandResult::ok(
      Json{{"outputPath", clip.output_path}, {"sizeBytes", clip.size_bytes}, {"strategy", clip.strategy}});
}

void register_trim_commands(CommandRegistry& registry) {
  registry.push_back({"trim_video",
                      {{"projectDir", ArgType::String},
                       {"inputPath", ArgType::String},
                       {"outputPath", ArgType::String},
                       {"startSeconds", ArgType::Number},
                       {"endSeconds", ArgType::Number}},
                      "视频裁剪",
                      trim_video,
                      CommandLane::Long});
}

}  // namespace zelk
