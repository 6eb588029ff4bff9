// /api/auth/: registration, login, the current session, password reset and change.
#include <iostream>

#include "accounts/auth.hpp"
#include "http/answers.hpp"
#include "http/app.hpp"

namespace zelk::localcloud {

namespace {

using httplib::Request;
using httplib::Response;

// Reads the named text fields of a JSON body; on failure the error is already answered.
template <std::size_t N>
std::optional<std::array<std::string, N>> read_fields(const Request& req, Response& res,
                                                      const std::array<const char*, N>& names) {
  // An empty result means that the error is already in the response, so the caller must return
  // without writing to it again.
  auto body = read_json_object(req);
  if (!body) {
    send_error(res, body.error());
    return std::nullopt;
  }
  std::array<std::string, N> values;
  // Stops at the first bad field, so one error is sent even if several fields are wrong. Values
  // keep the order of the names, and the handlers pick them by that index.
  for (std::size_t i = 0; i < N; ++i) {
    auto value = text_field(body.value(), names[i]);
    if (!value) {
      send_error(res, value.error());
      return std::nullopt;
    }
    values[i] = std::move(value.value());
  }
  return values;
}

void answer_session(Response& res, Outcome<SignedIn>& signed_in) {
  if (!signed_in) return send_error(res, signed_in.error());
  send_json(res, session_answer(signed_in->user, signed_in->token));
}

// Here an empty optional means success, the reverse of the Outcome that answer_session takes.
void answer_done(Response& res, const std::optional<ApiError>& error) {
  if (error) return send_error(res, *error);
  send_json(res, {{"ok", true}});
}

}  // namespace

void register_account_routes(CloudApp& app) {
  // The handlers keep this reference after the function returns, so the store must live as long as
  // the routes can be called.
  AccountStore& accounts = app.accounts();

  app.post("/api/auth/register", [&accounts](const Request& req, Response& res) {
    const auto fields = read_fields<2>(req, res, {"account", "password"});
    if (!fields) return;
    // A successful registration is answered like a login, with the user and a session token, so
    // the client needs no second call.
    auto signed_in = accounts.register_account((*fields)[0], (*fields)[1]);
    answer_session(res, signed_in);
  });

  app.post("/api/auth/login", [&accounts](const Request& req, Response& res) {
    const auto fields = read_fields<2>(req, res, {"account", "password"});
    if (!fields) return;
    auto signed_in = accounts.login((*fields)[0], (*fields)[1]);
    answer_session(res, signed_in);
  });

  app.get("/api/auth/me", [&accounts](const Request& req, Response& res) {
    const auto user = require_user(accounts, req, res);
    // No token is passed, since this route only reports the user of an existing session.
    if (user) send_json(res, session_answer(*user, std::nullopt));
  });

  app.post("/api/auth/password/reset/request", [&accounts](const Request& req, Response& res) {
    const auto fields = read_fields<1>(req, res, {"account"});
    if (!fields) return;
    // The answer carries no code. It is issued by the reset-code command and comes back through
    // the complete route below.
    const auto error = accounts.record_reset_request((*fields)[0]);
    // Known and unknown accounts get the same answer; the administrator sees the request here.
    if (!error)
      std::cerr << "zelk-localcloud: password reset requested; issue a code with `zelk-localcloud reset-code --account "
                   "<account>`\n";
    answer_done(res, error);
  });

  app.post("/api/auth/password/reset/complete", [&accounts](const Request& req, Response& res) {
    const auto fields = read_fields<3>(req, res, {"account", "code", "newPassword"});
    if (!fields) return;
    // The arguments are account, code and new password, all strings, so the compiler would not
    // notice a change in the order of the names above.
    answer_done(res, accounts.complete_reset((*fields)[0], (*fields)[1], (*fields)[2]));
  });

  app.post("/api/auth/password/change", [&accounts](const Request& req, Response& res) {
    // The user comes from the request's session and not from the body, so a caller can change only
    // the password of the account they are signed in to. The body is read only after that check.
    const auto user = require_user(accounts, req, res);
    if (!user) return;
    const auto fields = read_fields<2>(req, res, {"currentPassword", "newPassword"});
    if (!fields) return;
    answer_done(res, accounts.change_password(*user, (*fields)[0], (*fields)[1]));
  });

  // Decided once at registration: without dev this function does not add the route. It opens a
  // session without reading the request at all, so it must stay inside this condition.
  if (app.config().dev) {
    app.get("/api/auth/dev-session", [&accounts](const Request&, Response& res) {
      const auto signed_in = accounts.open_development_session();
      send_json(res, session_answer(signed_in.user, signed_in.token));
    });
  }
}

}  // namespace zelk::localcloud
