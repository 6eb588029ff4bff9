#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace zelk::localcloud {

using json = nlohmann::json;

// One product model: every id that names it (catalogue, upstream and planner ids), its prices and
// the route set serving each endpoint kind.
struct Product {
  std::string id;
  std::string category;  // llm, image, video, music
  std::vector<std::string> ids;
  std::string answer = "task";  // default answer form of image models: "sync" or "task"
  json points = json::object();
  json id_points = json::object();
  std::map<std::string, std::string> route_sets;  // endpoint kind -> route set
};

// The models, routes and prices of data/models.json (built into the program).
class Catalogue {
 public:
  explicit Catalogue(const json& document);
  static const Catalogue& builtin();

  // The product any of whose ids is `id` (exact), or nothing.
  const Product* find(const std::string& id) const;
  const std::vector<Product>& products() const { return products_; }
  // The routes of a product for an endpoint kind; nothing when the product has no such kind.
  std::optional<json> routes(const Product& product, const std::string& kind) const;

  // Points of one request body: the same rule prices a quote and the submit it describes.
  static std::int64_t price(const Product& product, const std::string& kind, const json& body);

 private:
  std::vector<Product> products_;
  std::map<std::string, std::size_t> by_id_;
  json route_sets_;
};

// Routes as served (catalogue routes, or ones replaced by the test controls) and the preferred
// route per account, product and endpoint kind.
class RouteBook {
 public:
  RouteBook(Database& database, const Catalogue& catalogue) : database_(database), catalogue_(catalogue) {}

  std::optional<json> routes(const Product& product, const std::string& kind) const;
  // {mode, routeId, source}; source "default" while the account pinned nothing.
  json preference(const std::string& user_id, const Product& product, const std::string& kind) const;
  // The preferred route's record, or nothing when the product has no routes for the kind.
  std::optional<json> preferred_route(const std::string& user_id, const Product& product,
                                      const std::string& kind) const;
  // False when the route is not a selectable route of the product for the kind.
  bool pin(const std::string& user_id, const Product& product, const std::string& kind, const std::string& route_id);

  // Test controls: replace the routes of a product for a kind (null: no route data), or restore all.
  void override_routes(const std::string& product_id, const std::string& kind, const json& routes);
  void clear_overrides();

 private:
  Database& database_;
  const Catalogue& catalogue_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, json> overrides_;
};

// The endpoint kinds the interface names.
bool is_endpoint_kind(const std::string& kind);

}  // namespace zelk::localcloud
