/*
 * Decides whether a path lies in a set of allowed places. Stored entries and queried paths both go
 * through canonical_form, so like is compared with like, and covers then tests the forbidden
 * folders before the allowed entries. One mutex guards both lists; it is taken after the
 * file-system lookups, so a slow disk does not hold up other threads' checks.
 */
#include "path_scope.hpp"

#include <algorithm>
#include <system_error>

namespace zelk {

namespace fs = std::filesystem;

namespace {

// True when `ancestor` equals `path` or is a whole-component prefix of it.
bool is_within(const fs::path& path, const fs::path& ancestor) {
  // Comparing components rather than text keeps "/a/bc" out of "/a/b", while "/a/b/c" is inside
  // it.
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
  // A ".." after a missing component would be collapsed by name alone, never by the file system
  // (and a link after it judged by its name): refused.
  fs::path prefix;
  bool missing = false;
  for (const auto& component : path) {
    if (component.empty()) continue;
    if (missing && component == "..") return std::nullopt;
    prefix /= component;
    std::error_code ignored;
    // The flag stays set once a component is missing. With no "/a/new" on disk, "/a/new/x" passes
    // but "/a/new/../x" is refused.
    if (!missing && !fs::exists(prefix, ignored)) missing = true;
  }
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) canonical = path.lexically_normal();
  canonical = canonical.lexically_normal();
  // "/a/b/" and "/a/b" are the same place.
  if (canonical.has_relative_path() && !canonical.has_filename()) canonical = canonical.parent_path();
  return canonical;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void PathScope::allow(const fs::path& path, Reach reach) {
  auto canonical = canonical_form(path);
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  entries_.push_back({*canonical, reach});
}

void PathScope::forbid(const fs::path& folder) {
  auto canonical = canonical_form(folder);
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  forbidden_.push_back(*canonical);
}

bool PathScope::is_allowed(const fs::path& path) const {
  auto canonical = canonical_form(path);
  return canonical && covers(*canonical);
}

bool PathScope::is_allowed_entry(const fs::path& path) const {
  // Only the parent is resolved and the last name is put back as written: a link "/a/l" to "/b/f"
  // is judged as "/a/l".
  const fs::path leaf = path.lexically_normal().filename();
  // These names point at no entry of their own, so the whole path is resolved instead.
  if (leaf.empty() || leaf == "." || leaf == "..") return is_allowed(path);
  auto parent = canonical_form(path.parent_path());
  return parent && covers(*parent / leaf);
}

bool PathScope::covers(const fs::path& canonical_path) const {
  const fs::path* canonical = &canonical_path;
  std::lock_guard lock(mutex_);
  // Checked first, so a forbidden folder wins whether it was added before or after the entry that
  // would allow it.
  if (std::any_of(forbidden_.begin(), forbidden_.end(),
                  [&](const fs::path& folder) { return is_within(*canonical, folder); }))
    return false;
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
