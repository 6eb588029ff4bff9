#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "../host/app_context.hpp"
#include "services.hpp"

namespace zelk {

// The page's event listeners as the host knows them, so native events (window close requests,
// file drops) are delivered only when someone listens.
class EventHub {
 public:
  using Deliver = std::function<void(const std::string& script)>;
  explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

  void listen(const std::string& event, double id) { listeners_[event].insert(id); }
  void unlisten(const std::string& event, double id);
  bool has_listener(const std::string& event) const;
  // Called when the page navigates: its listeners are gone with it.
  void clear() { listeners_.clear(); }
  void emit(const std::string& event, const Json& payload) const;

 private:
  Deliver deliver_;
  std::map<std::string, std::set<double>> listeners_;
};

// path, app and event services (answered on the main loop; they touch no files).
void register_path_service(ServiceTable& table, const AppContext& context);
void register_app_service(ServiceTable& table, const AppContext& context);
void register_event_service(ServiceTable& table, EventHub& hub);

// Pure helpers of the path service.
std::string path_join(const std::vector<std::string>& parts);
std::string path_normalize(const std::string& path);
std::string path_dirname(const std::string& path);
std::string path_basename(const std::string& path, const std::string& strip_extension = "");
std::string path_extname(const std::string& path);

}  // namespace zelk
