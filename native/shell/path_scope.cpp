#include "path_scope.hpp"

#include <algorithm>
#include <system_error>

namespace zelk {

namespace fs = std::filesystem;

namespace {

// True when `ancestor` equals `path` or is a whole-component prefix of it.
bool is_within(const fs::path& path, const fs::path& ancestor) {
  auto p = path.begin();
  for (auto a = ancestor.begin(); a != ancestor.end(); ++a, ++p) {
    if (a->empty()) continue;  // trailing separator
    if (p == path.end() || *p != *a) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> PathScope::canonical_form(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return std::nullopt;
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) canonical = path.lexically_normal();
  canonical = canonical.lexically_normal();
  // "/a/b/" and "/a/b" are the same place.
  if (canonical.has_relative_path() && !canonical.has_filename()) canonical = canonical.parent_path();
  return canonical;
}

void PathScope::allow(const fs::path& path, Reach reach) {
  auto canonical = canonical_form(path);
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  entries_.push_back({*canonical, reach});
}

bool PathScope::is_allowed(const fs::path& path) const {
  auto canonical = canonical_form(path);
  if (!canonical) return false;
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    switch (entry.reach) {
      case Reach::Exact:
        return *canonical == entry.path;
      case Reach::DirectEntries:
        return *canonical == entry.path || canonical->parent_path() == entry.path;
      case Reach::Recursive:
        return is_within(*canonical, entry.path);
    }
    return false;
  });
}

}  // namespace zelk
