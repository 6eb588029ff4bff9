/*
 * Gathers the start-up values into one context; configuration, package information and assets are
 * held by reference, so they must outlive it, unlike the paths and policy.
 */
#include "app_context.hpp"

namespace zelk {

AppContext build_app_context() {
  const auto& config = config::app_config();
  const auto& assets = embedded_asset_table();
  AppContext context{
      .config = config,
      .package = config::package_info(),
      .assets = assets,
      .paths = resolve_app_paths(config.identity.bundle_identifier),
      .page_policy = config::policy_with_script_hashes(config.content_security_policy, assets.script_hashes()),
  };
  return context;
}

}  // namespace zelk
