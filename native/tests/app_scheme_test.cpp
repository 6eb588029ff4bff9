/*
 * Checks what the app scheme serves against the built interface on disk. The embedded table is
 * compared with the files under ZELK_UI_DIST, so table and folder must come from the same build or
 * the byte comparisons fail. The tests cover path decoding, the fallback to the host page, the
 * policy header and the round trip through compression.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "config/app_config.hpp"
#include "host/app_scheme.hpp"
#include "host/asset_table.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::string read_dist(const std::string& key) {
  // The leading slash is removed because joining an absolute path with / would discard the dist
  // folder. A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(fs::path(ZELK_UI_DIST) / key.substr(1), std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string served_policy() {
  return config::policy_with_script_hashes(config::app_config().content_security_policy,
                                           embedded_asset_table().script_hashes());
}

// The main module named by the host page, e.g. "/assets/index-AbCd1234.js".
std::string main_module_key() {
  static const std::regex module(R"re(<script type="module" crossorigin src="(/assets/index-[^"]+\.js)")re");
  std::smatch match;
  // The match holds iterators into this string, so it must be a named variable that lives until
  // the capture is copied out.
  const std::string page = read_dist("/index.html");
  EXPECT_TRUE(std::regex_search(page, match, module));
  // Without a match the expectation above records a failure but execution goes on, and this
  // returns an empty string.
  return match[1].str();
}

TEST(AppScheme, LookupChainServesTheHostPageForEveryPageLikePath) {
  const std::string page = read_dist("/index.html");
  const std::string policy = served_policy();
  struct Case {
    std::string path;
    bool is_page;
  };
  // Paths that name no built file, such as "/settings" or "/assets/x.js", must also get the host
  // page with status 200. The climbing path and the encoded slashes must end there too, not at a
  // file outside the table.
  const std::vector<Case> cases = {
      {"", true},          {"/", true},        {"/index.html", true}, {"/settings", true},
      {"/assets/x.js", true}, {"/../../etc/passwd", true}, {"/assets%2F..%2Findex.html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SchemeResponse response = serve_app_asset(embedded_asset_table(), c.path, policy);
    // ASSERT rather than EXPECT: after an error the other fields say nothing useful, and
    // headers.at would throw on a missing header.
    ASSERT_TRUE(response.error.empty()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, page);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(response.headers.at("Content-Security-Policy"), policy);
  }
}

TEST(AppScheme, RequestPathDropsQueryFragmentAndDecodes) {
  EXPECT_EQ(request_path_of("zelk://localhost/index.html?x=1"), "/index.html");
  EXPECT_EQ(request_path_of("zelk://localhost/a%20b.js#frag"), "/a b.js");
  // No path gives an empty string, not "/"; the lookup test above covers that input as well.
  EXPECT_EQ(request_path_of("zelk://localhost"), "");
  // "zz" is not a pair of hex digits, so the text stays as it is.
  EXPECT_EQ(request_path_of("zelk://localhost/%zz"), "/%zz");
  EXPECT_EQ(request_path_of("zelk://localhost/a%2Fb"), "/a/b");
}

TEST(AppScheme, MainModuleIsServedByteIdenticalAsScriptWithoutPolicy) {
  const std::string key = main_module_key();
  SchemeResponse response = serve_app_asset(embedded_asset_table(), key, served_policy());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "text/javascript");
  EXPECT_EQ(response.body, read_dist(key));
  // The policy was passed in, yet the header must be absent: it goes with the host page, not with
  // a script.
  EXPECT_FALSE(response.headers.contains("Content-Security-Policy"));
}

TEST(AppScheme, MissingHostPageFailsWithAssetNotFound) {
  // C++ has no zero-length arrays, so one unused byte gives a valid pointer and the length of 0
  // below makes the asset empty.
  static const unsigned char nothing[] = {0};
  // With no "/index.html" in the table the fallback fails too, and the error names the path that
  // was asked for, not the host page.
  const EmbeddedAsset only[] = {{"/logo.svg", {nothing, 0}, 0}};
  AssetTable table(only, {});
  SchemeResponse response = serve_app_asset(table, "/settings", "");
  EXPECT_EQ(response.error, "asset not found: /settings");
}

TEST(AssetTable, EveryBuiltFileRoundTripsByteIdentical) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(ZELK_UI_DIST)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string writes forward slashes on every platform, so assets/a.js under the dist
    // folder becomes the key "/assets/a.js".
    const std::string key = "/" + fs::relative(entry.path(), ZELK_UI_DIST).generic_string();
    auto asset = embedded_asset_table().find(key);
    ASSERT_TRUE(asset) << key;
    // Compression may add a little to small or incompressible files: an empty file may take up to
    // 15 bytes.
    EXPECT_LT(asset->compressed.size(), asset->raw_size + 16) << key;
    EXPECT_EQ(AssetTable::decompress(*asset), read_dist(key)) << key;
  }
  // The loop shows that each file on disk is in the table; equal counts then show that the table
  // holds nothing more.
  EXPECT_EQ(files, embedded_asset_table().entries().size());
}

TEST(SecurityPolicy, ServedTextIsTheConfiguredPolicyWithInjectedScriptHashes) {
  const auto& hashes = embedded_asset_table().script_hashes();
  ASSERT_EQ(hashes.size(), injected_scripts().size());
  ASSERT_FALSE(hashes.empty());
  std::string expected =
      "default-src 'self'; img-src 'self' asset: http: https: data: blob:; media-src 'self' asset: http: https: "
      "data: blob:; connect-src 'self' https: http://127.0.0.1:5173 http://127.0.0.1:8787; style-src 'self' "
      "'unsafe-inline'; script-src 'self'";
  EXPECT_EQ(config::policy_text(config::app_config().content_security_policy), expected);
  for (const auto& hash : hashes) {
    EXPECT_EQ(hash.size(), 53u);
    // script-src is the last directive of the text, so hashes appended at the end, in table order,
    // become its sources.
    expected += " " + hash;
  }
  EXPECT_EQ(served_policy(), expected);
}

}  // namespace
}  // namespace zelk
