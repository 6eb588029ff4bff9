/*
 * Answers which product a model id belongs to, what a request costs in points and which routes can
 * serve it. Catalogue is built once from a JSON document and only read afterwards. RouteBook sits
 * on top of it: overrides held in memory under a mutex come before the catalogue's routes, and
 * each user's pinned route is kept in the database. A pin is checked against the current routes
 * both when it is stored and when it is used.
 */
#include "ai/catalogue.hpp"

#include <algorithm>
#include <cmath>

namespace zelk::localcloud {

extern const char* const kBuiltinModelsJson;

namespace {

// A whole number from a JSON number or numeric text; `fallback` otherwise.
double number_or(const json& value, double fallback) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The whole text has to be a finite number: "2" is taken, while "2x", "" and "inf" give the
    // fallback.
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(parsed)) return parsed;
  }
  return fallback;
}

// A missing or non-integer entry prices as 0.
std::int64_t points_of(const json& table, const std::string& key) {
  const auto it = table.find(key);
  return it != table.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

bool is_endpoint_kind(const std::string& kind) {
  return kind == "chat" || kind == "image" || kind == "imageEdit" || kind == "video" || kind == "audioSpeech" ||
         kind == "sunoMusic";
}

// "routeSets", "products" and each product's id, category and ids are required, and a missing one
// throws. The other fields fall back to defaults.
Catalogue::Catalogue(const json& document) : route_sets_(document.at("routeSets")) {
  for (const auto& item : document.at("products")) {
    Product product;
    product.id = item.at("id").get<std::string>();
    product.category = item.at("category").get<std::string>();
    product.ids = item.at("ids").get<std::vector<std::string>>();
    product.answer = item.value("answer", "task");
    product.points = item.value("points", json::object());
    product.id_points = item.value("idPoints", json::object());
    product.route_sets = item.value("routes", json::object()).get<std::map<std::string, std::string>>();
    // Stores an index, because pointers into products_ would go stale as the vector grows. If two
    // products list the same id, the later one wins.
    for (const auto& id : product.ids) by_id_[id] = products_.size();
    products_.push_back(std::move(product));
  }
}

// Parsed on the first call and shared from then on; initialisation of a local static is
// thread-safe.
const Catalogue& Catalogue::builtin() {
  static const Catalogue catalogue(json::parse(kBuiltinModelsJson));
  return catalogue;
}

// The pointer leads into this catalogue's own vector, so it must not outlive the catalogue.
const Product* Catalogue::find(const std::string& id) const {
  const auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : &products_[it->second];
}

// Nothing is returned both when the product names no set for this kind and when the named set is
// absent from the document.
std::optional<json> Catalogue::routes(const Product& product, const std::string& kind) const {
  const auto set = product.route_sets.find(kind);
  if (set == product.route_sets.end() || !route_sets_.contains(set->second)) return std::nullopt;
  return route_sets_[set->second];
}

std::int64_t Catalogue::price(const Product& product, const std::string& kind, const json& body) {
  const std::string model = body.is_object() ? body.value("model", "") : "";
  if (kind == "image" || kind == "imageEdit") {
    // A price listed for the exact model id wins over the product's price for the kind.
    const auto per_image = product.id_points.contains(model) ? points_of(product.id_points, model)
                                                             : points_of(product.points, kind);
    // A missing n counts as 1 and numeric text is accepted. At 10 points an image, n = 3 costs 30,
    // and n = 9 is held to 4 and costs 40.
    const auto n = std::clamp(std::llround(number_or(body.value("n", json(1)), 1)), 1LL, 4LL);
    return per_image * n;
  }
  if (kind == "video") {
    // Rounded to whole seconds before pricing: 2.5 is charged as 3, 90 as 60, and a missing
    // duration as 6.
    const auto seconds = std::clamp(std::llround(number_or(body.value("duration", json(6)), 6)), 1LL, 60LL);
    return points_of(product.points, "videoPerSecond") * seconds;
  }
  return points_of(product.points, kind);
}

std::optional<json> RouteBook::routes(const Product& product, const std::string& kind) const {
  {
    std::lock_guard lock(mutex_);
    // An override of JSON null means the product has no routes for this kind; it does not fall
    // through to the catalogue.
    const auto it = overrides_.find({product.id, kind});
    if (it != overrides_.end()) return it->second.is_null() ? std::nullopt : std::optional(it->second);
  }
  return catalogue_.routes(product, kind);
}

// A pin whose route is gone or no longer selectable is ignored but stays in the table, so it takes
// effect again once the route returns. Without a usable pin the first selectable route is the
// default, and routeId is "" if there is none.
json RouteBook::preference(const std::string& user_id, const Product& product, const std::string& kind) const {
  const auto routes_now = routes(product, kind).value_or(json::array());
  const auto pinned = database_.read([&](Connection& connection) -> std::optional<std::string> {
    auto query = connection.prepare(
        "SELECT route_id FROM route_preferences WHERE user_id = ?1 AND product = ?2 AND endpoint_kind = ?3");
    query.bind(1, user_id).bind(2, product.id).bind(3, kind);
    if (!query.step()) return std::nullopt;
    return query.text(0);
  });
  const auto selectable = [&](const std::string& id) {
    return std::any_of(routes_now.begin(), routes_now.end(),
                       [&](const json& r) { return r.value("id", "") == id && r.value("selectable", false); });
  };
  if (pinned && selectable(*pinned)) return {{"mode", "pinned"}, {"routeId", *pinned}, {"source", "user"}};
  std::string first;
  for (const auto& route : routes_now) {
    if (route.value("selectable", false)) {
      first = route.value("id", "");
      break;
    }
  }
  return {{"mode", "default"}, {"routeId", first}, {"source", "default"}};
}

// Has three outcomes: nothing when the kind has no routes for this product, JSON null when no
// route carries the preferred id, and otherwise the route itself. Callers must tell the first two
// apart. The routes are read again inside preference, so an override set in between can also lead
// to null.
std::optional<json> RouteBook::preferred_route(const std::string& user_id, const Product& product,
                                               const std::string& kind) const {
  const auto routes_now = routes(product, kind);
  if (!routes_now) return std::nullopt;
  const std::string id = preference(user_id, product, kind)["routeId"];
  for (const auto& route : *routes_now) {
    if (route.value("id", "") == id) return route;
  }
  return json();  // no usable route
}

// A route that is unknown or not selectable is refused before the write, so an earlier pin
// survives. Otherwise the conflict clause replaces it, keeping one pin per user, product and kind.
bool RouteBook::pin(const std::string& user_id, const Product& product, const std::string& kind,
                    const std::string& route_id) {
  const auto routes_now = routes(product, kind).value_or(json::array());
  const bool known = std::any_of(routes_now.begin(), routes_now.end(), [&](const json& r) {
    return r.value("id", "") == route_id && r.value("selectable", false);
  });
  if (!known) return false;
  database_.write([&](Connection& connection) {
    connection
        .prepare(
            "INSERT INTO route_preferences (user_id, product, endpoint_kind, route_id) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (user_id, product, endpoint_kind) DO UPDATE SET route_id = excluded.route_id")
        .bind(1, user_id)
        .bind(2, product.id)
        .bind(3, kind)
        .bind(4, route_id)
        .run();
  });
  return true;
}

// Replaces the whole route list for this product and kind, not single routes in it. It lasts until
// clear_overrides or the end of this object.
void RouteBook::override_routes(const std::string& product_id, const std::string& kind, const json& routes) {
  std::lock_guard lock(mutex_);
  overrides_[{product_id, kind}] = routes;
}

void RouteBook::clear_overrides() {
  std::lock_guard lock(mutex_);
  overrides_.clear();
}

}  // namespace zelk::localcloud
