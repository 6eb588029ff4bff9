/*
 * Tests the places where paths and addresses enter the shell from outside: dropped files, dialog
 * answers and downloads. The drop and dialog tests feed raw input through a parser, pass the
 * result to a function that grants access, and then query the file-system and asset scopes in the
 * same ShellScopes for what became reachable. The download tests check which addresses may start a
 * download and which free file name it gets. Real files in a temporary folder back the cases that
 * depend on what exists on disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/durable_file.hpp"
#include "host/downloads.hpp"
#include "shell/dialog_service.hpp"
#include "shell/native_drop.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Follows one drop through both stages: the URI list becomes paths, then the payload is built once
// for hovering and once for the drop itself. Only the last flag differs in meaning between the two
// payload calls, and only true grants access.
TEST(NativeDrop, PayloadKeepsExistingLocalFilesAndGrantsThemOnDrop) {
  TempFolder dir;
  fs::create_directories(dir.path() / "folder" / "deep");
  std::ofstream(dir.path() / "folder" / "deep" / "clip.mp4") << "v";
  std::ofstream(dir.path() / "photo 1.png") << "p";
  const std::vector<std::string> uris = {
      "file://" + (dir.path() / "photo%201.png").string(),  // encoded blank
      "file://" + (dir.path() / "folder").string(),
      "file://" + (dir.path() / "vanished.png").string(),
      "https://example.com/remote.png",
      "# a comment line",
  };
  // This stage decodes %20 and drops the https address and the comment line, but does not look at
  // the disk: five entries give three paths, with vanished.png still among them. The payload
  // leaves it out later.
  const std::vector<std::string> paths = paths_from_uri_list(uris);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], (dir.path() / "photo 1.png").string());

  ShellScopes scopes;
  Json over = native_drop_payload(scopes, paths, 10.5, 20, false);
  EXPECT_EQ(over["paths"].size(), 2u) << "the vanished file is left out";
  EXPECT_EQ(over["position"], (Json{{"x", 10.5}, {"y", 20.0}}));
  EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / "photo 1.png")) << "hovering grants nothing";

  Json dropped = native_drop_payload(scopes, paths, 1, 2, true);
  EXPECT_EQ(dropped["paths"], (Json{(dir.path() / "photo 1.png").string(), (dir.path() / "folder").string()}));
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "photo 1.png"));
  // A dropped folder is granted with its whole subtree, in both scopes; a sibling that was not
  // dropped stays refused.
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "folder" / "deep" / "clip.mp4"));
  EXPECT_TRUE(scopes.assets.is_allowed(dir.path() / "folder" / "deep" / "clip.mp4"));
  EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / "other.png"));
}

TEST(DialogService, AnswersAndGrantsPicks) {
  TempFolder dir;
  fs::create_directories(dir.path() / "picked" / "sub");
  ShellScopes scopes;
  // The options are nested under "options" here and stand at the top level for the next dialog;
  // the parser takes both shapes.
  DialogOptions folder = parse_dialog_options(Json{{"options", {{"directory", true}, {"title", "选择"}}}}, false);
  EXPECT_TRUE(folder.directory);
  // No answer at all becomes JSON null and is distinct from a list of picks.
  EXPECT_EQ(grant_dialog_answer(scopes, folder, std::nullopt), nullptr);
  EXPECT_EQ(grant_dialog_answer(scopes, folder, std::vector<std::string>{(dir.path() / "picked").string()}),
            (dir.path() / "picked").string());
  // The two scopes differ in depth for a picked folder: the file-system grant covers its direct
  // children only, while the asset grant also reaches into sub. A name that does not exist yet,
  // such as new.json, is covered too.
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "picked" / "new.json"));
  EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / "picked" / "sub" / "new.json"));
  EXPECT_TRUE(scopes.assets.is_allowed(dir.path() / "picked" / "sub" / "new.json"));

  DialogOptions many = parse_dialog_options(
      Json{{"multiple", true}, {"filters", Json::array({{{"name", "图片"}, {"extensions", {"png", "jpg"}}}})}}, false);
  ASSERT_EQ(many.filters.size(), 1u);
  EXPECT_EQ(many.filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  // With "multiple" the answer is an array even for one path, and the relative path is dropped
  // from it.
  EXPECT_EQ(grant_dialog_answer(scopes, many, std::vector<std::string>{"/a.png", "relative.png"}), Json::array({"/a.png"}));

  DialogOptions save = parse_dialog_options(Json{{"defaultPath", "/x/p.zelk"}, {"directory", true}}, true);
  EXPECT_FALSE(save.directory) << "a save panel never picks folders";
  EXPECT_TRUE(save.confirm_overwrite) << "a save panel asks before it offers an existing name";
  EXPECT_FALSE(parse_dialog_options(Json{{"options", {{"confirmOverwrite", false}}}}, true).confirm_overwrite);
  // A value that is not a boolean is ignored, so the default of asking before overwriting stays in
  // force; only a real false turns it off.
  EXPECT_TRUE(parse_dialog_options(Json{{"options", {{"confirmOverwrite", "no"}}}}, true).confirm_overwrite);
  grant_dialog_answer(scopes, save, std::vector<std::string>{(dir.path() / "out.zelk").string()});
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "out.zelk"));
  EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / "out2.zelk"));
}

// A name that ends in none of the filters' extensions gets a second grant, for the name with the
// first filter's first extension appended. The returned answer is still exactly the chosen path.
TEST(DialogService, SaveGrantsTheChosenNameAndItsFilterExtensionWhenItHasNone) {
  TempFolder dir;
  const Json portable = Json::array({{{"name", "便携"}, {"extensions", {"zelkproject"}}}});
  const Json two = Json::array({{{"name", "图片"}, {"extensions", {"png", "jpg"}}}, {{"name", "视频"}, {"extensions", {"mp4"}}}});
  const Json any = Json::array({{{"name", "全部"}, {"extensions", {"*"}}}});
  struct Case {
    const char* chosen;
    Json filters;
    std::vector<std::string> granted;
    std::vector<std::string> refused;
  };
  // "shot" adds only "shot.png", the first extension of the first filter. "shot.mp4" adds nothing,
  // because the second filter knows mp4. "Half.zelk" has an extension, but not a listed one, so
  // ".zelkproject" is appended rather than swapped in. Matching ignores case, and neither "*" nor
  // an empty filter list adds a name.
  const std::vector<Case> cases = {
      {"Demo", portable, {"Demo", "Demo.zelkproject"}, {"Demo.zelk", "Demo.zelkproject.zelkproject"}},
      {"Demo2.zelkproject", portable, {"Demo2.zelkproject"}, {"Demo2.zelkproject.zelkproject", "Demo2"}},
      {"Caps.ZELKPROJECT", portable, {"Caps.ZELKPROJECT"}, {"Caps.ZELKPROJECT.zelkproject"}},
      {"Half.zelk", portable, {"Half.zelk", "Half.zelk.zelkproject"}, {"Half.zelkproject"}},
      {"Dot.", portable, {"Dot.", "Dot..zelkproject"}, {"Dot.zelkproject"}},
      {"shot.mp4", two, {"shot.mp4"}, {"shot.mp4.png"}},
      {"shot", two, {"shot", "shot.png"}, {"shot.jpg", "shot.mp4"}},
      {"anything", any, {"anything"}, {"anything.*"}},
      {"plain", Json::array(), {"plain"}, {"plain."}},
  };
  for (const auto& c : cases) {
    // Fresh scopes for each case, so that a grant left by one name cannot satisfy or spoil the
    // checks of another.
    ShellScopes scopes;
    const DialogOptions save = parse_dialog_options(Json{{"options", {{"filters", c.filters}}}}, true);
    const std::string chosen = (dir.path() / c.chosen).string();
    EXPECT_EQ(grant_dialog_answer(scopes, save, std::vector<std::string>{chosen}), chosen) << "the answer stays as chosen";
    for (const auto& name : c.granted) {
      EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / name)) << c.chosen << " grants " << name;
      EXPECT_TRUE(scopes.assets.is_allowed(dir.path() / name)) << c.chosen << " grants " << name;
    }
    for (const auto& name : c.refused) EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / name)) << c.chosen << " refuses " << name;
  }
}

TEST(Downloads, StartOnlyFromTheInterfaceAndTheObjectAndDataAddressesItMade) {
  const std::vector<std::string> origins = {"zelk://localhost", "http://127.0.0.1:5175"};
  for (const auto& [uri, allowed] : std::vector<std::pair<std::string, bool>>{
           {"zelk://localhost/report.json", true},
           {"blob:zelk://localhost/6f1c", true},
           {"data:text/plain,hello", true},
           {"blob:http://127.0.0.1:5175/a", true},
           {"http://127.0.0.1:8787/api/media/x.png", false},
           {"https://cdn.example/planted.sh", false},
           {"blob:https://evil.example/1", false},
           {"zelk://localhost.evil.example/x", false},
           {"zelk://localhostx/x", false},
           {"asset://localhost/%2Fetc%2Fpasswd", false},
           {"file:///etc/passwd", false},
           {"", false}}) {
    EXPECT_EQ(is_allowed_download_uri(uri, origins), allowed) << uri;
  }
}

// The function only proposes a path, so the test creates each file itself to make the next call
// move on to "-2" and then "-3".
TEST(Downloads, NeverOverwriteAndKeepNamesPlain) {
  TempFolder dir;
  EXPECT_EQ(unique_download_path(dir.path(), "photo.png"), dir.path() / "photo.png");
  std::ofstream(dir.path() / "photo.png") << "1";
  EXPECT_EQ(unique_download_path(dir.path(), "photo.png"), dir.path() / "photo-2.png");
  std::ofstream(dir.path() / "photo-2.png") << "2";
  EXPECT_EQ(unique_download_path(dir.path(), "photo.png"), dir.path() / "photo-3.png");
  // Only the last component of a suggestion is used, which keeps the result directly inside the
  // folder. When no usable name is left, as with an empty string or "..", it is called "download".
  EXPECT_EQ(unique_download_path(dir.path(), "../../etc/passwd"), dir.path() / "passwd");
  EXPECT_EQ(unique_download_path(dir.path(), ""), dir.path() / "download");
  EXPECT_EQ(unique_download_path(dir.path(), ".."), dir.path() / "download");
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A name too long for one component (255 bytes) is cut at a character's edge before its extension,
// far enough that "-2" and "-3" still fit; each name can really be created.
TEST(Downloads, LongNamesAreShortenedToFitKeepingTheirExtension) {
  struct Case {
    std::string label;
    std::string suggested;
    std::string first, second, third;  // the three names, in order
  };
  const std::string cjk = "\xe5\xb7\xa5";  // three bytes
  // The ASCII case keeps 251 letters, as 251 + 4 for ".png" is 255, and "-2" costs two more. For
  // CJK, 83 characters are 249 bytes, so 253 with ".mp4" and exactly 255 with "-2"; an 84th would
  // not fit even without a suffix. An extension too long to keep whole is cut at its end like a
  // plain name.
  const std::vector<Case> cases = {
      {"ASCII", repeated("a", 400) + ".png", repeated("a", 251) + ".png", repeated("a", 249) + "-2.png",
       repeated("a", 249) + "-3.png"},
      {"CJK", repeated(cjk, 400) + ".mp4", repeated(cjk, 83) + ".mp4", repeated(cjk, 83) + "-2.mp4",
       repeated(cjk, 83) + "-3.mp4"},
      {"no extension", repeated("b", 400), repeated("b", 255), repeated("b", 253) + "-2", repeated("b", 253) + "-3"},
      {"long extension", "c." + repeated("x", 398), "c." + repeated("x", 253), "c." + repeated("x", 251) + "-2",
       "c." + repeated("x", 251) + "-3"},
      {"short", "photo.png", "photo.png", "photo-2.png", "photo-3.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    // The file written at the end of each round is what takes the name, so the three expectations
    // must be checked in this order.
    for (const std::string& expected : {c.first, c.second, c.third}) {
      const std::filesystem::path path = unique_download_path(dir.path(), c.suggested);
      EXPECT_EQ(path.filename().string(), expected);
      EXPECT_LE(path.filename().string().size(), 255U);
      EXPECT_TRUE(is_valid_utf8(path.filename().string()));
      std::ofstream file(path);
      EXPECT_TRUE(file << "x") << "cannot create " << path.filename().string().size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace zelk
