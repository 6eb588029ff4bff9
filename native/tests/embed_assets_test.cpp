#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("zelk-embed-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempDir() { fs::create_directories(path / "assets"); }
  ~TempDir() { fs::remove_all(path); }
};

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int run_generator(const TempDir& dir) {
  const std::string command = std::string(ZELK_EMBED_ASSETS) + " '" + (dir.path / "out.cpp").string() + "' '" +
                              dir.path.string() + "' 2>/dev/null";
  return std::system(command.c_str());
}

TEST(EmbedAssets, RefusesAHostPageNamingAMissingModule) {
  TempDir dir;
  write(dir.path / "index.html", R"(<script type="module" crossorigin src="/assets/index-Abc12345.js"></script>)");
  EXPECT_NE(run_generator(dir), 0);
  EXPECT_FALSE(fs::exists(dir.path / "out.cpp"));

  write(dir.path / "assets" / "index-Abc12345.js", "export {};");
  EXPECT_EQ(run_generator(dir), 0);
  EXPECT_TRUE(fs::exists(dir.path / "out.cpp"));
}

}  // namespace
