#pragma once

#include <string>
#include <vector>

#include "../commands/command.hpp"
#include "path_scope.hpp"

namespace zelk {

// Local paths of a text/uri-list drop (file:// entries only; others ignored).
std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris);

// The payload of a drag event {paths, position: {x, y}}. A drop (`grant`) first widens both
// scopes to every dropped file and folder; paths that no longer exist are left out.
Json native_drop_payload(ShellScopes& scopes, const std::vector<std::string>& paths, double x, double y, bool grant);

}  // namespace zelk
