/*
 * Checks that compact JSON text is laid out with two-space indentation, and that anything else is
 * refused. Each test feeds a table of texts to indent_compact_json and looks at the two results it
 * returns: the text, absent on refusal, and too_deep, which tells excessive nesting from text that
 * is not compact JSON.
 */
#include "commands/json_indent.hpp"
#include "commands/strict_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

// Each pair: JSON.stringify(value) and JSON.stringify(value, null, 2), as the page's engine gives them.
TEST(JsonIndent, LaysOutCompactTextAsThePageWouldWithTwoSpaces) {
  // Empty containers stay on one line at any depth shown here. Brackets, commas and colons inside
  // strings cause no line breaks, and escapes and number spellings such as 1e+21 are copied as
  // they stand.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"nodes\":[],\"edges\":[]}", "{\n  \"nodes\": [],\n  \"edges\": []\n}"},
      {"{\"a\":{},\"b\":[],\"c\":[{}],\"d\":[[]]}",
       "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": [\n    {}\n  ],\n  \"d\": [\n    []\n  ]\n}"},
      {"{\"s\":\"a,b:{[\\\"]}\\\\\\\\\",\"t\":\"\xe2"
       "\x80"
       "\xa8"
       "x\\u0001\",\"u\":\"\\ud800\",\"n\":[0,1e+21,1e-7,0.1,null,true,false]}",
       "{\n  \"s\": \"a,b:{[\\\"]}\\\\\\\\\",\n  \"t\": \"\xe2"
       "\x80"
       "\xa8"
       "x\\u0001\",\n  \"u\": \"\\ud800\",\n  \"n\": [\n    0,\n    1e+21,\n    1e-7,\n    0.1,\n    null,\n    "
       "true,\n    false\n  ]\n}"},
      {"{\"nodes\":[{\"id\":\"n1\",\"x\":1.5,\"tags\":[\"a\",\"b\"],\"meta\":{\"k\":{}}}],\"edges\":[{\"id\":\"e\","
       "\"source\":\"n1\"}]}",
       "{\n  \"nodes\": [\n    {\n      \"id\": \"n1\",\n      \"x\": 1.5,\n      \"tags\": [\n        \"a\",\n        "
       "\"b\"\n      ],\n      \"meta\": {\n        \"k\": {}\n      }\n    }\n  ],\n  \"edges\": [\n    {\n      "
       "\"id\": \"e\",\n      \"source\": \"n1\"\n    }\n  ]\n}"},
      {"\"top\"", "\"top\""},
      {"5", "5"},
      {"[1,[2,[3]]]", "[\n  1,\n  [\n    2,\n    [\n      3\n    ]\n  ]\n]"},
  };
  for (const auto& [compact, laid_out] : cases) EXPECT_EQ(indent_compact_json(compact).text, laid_out) << compact;
}

TEST(JsonIndent, RefusesTextThatIsNotCompactJson) {
  // Some of these are valid JSON and are refused only for their blanks: the space after the colon
  // and the final newline. The others are unbalanced, unterminated or hold more than one value.
  for (const char* text :
       {"", "{\"a\": 1}", "{\"a\":1", "{\"a\":[1}", "[1]]", "{\"a\":\"open}", "1,2", "[\"a\":1]", "{\"a\":1}\n"}) {
    const CompactLayout layout = indent_compact_json(text);
    EXPECT_EQ(layout.text, std::nullopt) << text;
    EXPECT_FALSE(layout.too_deep) << text;
  }
}

// The limit is the strict reader's: 127 levels, empty containers included. Past it the text is
// still read through, so text that is not compact either stays refused as such.
TEST(JsonIndent, RefusesNestingPastTheStrictReadersLimit) {
  // The innermost container counts as a level, so only levels - 1 brackets are put around it:
  // deep(3, "[]") gives [[[]]].
  const auto deep = [](int levels, std::string_view innermost) {
    return std::string(static_cast<std::size_t>(levels - 1), '[') + std::string(innermost) +
           std::string(static_cast<std::size_t>(levels - 1), ']');
  };
  struct Case {
    std::string text;
    bool laid_out;
    bool too_deep;
  };
  // In the last row the object adds one level around arrays that already reach the limit. The
  // three rows before it are both too deep and malformed, and there the malformed text decides:
  // too_deep stays false.
  const std::vector<Case> cases = {
      {deep(kMaxJsonNesting, "[]"), true, false},
      {deep(kMaxJsonNesting, "{}"), true, false},
      {deep(kMaxJsonNesting + 1, "[]"), false, true},
      {deep(kMaxJsonNesting + 1, "[1]"), false, true},
      {deep(kMaxJsonNesting + 1, "[]") + "]", false, false},
      {deep(kMaxJsonNesting + 1, "[1, 2]"), false, false},
      {deep(kMaxJsonNesting + 1, "[\"open"), false, false},
      {"{\"a\":" + deep(kMaxJsonNesting, "[]") + "}", false, true},
  };
  for (const Case& c : cases) {
    const CompactLayout layout = indent_compact_json(c.text);
    EXPECT_EQ(layout.text.has_value(), c.laid_out) << c.text;
    EXPECT_EQ(layout.too_deep, c.too_deep) << c.text;
  }
}

}  // namespace
}  // namespace zelk
