/*
 * Sends calls through BridgeRouter the way a page would and checks the single answer each one
 * gets. The router judges the caller first, then the arguments, and hands the call to the
 * CommandDispatcher or, for names of the form plugin:service|command, to the ServiceTable. Command
 * bodies run on worker pools while the test waits for the answer. Further tests cover the
 * capability list, strict base64 decoding and the separate lane for long commands.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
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
  // Members are initialised in the order they are declared, so this has to stay below scopes and
  // paths, which it is built from.
  CommandServices services{.scopes = scopes, .paths = paths};
  WorkerPool pool{2};
  WorkerPool long_lane{1};
  // Counts command bodies that really ran, so a test can tell a refusal before the body from an
  // error inside it. It is atomic because bodies run on pool threads.
  std::atomic<int> bodies_run{0};
  // Empty until SetUp has filled the registry. The router is built from the dispatcher and the
  // table, so it is declared last and destroyed first.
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
                          // Joins both arguments, so the answer shows that each value arrived
                          // under its own key.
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
                          // A negative start makes the body throw, which lets a test see how an
                          // exception becomes error text.
                          if (args.number("startSeconds") < 0) throw std::runtime_error("boom");
                          // Answers a number, so fractional arguments can be followed to the
                          // result: 3.5 - 1 gives 2.5.
                          return CommandResult::ok(args.number("endSeconds") - args.number("startSeconds"));
                        }});
    dispatcher.emplace(std::move(registry), services, pool, long_lane);
    // The one service command with a handler here. It answers true without looking at its
    // arguments.
    table.add("fs", "exists", [](ServiceRequest request) { request.respond(CommandResult::ok(true)); });
    router.emplace(config::default_capability(), *dispatcher, table,
                   [](const std::string& uri) { return uri.rfind("zelk://localhost/", 0) == 0; });
  }

  struct Answer {
    bool ok;
    std::string text;  // compact JSON or the error text
  };

  // Routes one call and waits until it is answered. The defaults describe the app's own page in
  // the main window, so a test names only what it wants to differ. The callback writes to locals
  // of this function, which is why the wait comes before the return.
  Answer call(const std::string& command, const std::string& args, const std::string& page = "zelk://localhost/",
              const std::string& window = "main", bool from_main_frame_bridge = true) {
    std::optional<Answer> answer;
    int answers = 0;
    router->route(RoutedCall{.command = command,
                             .args_json = args,
                             .binary_key = std::nullopt,
                             .binary = {},
                             .origin = {.window_label = window,
                                        .page_uri = page,
                                        .from_main_frame_bridge = from_main_frame_bridge},
                             .respond = [&](const CommandResult& result) {
                               ++answers;
                               // The value is kept as JSON, so a string result shows its quotes:
                               // m=k is compared as "m=k" with them.
                               answer = result.is_ok() ? Answer{true, result.value().dump()}
                                                       : Answer{false, result.error_text()};
                             }});
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
    // Catches a second answer that has arrived by the time the wait ends.
    EXPECT_EQ(answers, 1);
    return answer.value_or(Answer{false, "no answer"});
  }
};

// Unknown keys are ignored, while a missing key, a null and a wrong type each get their own text
// naming the argument. The string "1" is not converted to a number. Command names match exactly:
// another case or one extra letter is not found. An exception from a body is prefixed with the
// command's own label.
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

// The arguments are not JSON, so decoding them first would give a different error; "not allowed"
// shows that the caller is judged earlier. Each row departs from the accepted caller in one
// respect: page, window or bridge.
TEST_F(RouterFixture, RefusesForeignCallersBeforeDecoding) {
  struct Caller {
    std::string page, window;
    bool from_main_frame_bridge;
  };
  // The last row: a frame of the app's own page without the main frame's bridge secret.
  for (const auto& [page, window, bridge] : std::vector<Caller>{{"https://example.com/", "main", true},
                                                                {"zelk://localhost.evil/", "main", true},
                                                                {"zelk://localhost/", "other", true},
                                                                {"zelk://localhost/", "main", false}}) {
    SCOPED_TRACE(page + " " + window);
    Answer own = call("set_model_api_key", "not even json", page, window, bridge);
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.text.find("not allowed"), std::string::npos);
    EXPECT_NE(call("plugin:fs|exists", R"({"path":"/x"})", page, window, bridge).text.find("not allowed"),
              std::string::npos);
  }
  // No refused call may reach a command body.
  EXPECT_EQ(bodies_run.load(), 0);
}

// Three outcomes are told apart: granted with a handler answers, not granted is refused by the
// ACL, and granted without a handler, like menu|new, is reported as unsupported. Service names are
// case sensitive, so FS is not fs.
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
  // Pins the size of the whole list, so a grant added or removed anywhere else shows up here;
  // change the number together with the list.
  EXPECT_EQ(capability.granted_count(), 122u);
  EXPECT_TRUE(capability.grants_command("fs", "write_text_file"));
  EXPECT_TRUE(capability.grants_command("window", "destroy"));
  EXPECT_FALSE(capability.grants_command("window", "set_title"));
  EXPECT_FALSE(capability.grants_command("dialog", "ask"));
  EXPECT_FALSE(capability.grants_command("shell", "open"));
}

// Arguments nested deeper than the strict reader allows are refused before any tree is built.
TEST_F(RouterFixture, RefusesArgumentsNestedTooDeeply) {
  // The outer object counts as one level, so depth - 1 arrays are added: nested(127) is one object
  // around 126 arrays, the deepest that is accepted.
  const auto nested = [](int depth) {
    return R"({"modelId":"m","value":"k","x":)" + std::string(static_cast<std::size_t>(depth) - 1, '[') +
           std::string(static_cast<std::size_t>(depth) - 1, ']') + "}";
  };
  EXPECT_TRUE(call("set_model_api_key", nested(127)).ok);
  // Registered commands and service commands must both be refused with the same text.
  for (const std::string command : {"set_model_api_key", "plugin:fs|exists"}) {
    // 128 is the first depth refused; 80,000 shows that far deeper input gets the same plain
    // error.
    for (int depth : {128, 80'000}) {
      Answer answer = call(command, nested(depth));
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, "invalid args for command " + command + ": nested too deeply");
    }
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(call("set_model_api_key", R"({"modelId":"[[[[\"{{{{","value":")" + std::string(500, '[') + "\"}").ok);
  // Only the two accepted calls ran: depth 127 and the one with brackets inside strings.
  EXPECT_EQ(bodies_run.load(), 2);
}

// Empty text is valid and gives zero bytes, which is not the same as nullopt, the refusal. Refused
// are missing, short or excess padding, padding before the end, unused bits that are not zero,
// whitespace including a final newline, and the URL alphabet with - and _.
TEST(BridgeBytes, OnlyPaddedStandardBase64Decodes) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::string()},          {"AH//", std::string("\x00\x7f\xff", 3)},
      {"YQ==", std::string("a")},   {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")}, {"YQ", std::nullopt},
      {"YQ=", std::nullopt},        {"Y===", std::nullopt},
      {"YR==", std::nullopt},       {"YW=j", std::nullopt},
      {"YQ==YWJj", std::nullopt},   {"YW J", std::nullopt},
      {"YW-_", std::nullopt},       {"YWJj\n", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode_base64_strict(text), bytes) << text;
}

// Long commands queue on their own lane: with it full and more waiting, a short call still
// answers at once, and the queued long calls all run once the lane drains.
TEST(CommandLanes, LongCommandsNeverHoldShortThreads) {
  ShellScopes scopes;
  AppPaths paths;
  WorkerPool short_lane{1};
  // A single worker: the first long call occupies it and the other two have to queue.
  WorkerPool long_lane{1};
  std::atomic<bool> release{false};
  std::atomic<int> long_started{0};
  CommandRegistry registry;
  registry.push_back({"trim_video", {}, "视频裁剪",
                      [&](const CommandArgs&, CommandServices&) {
                        // Counted before the wait, so a body that is running but blocked is
                        // already visible.
                        ++long_started;
                        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        return CommandResult::ok();
                      },
                      CommandLane::Long});
  // Names no lane, unlike the entry above, and is expected to run on the short one.
  registry.push_back({"get_model_api_key", {}, "读取密钥",
                      [](const CommandArgs&, CommandServices&) { return CommandResult::ok("key"); }});
  CommandDispatcher dispatcher(std::move(registry), CommandServices{.scopes = scopes, .paths = paths}, short_lane,
                               long_lane);
  int long_answers = 0;
  for (int i = 0; i < 3; ++i)
    dispatcher.dispatch_command("trim_video", Json::object(), [&](const CommandResult&) { ++long_answers; });
  // Waits until a long body really holds the worker; otherwise the short call could be answered
  // before the lane was full.
  ASSERT_TRUE(spin_until([&] { return long_started == 1; }));

  bool short_answered = false;
  dispatcher.dispatch_command("get_model_api_key", Json::object(), [&](const CommandResult&) { short_answered = true; });
  // The long body is still blocked here, so the short answer cannot have waited for it.
  EXPECT_TRUE(spin_until([&] { return short_answered; }, std::chrono::seconds(2)));
  // Had a queued long call been given a thread elsewhere, this count would be above 1.
  EXPECT_EQ(long_started.load(), 1) << "the long lane stays bounded";
  EXPECT_EQ(long_answers, 0);

  // Long bodies loop until this is set, so none can finish earlier; once it is, the three run one
  // after another.
  release = true;
  EXPECT_TRUE(spin_until([&] { return long_answers == 3; }));
}

}  // namespace
}  // namespace zelk
