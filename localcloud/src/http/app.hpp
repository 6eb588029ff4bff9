#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "accounts/account_store.hpp"
#include "media/media_store.hpp"
#include "options.hpp"
#include "stars/star_ledger.hpp"
#include "storage/database.hpp"

namespace zelk::localcloud {

class TestControls;
class Generation;
class GatedServer;

// The HTTP application: loopback listener, CORS, JSON error answers for everything the routes
// do not answer themselves, and the services the route families share.
class CloudApp {
 public:
  using Handler = httplib::Server::Handler;

  explicit CloudApp(ServerConfig config);
  ~CloudApp();
  CloudApp(const CloudApp&) = delete;
  CloudApp& operator=(const CloudApp&) = delete;

  // Binds 127.0.0.1 at the configured port (0: a free one), never sharing it with another
  // listener. Returns the port, or -1.
  int bind();
  // Serves until stop(); false when the listener failed.
  bool run();
  void stop();

  // Routes of the service. Every handler first passes the test controls' fault injection.
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler);
  void put(const std::string& pattern, Handler handler);
  void del(const std::string& pattern, Handler handler);
  // Routes that bypass fault injection (the test controls themselves).
  httplib::Server& raw() { return server_; }

  const ServerConfig& config() const { return config_; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>", the origin of every address this server hands out.
  const std::string& public_base() const { return public_base_; }

  Database& database() { return *database_; }
  AccountStore& accounts() { return *accounts_; }
  StarLedger& stars() { return *stars_; }
  MediaStore& media() { return *media_; }
  Generation& generation() { return *generation_; }

 private:
  Handler guarded(Handler handler);

  ServerConfig config_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<StarLedger> stars_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<MediaStore> media_;
  std::unique_ptr<TestControls> test_controls_;
  std::unique_ptr<GatedServer> gated_;
  httplib::Server& server_;
  std::unique_ptr<Generation> generation_;
  int port_ = -1;
  std::string public_base_;
};

// Route families; each adds its paths to the app.
void register_account_routes(CloudApp& app);
void register_star_routes(CloudApp& app);
void register_media_routes(CloudApp& app);
void register_cloud_generation_routes(CloudApp& app);
void register_relay_routes(CloudApp& app);

}  // namespace zelk::localcloud
