#pragma once

#include <string>

#include "../../config/app_config.hpp"
#include "app_paths.hpp"
#include "asset_table.hpp"

namespace zelk {

// Everything fixed at start: configuration, embedded interface, package information and folders.
struct AppContext {
  const config::AppConfig& config;
  const config::PackageInfo& package;
  const AssetTable& assets;
  AppPaths paths;
  std::string page_policy;  // the served Content-Security-Policy, script hashes included
};

// Throws when the context cannot be built (the caller exits with status 101).
AppContext build_app_context();

}  // namespace zelk
