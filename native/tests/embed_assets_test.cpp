/*
 * Runs the asset generator as a separate program on a small folder and checks its exit status and
 * output. A page that names a script which is not there must fail the run and leave no output
 * file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;


void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Returns the raw status, where zero means success. The generator's own messages are discarded
// because one run is meant to fail.
int run_generator(const zelk::testing::TempFolder& dir) {
  const std::string command = std::string(ZELK_EMBED_ASSETS) + " '" + (dir.path() / "out.cpp").string() + "' '" +
                              dir.path().string() + "' 2>/dev/null";
  return std::system(command.c_str());
}

TEST(EmbedAssets, RefusesAHostPageNamingAMissingModule) {
  zelk::testing::TempFolder dir;
  fs::create_directories(dir / "assets");
  write(dir.path() / "index.html", R"(<script type="module" crossorigin src="/assets/index-Abc12345.js"></script>)");
  EXPECT_NE(run_generator(dir), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "out.cpp"));

  // Only the missing module is added, so the change of outcome is due to it alone.
  write(dir.path() / "assets" / "index-Abc12345.js", "export {};");
  EXPECT_EQ(run_generator(dir), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "out.cpp"));
}

}  // namespace
