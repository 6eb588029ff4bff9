/*
 * Exercises export, inspection and import of portable project folders with real files in a
 * temporary folder. The first tests cover the helpers for paths, references, MIME types, hashing
 * copies and empty trees. The fixture then builds a small workspace, and its tests export from it,
 * damage or relink the result, inspect it with or without digests and import it into a second
 * project. Error texts are compared exactly, which also pins the order of the checks when an input
 * breaks more than one rule. After failures the tests list folders, to show that no half-made
 * target stays behind.
 */
#include "commands/portable_project.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "commands/json_indent.hpp"
#include "commands/portable_manifest.hpp"
#include "commands/strict_json.hpp"
#include "file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::TempFolder;
using testing::entry_names;
using testing::read_file;
using testing::write_file;

// The SHA-256 digest of zero bytes. It is the expected hash of an empty copy and also gives an
// empty asset a matching manifest entry.
constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Files that begin as their formats do, padded to `size` bytes.
std::string mp4_bytes(std::size_t size, char fill = 'v') {
  // The explicit length 12 is needed because the text begins with zero bytes, which would
  // otherwise end it at once. Splitting the literal keeps \x18 from swallowing the f of ftyp,
  // which is a hex digit too. A size below 12 would cut into this header.
  std::string bytes(
      "\0\0\0\x18"
      "ftypisom",
      12);
  bytes.resize(size, fill);
  return bytes;
}
// Four letters, one byte of 4, three zero bytes and four letters make 12. Without the length the
// string would stop at the first zero byte, after five bytes.
const std::string kWave("RIFF\x04\0\0\0WAVE", 12);

// Backslashes become slashes, and the prefix assets/ has to match in lower case. Past that, these
// rows refuse just a segment of exactly two dots: empty, one-dot and three-dot segments pass as
// written. The unsafe-path error quotes the text as it was before its backslashes were converted.
TEST(PortableFormat, SafeAssetRelativePathTable) {
  struct Case {
    std::string reference;
    std::string answer;  // the relative path, or the error text
  };
  for (const Case& c : std::vector<Case>{
           {"assets/images/a.png", "assets/images/a.png"},
           {"assets\\images\\a.png", "assets/images/a.png"},
           {"assets//a.png", "assets//a.png"},
           {"assets/./a.png", "assets/./a.png"},
           {"assets/.../a.png", "assets/.../a.png"},
           {"assets/", "assets/"},
           {"Assets/a.png", "便携工程包含无效的素材路径"},
           {"assets", "便携工程包含无效的素材路径"},
           {"/assets/a.png", "便携工程包含无效的素材路径"},
           {"assets/../project.json", "便携工程素材路径不安全：assets/../project.json"},
           {"assets\\..\\..\\x", "便携工程素材路径不安全：assets\\..\\..\\x"},
           {"assets/a/..", "便携工程素材路径不安全：assets/a/.."},
       }) {
    FileResult<std::string> result = safe_asset_relative_path(c.reference);
    EXPECT_EQ(result.ok() ? result.value() : result.error(), c.answer) << c.reference;
  }
}

TEST(PortableFormat, ReferenceWalkerSortsStringsIntoAssetsAndUnsavedMedia) {
  const nlohmann::json snapshot = {
      {"nodes",
       {{{"content", "assets\\images\\a.png"}, {"prompt", "assets/ only words"}},
        {{"content", "assets/images/a.png"}, {"assets/key-is-ignored.png", 1}},
        {{"content", " BLOB:http://x/1"}},
        {{"content", "data:image/png;base64,AAAA"}},
        {{"content", "file:///tmp/a.txt"}},
        {{"content", "browser-media://abc"}},
        {{"content", "https://cdn.example/v.MP4?sig=1"}},
        {{"content", "/Users/me/clip.mov"}},
        {{"content", "C:\\clips\\a.mp4"}},
        {{"content", "https://example.com/page"}},
        {{"content", "/Users/me/notes.txt"}},
        {{"content", "zelk-asset://abc.png"}},
        {{"content", " /Users/me/a.png"}},
        {{"content", "assetsX/a.png"}},
        {{"n", nullptr}, {"b", true}, {"x", 1.5}}}},
      {"edges", nlohmann::json::array()}};
  TextSet assets;
  TextSet unsaved;
  collect_portable_asset_refs(snapshot, assets, unsaved);
  // The two spellings of a.png collapse into one entry once backslashes are converted, and the
  // prompt counts as a reference because its prefix is enough. The member name beginning with
  // assets/ is ignored: values are examined, names are not.
  EXPECT_EQ(assets, (TextSet{"assets/ only words", "assets/images/a.png"}));
  // The blob prefix is found despite its leading space and capitals. For web addresses and
  // absolute paths the extension matters: v.MP4?sig=1 counts although a query follows it, and
  // notes.txt does not. The file: value counts in spite of its .txt ending.
  EXPECT_EQ(unsaved, (TextSet{" BLOB:http://x/1", "/Users/me/clip.mov", "C:\\clips\\a.mp4", "browser-media://abc",
                              "data:image/png;base64,AAAA", "file:///tmp/a.txt", "https://cdn.example/v.MP4?sig=1"}));
}

TEST(PortableFormat, MimeTableAndFolderExtension) {
  // The extension is taken from the last path segment and compared without regard to case. A name
  // that is nothing but .png, a trailing dot and a dot in a folder name give no usable extension,
  // so they fall back to application/octet-stream, and x.tar.gz is judged by gz.
  for (const auto& [path, mime] : std::vector<std::pair<std::string, std::string>>{
           {"assets/x.PNG", "image/png"},    {"assets/x.jpg", "image/jpeg"},   {"assets/x.jpeg", "image/jpeg"},
           {"assets/x.gif", "image/gif"},    {"assets/x.webp", "image/webp"},  {"assets/x.mp4", "video/mp4"},
           {"assets/x.mov", "video/quicktime"}, {"assets/x.webm", "video/webm"}, {"assets/x.mp3", "audio/mpeg"},
           {"assets/x.wav", "audio/wav"},    {"assets/x.m4a", "audio/mp4"},    {"assets/x.aac", "audio/aac"},
           {"assets/x.flac", "audio/flac"},  {"assets/x.tar.gz", "application/octet-stream"},
           {"assets/.png", "application/octet-stream"}, {"assets/x.", "application/octet-stream"},
           {"assets/x", "application/octet-stream"},   {"assets/a.png/x", "application/octet-stream"}}) {
    EXPECT_EQ(mime_type_for_asset_path(path), mime) << path;
  }
  for (const auto& [path, portable] : std::vector<std::pair<std::string, bool>>{
           {"/d/Trip.zelkproject", true}, {"/d/Trip.ZELKPROJECT", true}, {"/d/Trip.zelkproject/", true},
           {"/d/.zelkproject", false},    {"/d/Trip", false},            {"/d/Trip.zelkproject.tmp", false},
           {"/d/Trip.zelkproject.", false}, {"", false}}) {
    EXPECT_EQ(is_portable_project_folder(path), portable) << path;
  }
}

TEST(PortableFormat, CopyFileWithHashStreamsAndNeverOverwrites) {
  TempFolder folder;
  write_file(folder / "empty", "");
  // The destination's parents out and deep do not exist yet, so the copy has to create them. An
  // empty source still yields a file and the digest of zero bytes.
  FileResult<FileDigest> empty = copy_file_with_hash(folder / "empty", folder / "out" / "deep" / "empty");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty.value().size, 0u);
  EXPECT_EQ(empty.value().sha256, kEmptySha256);
  EXPECT_TRUE(fs::exists(folder / "out" / "deep" / "empty"));

  // One byte past the buffer: two chunks, one digest of the whole.
  std::string big(1048577, '\0');
  // The values repeat after 251 bytes, a prime, so the pattern does not line up with chunk sizes
  // that are powers of two. Index 9 holds 279 mod 251, which is 28.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  write_file(folder / "big", big);
  FileResult<FileDigest> copied = copy_file_with_hash(folder / "big", folder / "out" / "big");
  ASSERT_TRUE(copied.ok()) << copied.error();
  FileResult<FileDigest> hashed = hash_file(folder / "big");
  ASSERT_TRUE(hashed.ok());
  EXPECT_EQ(copied.value().size, big.size());
  EXPECT_EQ(copied.value().sha256, hashed.value().sha256);
  EXPECT_EQ(read_file(folder / "out" / "big"), big);

  write_file(folder / "taken", "keep");
  // Error 17 is EEXIST: an existing destination stops the copy before its content is touched,
  // which the unchanged text confirms.
  FileResult<FileDigest> refused = copy_file_with_hash(folder / "big", folder / "taken");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "无法创建便携工程素材：File exists (os error 17)");
  EXPECT_EQ(read_file(folder / "taken"), "keep");

  EXPECT_EQ(copy_file_with_hash(folder / "missing", folder / "x").error(),
            "无法读取源素材：No such file or directory (os error 2)");
  EXPECT_EQ(hash_file(folder / "missing").error(), "无法读取便携工程素材：No such file or directory (os error 2)");
  {
    FaultyCalls calls({{"write", "/out/faulty", ENOSPC}});
    EXPECT_EQ(copy_file_with_hash(folder / "big", folder / "out" / "faulty").error(),
              "写入便携工程素材失败：No space left on device (os error 28)");
  }
  {
    // The bytes are written but cannot be flushed to disk. The copy then counts as failed, not as
    // a success that may vanish in a power cut.
    FaultyCalls calls({{"fsync", "/out/unsynced", EIO}});
    EXPECT_EQ(copy_file_with_hash(folder / "big", folder / "out" / "unsynced").error(),
              "同步便携工程素材失败：Input/output error (os error 5)");
  }
}

TEST(PortableFormat, DirectoryTreeIsEmptyCountsOnlyFolders) {
  TempFolder folder;
  // A missing folder counts as empty, so a new project without an assets folder can receive an
  // import.
  EXPECT_TRUE(directory_tree_is_empty(folder / "missing").value());
  fs::create_directories(folder / "a" / "images");
  fs::create_directories(folder / "a" / "videos" / "deep");
  EXPECT_TRUE(directory_tree_is_empty(folder / "a").value());
  write_file(folder / "a" / "videos" / "deep" / ".hidden", "");
  EXPECT_FALSE(directory_tree_is_empty(folder / "a").value());
  fs::create_directories(folder / "b" / "empty");
  // The link leads to an empty folder, yet it is an entry that is not a folder itself, so the tree
  // is no longer empty. Links are not followed here.
  fs::create_directory_symlink(folder / "b" / "empty", folder / "b" / "link");
  EXPECT_FALSE(directory_tree_is_empty(folder / "b").value());
  write_file(folder / "file", "x");
  EXPECT_EQ(directory_tree_is_empty(folder / "file").error(), "无法检查目标工程目录：Not a directory (os error 20)");
}

// A project folder in a workspace with an image, a video and an audio file.
class PortableProject : public ::testing::Test {
 protected:
  PortableProject() {
    // Sizes matter to later totals: the picture has 21 bytes, the video 300000 and the sound 12.
    // Their first bytes match their formats, since the export refuses media whose bytes do not fit
    // the type.
    write_file(project_ / "assets" / "images" / "cat.png", "\x89PNG fake image bytes");
    write_file(project_ / "assets" / "videos" / "clip.mp4", mp4_bytes(300000));
    write_file(project_ / "assets" / "audio" / "song.wav", kWave);
    write_file(project_ / "project.json", "{}");  // never read by the export
  }

  // One node per reference, in the order given and with repeats kept. nlohmann::json sorts object
  // members by name, so the dumped text already has its keys in order.
  static std::string snapshot(const std::vector<std::string>& references) {
    nlohmann::json nodes = nlohmann::json::array();
    for (const std::string& reference : references) nodes.push_back({{"content", reference}, {"type", "image"}});
    return nlohmann::json{{"viewport", {{"zoom", 1}}}, {"nodes", nodes}, {"edges", nlohmann::json::array()},
                          {"historyItems", nlohmann::json::array()}}
        .dump();
  }
  static std::vector<std::string> all_media() {
    // Four references name three files: the picture appears twice and the video is spelt with
    // backslashes. An export of this list has to merge and normalise them to reach three assets.
    return {"assets/images/cat.png", "assets\\videos\\clip.mp4", "assets/audio/song.wav", "assets/images/cat.png"};
  }

  FileResult<PortableProjectInspection> export_to(const fs::path& target, const std::string& snapshot_json,
                                                  const std::string& name = "  Trip  ") {
    return export_portable_project_folder_path({project_, target, name, "2025-03-01T08:30:00.000Z", snapshot_json});
  }
  // Every hidden staging folder left beside the targets.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> hidden;
    if (!fs::exists(exports_)) return hidden;
    for (const std::string& name : entry_names(exports_)) {
      if (name.starts_with(".")) hidden.push_back(name);
    }
    return hidden;
  }

  // Members are initialised in the order of their declaration, so folder_ has to stay above the
  // two paths built from it. The exports folder is not created here; tests that need it beforehand
  // make it.
  TempFolder folder_;
  fs::path project_ = folder_ / "workspace" / "p1";
  fs::path exports_ = folder_ / "exports";
};

TEST_F(PortableProject, ExportInspectImportRoundTrip) {
  const fs::path target = exports_ / "new" / "Trip.zelkproject";
  FileResult<PortableProjectInspection> exported = export_to(target, snapshot(all_media()));
  ASSERT_TRUE(exported.ok()) << exported.error();
  EXPECT_EQ(exported.value().project_name, "Trip");
  EXPECT_EQ(exported.value().asset_count, 3u);
  // 300000 + 21 + 12 = 300033: the picture counts once although it is referenced twice.
  EXPECT_EQ(exported.value().total_asset_bytes, 300000u + 21u + 12u);
  EXPECT_EQ(entry_names(target), (std::vector<std::string>{"assets", "manifest.json", "project.json"}));
  EXPECT_TRUE(leftovers().empty());

  const std::optional<PortableProjectManifest> manifest = decode_portable_manifest(read_file(target / "manifest.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->created_at, "2025-03-01T08:30:00.000Z");
  ASSERT_EQ(manifest->assets.size(), 3u);
  // The manifest lists assets in byte order of their paths, audio before images before videos, not
  // in the order of the references. Later tests depend on this when they pick an asset by its
  // index.
  EXPECT_EQ(manifest->assets[0].path, "assets/audio/song.wav");
  EXPECT_EQ(manifest->assets[0].mime_type, "audio/wav");
  EXPECT_EQ(manifest->assets[2].path, "assets/videos/clip.mp4");
  EXPECT_EQ(manifest->assets[2].sha256, hash_file(project_ / "assets" / "videos" / "clip.mp4").value().sha256);
  EXPECT_EQ(read_file(target / "assets" / "videos" / "clip.mp4"), mp4_bytes(300000));
  // Keys in byte order, two-space indent; the backslash reference is kept in the snapshot.
  const std::string project_text = read_file(target / "project.json");
  EXPECT_TRUE(project_text.starts_with("{\n  \"edges\": [],\n  \"historyItems\": [],\n  \"nodes\": [")) << project_text;
  EXPECT_NE(project_text.find(R"("assets\\videos\\clip.mp4")"), std::string::npos);

  FileResult<PortableProjectInspection> inspected = load_portable_project_folder_path(target, false);
  ASSERT_TRUE(inspected.ok()) << inspected.error();
  EXPECT_EQ(inspected.value().snapshot_json, project_text);
  EXPECT_EQ(
      inspection_to_json(inspected.value()),
      (Json{{"projectName", "Trip"}, {"snapshotJson", project_text}, {"assetCount", 3}, {"totalAssetBytes", 300033}}));

  const fs::path new_project = folder_ / "workspace" / "p2";
  // The new project already has empty images and videos folders. Folders without files do not
  // block an import, and afterwards audio stands beside them.
  fs::create_directories(new_project / "assets" / "images");
  fs::create_directories(new_project / "assets" / "videos");
  FileResult<PortableProjectInspection> imported = import_portable_project_folder_path(target, new_project);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported.value().snapshot_json, project_text);
  EXPECT_EQ(entry_names(new_project / "assets"), (std::vector<std::string>{"audio", "images", "videos"}));
  EXPECT_EQ(read_file(new_project / "assets" / "images" / "cat.png"), "\x89PNG fake image bytes");
  EXPECT_EQ(entry_names(folder_ / "workspace"), (std::vector<std::string>{"p1", "p2"}));  // staging gone
}

// The folder's project.json, the inspection's and the import's snapshot text are the workspace's
// layout of the page's text: strings and numbers as written, lone surrogates still escaped.
TEST_F(PortableProject, SnapshotTextKeepsEveryStringAndNumberAsWritten) {
  // Reading these into ordinary values and printing them again could change them: 1e21 and 1e+21
  // are one number in two spellings, 123456789012345678901 exceeds 64 bits, and a lone surrogate
  // has no valid UTF-8 form.
  const std::vector<std::string> literals = {
      R"("\ud800")", R"("a\udfffb")", R"("\udc00\ud800")", "\"\xe2\x80\xa8\xe2\x80\xa9\"", R"("\u0001\n\"\\")",
      "\"\xf0\x9f\x98\x80\"", "-0", "1e21", "1e+21", "5e-7", "0.1", "-1.5E-7", "123456789012345678901",
      "12345678901234567890",
  };
  int exported = 0;
  for (const std::string& literal : literals) {
    SCOPED_TRACE(literal);
    // The members are already in byte order here, so sorting changes nothing and a difference
    // points to the literal.
    const std::string compact = R"({"edges":[],"nodes":[{"content":"assets/images/cat.png","v":)" + literal + "}]}";
    const std::string laid_out = "{\n  \"edges\": [],\n  \"nodes\": [\n    {\n      \"content\": "
                                 "\"assets/images/cat.png\",\n      \"v\": " +
                                 literal + "\n    }\n  ]\n}";
    // The hand-written layout is checked against the indenter first. If the two disagreed, the
    // comparisons below would prove nothing about the export.
    ASSERT_EQ(indent_compact_json(compact).text, laid_out);  // the workspace's write of the same text
    // The running number gives each literal its own target and project, since an existing target
    // is refused: the first round uses T1 and new1.
    const fs::path target = exports_ / ("T" + std::to_string(++exported) + ".zelkproject");
    FileResult<PortableProjectInspection> result = export_to(target, compact);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(target / "project.json"), laid_out);
    EXPECT_EQ(result.value().snapshot_json, laid_out);
    EXPECT_EQ(load_portable_project_folder_path(target, false).value().snapshot_json, laid_out);
    const fs::path new_project = folder_ / "workspace" / ("new" + std::to_string(exported));
    fs::create_directories(new_project);
    FileResult<PortableProjectInspection> imported = import_portable_project_folder_path(target, new_project);
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_EQ(imported.value().snapshot_json, laid_out);
  }
}

// Members in byte order of their names at every depth, of repeated names the last; names that
// differ only in their lone surrogates stay apart.
TEST_F(PortableProject, SnapshotTextSortsMembersAndKeepsTheLastOfRepeatedNames) {
  const std::string page_text =
      R"({"viewport":{"zoom":1,"x":-0},"nodes":[{"type":"image","content":"assets/images/cat.png"}],)"
      R"("\ud801":2,"\ud800":1,"edges":[],"b":"\ud801","\u0062":"\ud800"})";
  const std::string sorted =
      R"({"\u0062":"\ud800","edges":[],"nodes":[{"content":"assets/images/cat.png","type":"image"}],)"
      R"("viewport":{"x":-0,"zoom":1},"\ud800":1,"\ud801":2})";
  EXPECT_EQ(compact_json_with_sorted_members(page_text), sorted);
  const fs::path target = exports_ / "Sorted.zelkproject";
  FileResult<PortableProjectInspection> result = export_to(target, page_text);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(target / "project.json"), indent_compact_json(sorted).text);
  EXPECT_EQ(result.value().snapshot_json, indent_compact_json(sorted).text);
  // Text after the closing brace makes the whole input invalid, so nothing comes back instead of a
  // sorted first value.
  EXPECT_EQ(compact_json_with_sorted_members(R"({"nodes":[],"edges":[]} x)"), std::nullopt);
}

// The media check follows the declared type only: a hidden file whose name ends in ".png" is typed
// application/octet-stream, and travels whatever its bytes.
TEST_F(PortableProject, HiddenNameAssetDeclaredOpaqueExportsAndImports) {
  write_file(project_ / "assets" / "images" / ".png", "notes, not a picture");
  const fs::path target = exports_ / "Hidden.zelkproject";
  FileResult<PortableProjectInspection> exported =
      export_to(target, snapshot({"assets/images/.png", "assets/images/cat.png"}));
  ASSERT_TRUE(exported.ok()) << exported.error();
  const std::optional<PortableProjectManifest> manifest = decode_portable_manifest(read_file(target / "manifest.json"));
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->assets.size(), 2u);
  EXPECT_EQ(manifest->assets[0].path, "assets/images/.png");
  EXPECT_EQ(manifest->assets[0].mime_type, "application/octet-stream");
  const fs::path new_project = folder_ / "workspace" / "p2";
  fs::create_directories(new_project);
  FileResult<PortableProjectInspection> imported = import_portable_project_folder_path(target, new_project);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(read_file(new_project / "assets" / "images" / ".png"), "notes, not a picture");

  // A declared media type is still held to the file's first bytes.
  struct Case {
    std::string declared;
    std::string head;
    bool accepted;
  };
  // An empty declared type is treated like application/octet-stream: it makes no claim, so there
  // is nothing to compare. A media type has to agree with the first bytes, and text/html is
  // refused even though the bytes do look like a web page.
  for (const Case& c : std::vector<Case>{{"application/octet-stream", "<!doctype html>", true},
                                         {"", "<!doctype html>", true},
                                         {"image/png", "<!doctype html>", false},
                                         {"image/png", "\x89PNG\r\n", true},
                                         {"video/mp4", "\x89PNG\r\n", false},
                                         {"text/html", "<!doctype html>", false}}) {
    EXPECT_EQ(portable_asset_is_declared_media(c.declared, c.head), c.accepted) << c.declared << " " << c.head;
  }
}

TEST_F(PortableProject, FlippedByteFailsTheImportAndLeavesTheTargetUnchanged) {
  const fs::path target = exports_ / "Trip.zelkproject";
  ASSERT_TRUE(export_to(target, snapshot(all_media())).ok());
  std::string clip = read_file(target / "assets" / "videos" / "clip.mp4");
  // The byte at 150000 was the fill letter v, so the length and the header stay the same and the
  // digest alone can reveal the change.
  clip[150000] = 'X';
  write_file(target / "assets" / "videos" / "clip.mp4", clip);

  // Sizes still match: the digest-less inspection passes, the verifying one does not.
  EXPECT_TRUE(load_portable_project_folder_path(target, false).ok());
  EXPECT_EQ(load_portable_project_folder_path(target, true).error(), "便携工程素材校验失败：assets/videos/clip.mp4");

  const fs::path new_project = folder_ / "workspace" / "p2";
  fs::create_directories(new_project / "assets" / "images");
  EXPECT_EQ(import_portable_project_folder_path(target, new_project).error(),
            "便携工程素材校验失败：assets/videos/clip.mp4");
  EXPECT_EQ(entry_names(new_project / "assets"), std::vector<std::string>{"images"});
  EXPECT_TRUE(entry_names(new_project / "assets" / "images").empty());
  EXPECT_EQ(entry_names(folder_ / "workspace"), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(PortableProject, ExportRefusalsLeaveNothingAtTheTarget) {
  write_file(exports_ / "File.zelkproject", "x");
  fs::create_directories(exports_ / "Folder.zelkproject");
  // The link's end does not exist, so a check that follows links would find the name free. It is
  // refused as taken, which means the link itself is looked at.
  fs::create_symlink(exports_ / "nowhere", exports_ / "Dangling.zelkproject");
  fs::create_directories(project_ / "assets" / "folder");
  write_file(folder_ / "outside.png", "outside");
  fs::create_symlink(folder_ / "outside.png", project_ / "assets" / "images" / "escape.png");
  fs::create_symlink(project_ / "assets" / "images" / "cat.png", project_ / "assets" / "images" / "inner.png");

  struct Case {
    std::string target;
    std::string snapshot;
    std::string error;
    // The default lets the other rows leave the name out. The one row that sets it uses a space, a
    // tab and the ideographic space U+3000, which counts as blank too.
    std::string name = "Trip";
  };
  const std::string ok = snapshot({"assets/images/cat.png"});
  // One bad reference among good ones is enough to refuse the whole export. Three kinds of asset
  // share the invalid-path text: a link that leads out of the project, a folder in place of a
  // file, and the bare prefix assets/. An absent file gets a separate text with the system's
  // reason.
  const std::vector<Case> cases = {
      {"Trip", ok, "便携工程文件夹名称必须以 .zelkproject 结尾"},
      {".zelkproject", ok, "便携工程文件夹名称必须以 .zelkproject 结尾"},
      {"File.zelkproject", ok, "同名便携工程已存在，请使用新名称保存"},
      {"Folder.zelkproject", ok, "同名便携工程已存在，请使用新名称保存"},
      {"Dangling.zelkproject", ok, "同名便携工程已存在，请使用新名称保存"},
      {"T.zelkproject", ok, "工程名称不能为空", " \t\u3000"},
      {"T.zelkproject", "{\"nodes\":[],\"edges\":[]} x", "工程快照不是有效 JSON"},
      {"T.zelkproject", R"({"nodes":[]})", "工程快照缺少有效的节点或连线数据"},
      {"T.zelkproject", snapshot({"https://x/b.png", "blob:a", "assets/images/cat.png"}),
       "素材“blob:a”尚未保存到当前工程，请先导入本地后再制作便携工程"},
      {"T.zelkproject", snapshot({"assets/images/cat.png", "assets/../project.json"}),
       "便携工程素材路径不安全：assets/../project.json"},
      {"T.zelkproject", snapshot({"assets/missing.png"}), "无法读取工程素材“assets/missing.png”：No such file or directory (os error 2)"},
      {"T.zelkproject", snapshot({"assets/images/escape.png"}), "工程素材路径无效：assets/images/escape.png"},
      {"T.zelkproject", snapshot({"assets/folder"}), "工程素材路径无效：assets/folder"},
      {"T.zelkproject", snapshot({"assets/"}), "工程素材路径无效：assets/"},
      // Two texts for one file: the second copy finds the first in place.
      {"T.zelkproject", snapshot({"assets/images/cat.png", "assets//images/cat.png"}),
       "无法创建便携工程素材：File exists (os error 17)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FileResult<PortableProjectInspection> result = export_to(exports_ / c.target, c.snapshot, c.name);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(fs::exists(exports_ / "T.zelkproject"));
    EXPECT_FALSE(fs::exists(exports_ / "Trip"));
    // front() is reached only when the check fails, because the streamed message is evaluated just
    // then; on an empty list the call would be undefined.
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  }

  // A link that stays inside the project is followed and copied under the reference's path.
  FileResult<PortableProjectInspection> linked = export_to(exports_ / "Linked.zelkproject", snapshot({"assets/images/inner.png"}));
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(read_file(exports_ / "Linked.zelkproject" / "assets" / "images" / "inner.png"), "\x89PNG fake image bytes");
  EXPECT_FALSE(fs::is_symlink(exports_ / "Linked.zelkproject" / "assets" / "images" / "inner.png"));

  EXPECT_EQ(export_portable_project_folder_path({folder_ / "none", exports_ / "S.zelkproject", "T", "", ok}).error(),
            "无法读取当前工程目录：No such file or directory (os error 2)");
  EXPECT_EQ(export_portable_project_folder_path({folder_ / "outside.png", exports_ / "S.zelkproject", "T", "", ok}).error(),
            "当前工程目录不存在");
  // A bare relative name has an empty parent path, so it names no folder to put the export in and
  // gets the refusal worded for a root folder.
  EXPECT_EQ(export_to("Bare.zelkproject", ok).error(), "不能选择系统根目录，请选择一个普通文件夹");
}

// Hostile folders: links at a file's own name, and files that are not the media they claim to be.
// Each is refused by the inspection and by the import, and the import writes nothing.
TEST_F(PortableProject, CraftedFoldersAreRefusedAndImportNothing) {
  const fs::path pristine = exports_ / "Pristine.zelkproject";
  ASSERT_TRUE(export_to(pristine, snapshot(all_media())).ok());
  const std::string manifest_text = read_file(pristine / "manifest.json");
  const std::string project_text = read_file(pristine / "project.json");
  // The edit starts from the pristine text and not from the folder's current manifest, so cases do
  // not build on each other. Indexes follow the path order: 0 is the sound, 1 the picture, 2 the
  // video.
  const auto edit_manifest = [&](const fs::path& f, const std::function<void(PortableProjectManifest&)>& edit) {
    PortableProjectManifest manifest = *decode_portable_manifest(manifest_text);
    edit(manifest);
    write_file(f / "manifest.json", encode_portable_manifest(manifest));
  };
  const auto relink = [](const fs::path& link, const fs::path& to) {
    fs::remove(link);
    fs::create_symlink(to, link);
  };
  // Web page bytes as long as the picture they replace.
  std::string page = "<!doctype html><script>fetch('/etc/passwd')</script>";
  // Called with 21, the picture's size, it keeps the size check satisfied, so the refusal has to
  // come from the first bytes even when digests are not verified.
  const auto page_of_size = [&](std::size_t size) { return page.substr(0, size); };
  write_file(folder_ / "outside" / "manifest.json", manifest_text);
  write_file(folder_ / "outside" / "project.json", project_text);

  struct Case {
    std::string name;
    std::function<void(const fs::path&)> craft;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"manifest.json links out of the folder",
       [&](const fs::path& f) { relink(f / "manifest.json", folder_ / "outside" / "manifest.json"); },
       "manifest.json不是有效文件"},
      {"project.json links out of the folder",
       [&](const fs::path& f) { relink(f / "project.json", folder_ / "outside" / "project.json"); },
       "project.json不是有效文件"},
      {"an asset links to a copy inside the folder",
       [&](const fs::path& f) {
         // The copy lies beside the link and has the right bytes, yet the link is refused. The
         // export is more lenient and follows links inside the source project.
         fs::copy_file(f / "assets" / "audio" / "song.wav", f / "assets" / "audio" / "copy.wav");
         relink(f / "assets" / "audio" / "song.wav", f / "assets" / "audio" / "copy.wav");
       },
       "便携工程素材路径无效：assets/audio/song.wav"},
      {"web page bytes named .png",
       [&](const fs::path& f) { write_file(f / "assets" / "images" / "cat.png", page_of_size(21)); },
       "便携工程素材校验失败：assets/images/cat.png"},
      {"a picture declared as a web page",
       [&](const fs::path& f) { edit_manifest(f, [](auto& m) { m.assets[1].mime_type = "text/html"; }); },
       "便携工程素材校验失败：assets/images/cat.png"},
      {"a video declared as a picture",
       [&](const fs::path& f) { edit_manifest(f, [](auto& m) { m.assets[2].mime_type = "image/png"; }); },
       "便携工程素材校验失败：assets/videos/clip.mp4"},
      {"an .html asset typed text/html",
       [&](const fs::path& f) {
         write_file(f / "assets" / "page.html", page);
         // Size and digest are filled in correctly, so the declared type is left as the reason.
         // The snapshot does not refer to this page either, but the media error comes before the
         // check for superfluous entries.
         edit_manifest(f, [&](auto& m) {
           m.assets.insert(m.assets.begin(), {"assets/page.html", page.size(),
                                              hash_file(f / "assets" / "page.html").value().sha256, "text/html"});
         });
       },
       "便携工程素材校验失败：assets/page.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path crafted = exports_ / "Crafted.zelkproject";
    fs::remove_all(crafted);
    fs::copy(pristine, crafted, fs::copy_options::recursive);
    c.craft(crafted);
    // An unexpected acceptance becomes a readable word in the failed comparison, and error() is
    // not called on a successful result.
    const auto text = [](const FileResult<PortableProjectInspection>& r) { return r.ok() ? "(accepted)" : r.error(); };
    EXPECT_EQ(text(load_portable_project_folder_path(crafted, false)), c.error);
    EXPECT_EQ(text(load_portable_project_folder_path(crafted, true)), c.error);
    const fs::path new_project = folder_ / "workspace" / "p2";
    // The project folder is made anew and left without assets, so its listing has to come out
    // empty: not even an assets folder may appear.
    fs::remove_all(new_project);
    fs::create_directories(new_project);
    EXPECT_EQ(text(import_portable_project_folder_path(crafted, new_project)), c.error);
    EXPECT_TRUE(entry_names(new_project).empty());
    EXPECT_EQ(entry_names(folder_ / "workspace"), (std::vector<std::string>{"p1", "p2"}));
  }
}

// A refused export leaves nothing at its target, not even the folders made above it, so the next
// try is not refused as a name already taken; a trailing slash names the folder without it.
TEST_F(PortableProject, RefusedExportsLeaveNothingAtTheirTargets) {
  // The exports folder exists before the first row, so the removal of parents made for a refused
  // target has to stop there.
  fs::create_directories(exports_);
  write_file(project_ / "assets" / "images" / "page.png", "<!doctype html><p>not a picture</p>");
  struct Case {
    std::string target;
    std::vector<std::string> references;
    std::string error;                // empty: exported
    std::vector<std::string> listed;  // the exports folder afterwards
  };
  // The rows run in order in one folder and build on each other: the fourth exports A.zelkproject,
  // which the fifth finds taken, and A stays in the lists from then on. In the first row the byte
  // 0xff is not valid UTF-8, so the name is refused.
  const std::vector<Case> cases = {
      {"new/\xff.zelkproject", {"assets/images/cat.png"}, "工程文件名称无效", {}},
      {"deep/er/B.zelkproject/",
       {"assets/missing.png"},
       "无法读取工程素材“assets/missing.png”：No such file or directory (os error 2)",
       {}},
      {"html/C.zelkproject/", {"assets/images/page.png"}, "便携工程素材校验失败：assets/images/page.png", {}},
      {"A.zelkproject/", {"assets/images/cat.png"}, "", {"A.zelkproject"}},
      {"A.zelkproject/", {"assets/images/cat.png"}, "同名便携工程已存在，请使用新名称保存", {"A.zelkproject"}},
      {"made/D.zelkproject//", {"assets/images/cat.png"}, "", {"A.zelkproject", "made"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    FileResult<PortableProjectInspection> result =
        export_to(exports_.string() + "/" + c.target, snapshot(c.references));
    EXPECT_EQ(result.ok() ? "" : result.error(), c.error);
    EXPECT_EQ(entry_names(exports_), c.listed);
  }
  EXPECT_EQ(entry_names(exports_ / "made" / "D.zelkproject"),
            (std::vector<std::string>{"assets", "manifest.json", "project.json"}));
}

TEST_F(PortableProject, FailedCopyMidwayRemovesTheStagingFolder) {
  FaultyCalls calls({{"write", "song.wav", EIO}});
  const fs::path target = exports_ / "made" / "parents" / "Trip.zelkproject";
  EXPECT_EQ(export_to(target, snapshot(all_media())).error(), "写入便携工程素材失败：Input/output error (os error 5)");
  EXPECT_FALSE(fs::exists(target));
  // The fixture leaves the exports folder uncreated, so its absence afterwards shows that the
  // parents made for this target were removed up to the top.
  EXPECT_FALSE(fs::exists(exports_)) << "the parents made for the target stay";
}

TEST_F(PortableProject, OversizedSnapshotIsRefusedBeforeTheFolderIsMovedIntoPlace) {
  // The filler alone has the length of the limit, and the JSON around it pushes the text over. The
  // error is the one for reading project.json, so an export that could not be read back is refused
  // while it is still being made.
  const std::string huge = R"({"nodes":[")" + std::string(kReadLimitBytes, 'n') + R"("],"edges":[]})";
  const fs::path target = exports_ / "Huge.zelkproject";
  EXPECT_EQ(export_to(target, huge).error(), "project.json超过安全读取上限");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(leftovers().empty());
}

// Damages an exported folder one way at a time and expects the inspection's text.
TEST_F(PortableProject, InspectionRefusalTable) {
  const fs::path pristine = exports_ / "Pristine.zelkproject";
  ASSERT_TRUE(export_to(pristine, snapshot(all_media())).ok());
  const std::string manifest_text = read_file(pristine / "manifest.json");
  const auto edited_manifest = [&](const std::function<void(PortableProjectManifest&)>& edit) {
    PortableProjectManifest manifest = *decode_portable_manifest(manifest_text);
    edit(manifest);
    return encode_portable_manifest(manifest);
  };
  // The same bytes as song.wav, so size, digest and type would match, and the link's way out of
  // the folder is the reason left.
  write_file(folder_ / "outside.wav", kWave);

  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;
    std::string error;
  };
  // Version 2 and a changed kind decode without trouble. It is the inspection that insists on the
  // exact kind, letter case included, and on version 1.
  const std::vector<Case> cases = {
      {"manifest trailing text", [&](const fs::path& f) { write_file(f / "manifest.json", manifest_text + "x"); },
       "manifest.json 已损坏"},
      {"manifest is a folder",
       [&](const fs::path& f) {
         fs::remove(f / "manifest.json");
         fs::create_directory(f / "manifest.json");
       },
       "manifest.json不是有效文件"},
      {"kind in capitals",
       [&](const fs::path& f) {
         write_file(f / "manifest.json", edited_manifest([](auto& m) { m.kind = "ZELK-AI-STUDIO-PORTABLE-PROJECT"; }));
       },
       "不是受支持的 ZelkAI 便携工程"},
      {"version 2",
       [&](const fs::path& f) { write_file(f / "manifest.json", edited_manifest([](auto& m) { m.version = 2; })); },
       "不是受支持的 ZelkAI 便携工程"},
      {"blank name",
       [&](const fs::path& f) {
         write_file(f / "manifest.json", edited_manifest([](auto& m) { m.project.name = "   "; }));
       },
       "便携工程缺少工程名称"},
      {"project.json an array", [&](const fs::path& f) { write_file(f / "project.json", "[]"); },
       "project.json 缺少有效的节点或连线数据"},
      {"unsaved media",
       [&](const fs::path& f) {
         // The snapshot has b before a, and the error names a: the first in byte order, not in the
         // order of the nodes.
         write_file(f / "project.json", snapshot({"browser-media://b", "browser-media://a"}));
       },
       "便携工程仍包含未落盘素材：browser-media://a"},
      {"backslash duplicate",
       [&](const fs::path& f) {
         write_file(f / "manifest.json", edited_manifest([](auto& m) {
           // The copied entry points at the same file with mixed separators. Once backslashes are
           // converted both paths are equal, so the duplicate is found, while the error quotes the
           // path as the manifest has it.
           m.assets.push_back(m.assets[0]);
           m.assets.back().path = "assets\\audio/song.wav";
         }));
       },
       "manifest.json 包含重复素材：assets\\audio/song.wav"},
      {"missing file", [&](const fs::path& f) { fs::remove(f / "assets" / "audio" / "song.wav"); },
       "便携工程缺少素材“assets/audio/song.wav”：No such file or directory (os error 2)"},
      {"link out of the folder",
       [&](const fs::path& f) {
         fs::remove(f / "assets" / "audio" / "song.wav");
         fs::create_symlink(folder_ / "outside.wav", f / "assets" / "audio" / "song.wav");
       },
       "便携工程素材路径无效：assets/audio/song.wav"},
      {"one byte longer", [&](const fs::path& f) { write_file(f / "assets" / "audio" / "song.wav", kWave + "!"); },
       "便携工程素材大小不匹配：assets/audio/song.wav"},
      {"extra entry",
       [&](const fs::path& f) {
         // An empty file with size 0 and the right digest is a valid asset in itself. It is
         // refused because the snapshot does not refer to it: 0 missing, 1 extra.
         write_file(f / "assets" / "x.bin", "");
         write_file(f / "manifest.json", edited_manifest([](auto& m) {
           m.assets.push_back({"assets/x.bin", 0, kEmptySha256, "application/octet-stream"});
         }));
       },
       "便携工程素材清单不完整（缺少 0，多余 1）"},
      {"unlisted reference",
       [&](const fs::path& f) {
         write_file(f / "manifest.json", edited_manifest([](auto& m) { m.assets.pop_back(); }));
       },
       "便携工程素材清单不完整（缺少 1，多余 0）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path damaged = exports_ / "Damaged.zelkproject";
    fs::remove_all(damaged);
    fs::copy(pristine, damaged, fs::copy_options::recursive);
    c.damage(damaged);
    EXPECT_EQ(load_portable_project_folder_path(damaged, false).error(), c.error);
  }

  // Unlisted files are ignored; an upper-case digest matches; a link named like a portable folder
  // is judged by its name and read through.
  write_file(pristine / "assets" / "stray.png", "stray");
  write_file(pristine / "manifest.json", edited_manifest([](auto& m) {
    for (auto& asset : m.assets) std::transform(asset.sha256.begin(), asset.sha256.end(), asset.sha256.begin(), ::toupper);
  }));
  // The real folder gets a name without the extension, and the link carries the extension in
  // capitals. Loading through the link passes, loading the same folder by its own name does not.
  fs::rename(pristine, exports_ / "plain-name");
  fs::create_directory_symlink(exports_ / "plain-name", exports_ / "Link.ZELKPROJECT");
  FileResult<PortableProjectInspection> verified = load_portable_project_folder_path(exports_ / "Link.ZELKPROJECT", true);
  ASSERT_TRUE(verified.ok()) << verified.error();
  EXPECT_EQ(verified.value().asset_count, 3u);
  EXPECT_EQ(load_portable_project_folder_path(exports_ / "plain-name", false).error(),
            "请选择以 .zelkproject 结尾的便携工程文件夹");
  EXPECT_EQ(load_portable_project_folder_path(exports_ / "Gone.zelkproject", false).error(),
            "无法打开便携工程：No such file or directory (os error 2)");
}

TEST_F(PortableProject, ImportNeverOverwritesTheNewProject) {
  const fs::path source = exports_ / "Trip.zelkproject";
  ASSERT_TRUE(export_to(source, snapshot(all_media())).ok());
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> prepare;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"hidden file deep down", [](const fs::path& p) { write_file(p / "assets" / "images" / "x" / ".keep", ""); },
       "新工程目录已包含素材，已取消导入以避免覆盖"},
      {"link to an empty folder",
       [](const fs::path& p) {
         // The linked folder is empty and lies outside assets, so there is no file to overwrite in
         // it. The link alone is reason enough to cancel.
         fs::create_directories(p / "empty");
         fs::create_directories(p / "assets");
         fs::create_directory_symlink(p / "empty", p / "assets" / "link");
       },
       "新工程目录已包含素材，已取消导入以避免覆盖"},
      {"assets is a file", [](const fs::path& p) { write_file(p / "assets", "x"); },
       "无法检查目标工程目录：Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder_ / "workspace" / "new";
    fs::remove_all(target);
    fs::create_directories(target);
    c.prepare(target);
    EXPECT_EQ(import_portable_project_folder_path(source, target).error(), c.error);
    EXPECT_EQ(entry_names(folder_ / "workspace"), (std::vector<std::string>{"new", "p1"}));
  }
  EXPECT_EQ(import_portable_project_folder_path(source, folder_ / "workspace" / "none").error(),
            "无法访问新工程目录：No such file or directory (os error 2)");
  EXPECT_EQ(import_portable_project_folder_path(source, project_ / "project.json").error(), "新工程目录不存在");

  // A project folder without assets receives the copied tree.
  const fs::path bare = folder_ / "workspace" / "bare";
  fs::create_directories(bare);
  ASSERT_TRUE(import_portable_project_folder_path(source, bare).ok());
  EXPECT_EQ(entry_names(bare / "assets"), (std::vector<std::string>{"audio", "images", "videos"}));
}

TEST_F(PortableProject, CommandsRequireTheirFoldersInsideTheFileSystemScope) {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths};
  CommandRegistry registry;
  register_portable_project_commands(registry);
  ASSERT_EQ(registry.size(), 3u);
  // Looks a command up by name, so the order of registration does not matter here. An unknown name
  // becomes an error result.
  const auto run = [&](std::string_view name, Json args) {
    for (const CommandSpec& spec : registry) {
      if (spec.name == name) return spec.body(CommandArgs(std::move(args)), services);
    }
    return CommandResult::error("no such command");
  };
  const fs::path target = exports_ / "Trip.zelkproject";
  const Json export_args = {{"sourceProjectDir", project_.string()}, {"targetPath", target.string()},
                            {"projectName", "Trip"},                {"createdAt", "now"},
                            {"snapshotJson", snapshot(all_media())}};
  EXPECT_EQ(run("export_portable_project_folder", export_args).error_text(), "便携工程路径未获得访问授权");
  // Allowing the workspace covers the source but not the target, and the same refusal shows that
  // the target is checked as well.
  scopes.file_system.allow(folder_ / "workspace", PathScope::Reach::Recursive);
  EXPECT_EQ(run("export_portable_project_folder", export_args).error_text(), "便携工程路径未获得访问授权");
  EXPECT_FALSE(fs::exists(exports_));

  scopes.file_system.allow(exports_, PathScope::Reach::Recursive);
  CommandResult exported = run("export_portable_project_folder", export_args);
  ASSERT_TRUE(exported.is_ok()) << exported.error_text();
  EXPECT_EQ(exported.value()["assetCount"], 3);
  EXPECT_TRUE(run("inspect_portable_project_folder", {{"sourcePath", target.string()}}).is_ok());

  const fs::path new_project = folder_ / "workspace" / "p2";
  fs::create_directories(new_project);
  CommandResult imported = run("import_portable_project_folder", {{"sourcePath", target.string()}, {"targetProjectDir", new_project.string()}});
  ASSERT_TRUE(imported.is_ok()) << imported.error_text();
  EXPECT_EQ(imported.value()["projectName"], "Trip");
  // The source is allowed and was imported a moment ago, so the refusal is about the target
  // folder.
  EXPECT_EQ(run("import_portable_project_folder", {{"sourcePath", target.string()}, {"targetProjectDir", "/etc"}}).error_text(),
            "便携工程路径未获得访问授权");
  EXPECT_EQ(run("inspect_portable_project_folder", {{"sourcePath", "/etc/x.zelkproject"}}).error_text(),
            "便携工程路径未获得访问授权");
}

// Trailing slashes name the folder without them; a refused target leaves nothing behind.
TEST_F(PortableProject, ExportCommandIgnoresTrailingSlashes) {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths};
  CommandRegistry registry;
  register_portable_project_commands(registry);
  scopes.file_system.allow(folder_.path(), PathScope::Reach::Recursive);
  fs::create_directories(exports_);
  struct Case {
    std::string target;
    std::string error;  // empty: exported as `made`
    std::string made;
  };
  // The rows depend on their order: A.zelkproject/ succeeds first and is refused as taken the
  // second time. Doubled slashes inside the path are accepted too, as new//C.zelkproject/ shows.
  const std::vector<Case> cases = {
      {"A.zelkproject/", "", "A.zelkproject"},
      {"B.zelkproject///", "", "B.zelkproject"},
      {"new//C.zelkproject/", "", "new/C.zelkproject"},
      {"A.zelkproject/", "同名便携工程已存在，请使用新名称保存", ""},
      {"Trip/", "便携工程文件夹名称必须以 .zelkproject 结尾", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto before = entry_names(exports_);
    const Json args = {{"sourceProjectDir", project_.string()}, {"targetPath", (exports_.string() + "/" + c.target)},
                       {"projectName", "Trip"},                {"createdAt", "now"},
                       {"snapshotJson", snapshot({"assets/images/cat.png"})}};
    // Relies on the export being the first registered command; another order of registration would
    // hand these arguments to a different command.
    CommandResult result = registry.at(0).body(CommandArgs(args), services);
    if (c.error.empty()) {
      ASSERT_TRUE(result.is_ok()) << result.error_text();
      EXPECT_EQ(entry_names(exports_ / c.made), (std::vector<std::string>{"assets", "manifest.json", "project.json"}));
    } else {
      ASSERT_FALSE(result.is_ok());
      EXPECT_EQ(result.error_text(), c.error);
      EXPECT_EQ(entry_names(exports_), before) << "a refused export created something";
    }
    EXPECT_TRUE(leftovers().empty());
  }
}

// The export child is killed at random moments: the target is either absent or a complete folder
// that passes the verifying inspection.
TEST_F(PortableProject, KilledExportLeavesNoPartialFolder) {
  // The 6 MiB video lengthens the copy, so that a kill has a chance to land in the middle of it.
  write_file(project_ / "assets" / "videos" / "long.mp4", mp4_bytes(6 * 1048576, 'L'));
  const std::string snapshot_json = snapshot({"assets/images/cat.png", "assets/videos/long.mp4", "assets/audio/song.wav"});
  // The fixed seed repeats the same random sequence in each run, though the timing of the
  // processes still varies. Delays range from 0.1 to 80 milliseconds.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay_us(100, 80000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int absent = 0;
  int complete = 0;
  for (int round = 0; round < 30 && std::chrono::steady_clock::now() < deadline; ++round) {
    // Each round has its own target, since a finished one would make the next export fail as
    // taken.
    const fs::path target = exports_ / ("Round" + std::to_string(round) + ".zelkproject");
    fs::create_directories(exports_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child leaves through _exit, so destructors of the objects it inherited, folder_ among
      // them, do not run in it while the parent still uses the folder. A failed export is reported
      // as status 3.
      const auto result = export_to(target, snapshot_json);
      ::_exit(result.ok() ? 0 : 3);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // A child that finished early keeps its pid until it is waited for, so the kill cannot hit a
    // reused one. Waiting also makes sure that the child has stopped before the target is looked
    // at.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Two endings are accepted: killed by the signal, or exited with 0 before it came. A nonzero
    // exit means the export failed without being killed.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "export failed by itself";
    if (!fs::exists(target)) {
      ++absent;
      continue;
    }
    // Digests are verified here, so a file with wrong bytes in it would be noticed, not just a
    // missing or shortened one.
    FileResult<PortableProjectInspection> inspection = load_portable_project_folder_path(target, true);
    ASSERT_TRUE(inspection.ok()) << inspection.error();
    EXPECT_EQ(inspection.value().asset_count, 3u);
    ++complete;
  }
  // At least one round has to reach a verdict. How the rounds split between absent and complete
  // depends on timing and is left open.
  EXPECT_GT(absent + complete, 0);
}

}  // namespace
}  // namespace zelk
