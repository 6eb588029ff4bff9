/*
 * Turns a request of the app scheme into a response from the embedded asset table.
 * `request_path_of` reduces a URL to a decoded path, and `serve_app_asset` tries that path and its
 * fallbacks in the table, decompresses the hit and labels it by the key that matched. The
 * functions keep no state and report failure in the response's status and error rather than by
 * throwing one of their own.
 */
#include "app_scheme.hpp"

#include <array>
#include <cctype>
#include <optional>

namespace zelk {

namespace {

// Yields 0 to 15, or -1 for a character that is no hex digit; `percent_decode` relies on the -1 to
// spot malformed escapes.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Decodes in a single pass, so the output of one escape is not read again: "%2541" becomes "%41",
// not "A". A '%' without two hex digits after it, as in "%zz" or a trailing "%4", is copied
// literally.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string request_path_of(std::string_view uri) {
  if (auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    auto path_start = uri.find_first_of("/?#");
    uri.remove_prefix(path_start == std::string_view::npos ? uri.size() : path_start);
  }
  if (auto cut = uri.find_first_of("?#"); cut != std::string_view::npos) uri = uri.substr(0, cut);
  // Decoding comes last so that an escaped delimiter stays part of the path: "/a%3Fb?x" is cut to
  // "/a%3Fb" and only then becomes "/a?b".
  return percent_decode(uri);
}

std::string content_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 31> types{{
      {".html", "text/html"},          {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},            {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},           {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},           {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".woff", "font/woff"},          {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},   {".txt", "text/plain"},        {".map", "application/json"},
      {".mp3", "audio/mpeg"},          {".wav", "audio/wav"},         {".mp4", "video/mp4"},
      {".webm", "video/webm"},         {".mov", "video/quicktime"},   {".m4v", "video/mp4"},
      {".mkv", "video/x-matroska"},    {".m4a", "audio/mp4"},         {".aac", "audio/aac"},
      {".ogg", "audio/ogg"},           {".flac", "audio/flac"},       {".avif", "image/avif"},
      {".bmp", "image/bmp"},
  }};
  std::string lower(path);
  // The cast to unsigned char is required: `std::tolower` is undefined for negative values, which
  // bytes above 127 give where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [extension, type] : types)
    if (ends_with(lower, extension)) return std::string(type);
  return "application/octet-stream";
}

SchemeResponse serve_app_asset(const AssetTable& table, std::string_view request_path, const std::string& policy) {
  std::string path(request_path.empty() ? "/index.html" : request_path);
  if (path.front() != '/') path.insert(path.begin(), '/');

  std::optional<EmbeddedAsset> hit;
  std::string key;
  // The order decides which page wins. "/about" matches "/about.html" before "/about/index.html",
  // and "/" ends at the final "/index.html". An unknown path gets that index page too, with status
  // 200, so a 404 arises only when the table has no "/index.html".
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    if ((hit = table.find(candidate))) {
      key = candidate;
      break;
    }
  }
  SchemeResponse response;
  if (!hit) {
    response.status = 404;
    response.error = "asset not found: " + path;
    return response;
  }
  auto body = AssetTable::decompress(*hit);
  if (!body) {
    response.status = 500;
    response.error = "asset not found: " + path;
    return response;
  }
  response.body = std::move(*body);
  // The type follows the matched key, not the requested path: "/about" served from "/about.html"
  // must be text/html, and the policy header below depends on the same key.
  response.content_type = content_type_for_path(key);
  if (ends_with(key, ".html")) response.headers["Content-Security-Policy"] = policy;
  return response;
}

}  // namespace zelk
