#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "config/capability.hpp"
#include "shell/bridge_router.hpp"
#include "shell/dispatcher.hpp"
#include "shell/services.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

using testing::spin_until;

// Two commands shaped like real ones: strings only, and strings plus numbers.
struct RouterFixture : ::testing::Test {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{.scopes = scopes, .paths = paths};
  WorkerPool pool{2};
  std::atomic<int> bodies_run{0};
  std::optional<CommandDispatcher> dispatcher;
  ServiceTable table;
  std::optional<BridgeRouter> router;

  void SetUp() override {
    CommandRegistry registry;
    registry.push_back({"set_model_api_key",
                        {{"modelId", ArgType::String}, {"value", ArgType::String}},
                        "保存密钥",
                        [this](const CommandArgs& args, CommandServices&) {
                          ++bodies_run;
                          return CommandResult::ok(args.string("modelId") + "=" + args.string("value"));
                        }});
    registry.push_back({"trim_video",
                        {{"projectDir", ArgType::String},
                         {"inputPath", ArgType::String},
                         {"outputPath", ArgType::String},
                         {"startSeconds", ArgType::Number},
                         {"endSeconds", ArgType::Number}},
                        "视频裁剪",
                        [this](const CommandArgs& args, CommandServices&) -> CommandResult {
                          ++bodies_run;
                          if (args.number("startSeconds") < 0) throw std::runtime_error("boom");
                          return CommandResult::ok(args.number("endSeconds") - args.number("startSeconds"));
                        }});
    dispatcher.emplace(std::move(registry), services, pool);
    table.add("fs", "exists", [](ServiceRequest request) { request.respond(CommandResult::ok(true)); });
    router.emplace(config::default_capability(), *dispatcher, table,
                   [](const std::string& uri) { return uri.rfind("zelk://localhost/", 0) == 0; });
  }

  struct Answer {
    bool ok;
    std::string text;  // compact JSON or the error text
  };

  Answer call(const std::string& command, const std::string& args, const std::string& page = "zelk://localhost/",
              const std::string& window = "main") {
    std::optional<Answer> answer;
    int answers = 0;
    router->route(RoutedCall{.command = command,
                             .args_json = args,
                             .binary_key = std::nullopt,
                             .binary = {},
                             .origin = {.window_label = window, .page_uri = page},
                             .respond = [&](const CommandResult& result) {
                               ++answers;
                               answer = result.is_ok() ? Answer{true, result.value().dump()}
                                                       : Answer{false, result.error_text()};
                             }});
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_EQ(answers, 1);
    return answer.value_or(Answer{false, "no answer"});
  }
};

TEST_F(RouterFixture, DecodesArgumentsByKeyAndType) {
  struct Case {
    std::string command, args;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"set_model_api_key", R"({"modelId":"m","value":"k","extra":1})", true, R"("m=k")"},
      {"set_model_api_key", R"({"modelId":"m"})", false,
       "invalid args `value` for command `set_model_api_key`: command set_model_api_key missing required key value"},
      {"set_model_api_key", R"({"modelId":null,"value":"k"})", false,
       "invalid args `modelId` for command `set_model_api_key`: invalid type: null, expected a string"},
      {"trim_video", R"({"projectDir":"/p","inputPath":"a","outputPath":"b","startSeconds":"1","endSeconds":3})",
       false, "invalid args `startSeconds` for command `trim_video`: invalid type: string, expected a number"},
      {"trim_video", R"({"projectDir":"/p","inputPath":"a","outputPath":"b","startSeconds":1,"endSeconds":3.5})",
       true, "2.5"},
      {"trim_video", R"({"projectDir":"/p","inputPath":"a","outputPath":"b","startSeconds":-1,"endSeconds":3})",
       false, "视频裁剪任务异常：boom"},
      {"Set_model_api_key", R"({"modelId":"m","value":"k"})", false, "command Set_model_api_key not found"},
      {"set_model_api_keys", R"({"modelId":"m","value":"k"})", false, "command set_model_api_keys not found"},
      {"get_api_key", "{}", false, "command get_api_key not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    Answer answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.text, c.text);
  }
}

TEST_F(RouterFixture, RefusesForeignCallersBeforeDecoding) {
  for (const auto& [page, window] : std::vector<std::pair<std::string, std::string>>{
           {"https://example.com/", "main"}, {"zelk://localhost.evil/", "main"}, {"zelk://localhost/", "other"}}) {
    SCOPED_TRACE(page + " " + window);
    Answer own = call("set_model_api_key", "not even json", page, window);
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.text.find("not allowed"), std::string::npos);
    EXPECT_NE(call("plugin:fs|exists", R"({"path":"/x"})", page, window).text.find("not allowed"), std::string::npos);
  }
  EXPECT_EQ(bodies_run.load(), 0);
}

TEST_F(RouterFixture, AppliesTheAclToServiceCommands) {
  EXPECT_EQ(call("plugin:fs|exists", R"({"path":"/x"})").text, "true");
  EXPECT_EQ(call("plugin:dialog|message", "{}").text, "Command plugin:dialog|message not allowed by ACL");
  EXPECT_EQ(call("plugin:window|set_size", "{}").text, "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(call("plugin:shell|open", "{}").text, "Command plugin:shell|open not allowed by ACL");
  EXPECT_EQ(call("plugin:FS|exists", "{}").text, "Command plugin:FS|exists not allowed by ACL");
  EXPECT_EQ(call("plugin:menu|new", "{}").text, "command not supported by this shell: plugin:menu|new");
}

TEST(Capability, GrantsExactlyTheListedServiceCommands) {
  const auto& capability = config::default_capability();
  EXPECT_EQ(capability.granted_count(), 122u);
  EXPECT_TRUE(capability.grants_command("fs", "write_text_file"));
  EXPECT_TRUE(capability.grants_command("window", "destroy"));
  EXPECT_FALSE(capability.grants_command("window", "set_title"));
  EXPECT_FALSE(capability.grants_command("dialog", "ask"));
  EXPECT_FALSE(capability.grants_command("shell", "open"));
}

}  // namespace
}  // namespace zelk
