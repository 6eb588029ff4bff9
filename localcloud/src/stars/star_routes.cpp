// /api/stars/: the balance and the list of its movements.
#include "accounts/auth.hpp"
#include "http/answers.hpp"
#include "http/app.hpp"
#include "stars/star_ledger.hpp"

namespace zelk::localcloud {

void register_star_routes(CloudApp& app) {
  app.get("/api/stars/balance", [&app](const httplib::Request& req, httplib::Response& res) {
    // Without a user the handler adds nothing; the refusal is left to require_user, which is given
    // `res`.
    const auto user = require_user(app.accounts(), req, res);
    if (user) send_json(res, {{"starBalance", app.stars().balance(user->id)}});
  });

  app.get("/api/stars/transactions", [&app](const httplib::Request& req, httplib::Response& res) {
    const auto user = require_user(app.accounts(), req, res);
    if (!user) return;
    // An absent limit and an empty one differ: absent gives nullopt and so up to 100 items, while
    // `?limit=` gives an empty text, which is refused below. `limit=500` is clamped to 200.
    const auto limit =
        parse_transaction_limit(req.has_param("limit") ? std::optional(req.get_param_value("limit")) : std::nullopt);
    if (!limit) return send_error(res, invalid_request("limit 必须是数字"));
    nlohmann::json items = nlohmann::json::array();
    for (const auto& transaction : app.stars().recent(user->id, *limit)) items.push_back(to_json(transaction));
    send_json(res, {{"items", items}});
  });
}

}  // namespace zelk::localcloud
