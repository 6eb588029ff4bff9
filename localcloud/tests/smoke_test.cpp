/*
 * Starts the server on a temporary folder and expects an unknown path to answer 404.
 */
#include <gtest/gtest.h>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

TEST(LocalCloudSmoke, Starts) {
  TempFolder data;
  CloudServer server(data.path());
  auto res = server.get("/nope");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace zelk::localcloud::testing
