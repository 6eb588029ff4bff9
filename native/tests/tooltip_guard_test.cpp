#include "host/tooltip_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

using Point = TooltipBlock::Point;

constexpr Point kButton{100, 40};
constexpr Point kShaken{102, 41};
constexpr Point kNextButton{100, 90};

// One step of what the view reports, in the order it reports it.
struct Step {
  enum Kind { Press, Release, ScrollOrKey, Title, Leave } kind;
  bool titled = false;
  Point at{0, 0};
};

Step press(bool titled, Point at) { return {Step::Press, titled, at}; }
Step release(bool titled, Point at) { return {Step::Release, titled, at}; }
Step scroll_or_key(bool titled) { return {Step::ScrollOrKey, titled, {0, 0}}; }
Step title(bool titled, Point at) { return {Step::Title, titled, at}; }
Step leave() { return {Step::Leave, false, {0, 0}}; }

struct Case {
  std::string name;
  std::vector<Step> steps;
  bool blocking;
};

class TooltipBlockTest : public testing::TestWithParam<Case> {};

TEST_P(TooltipBlockTest, EndsBlockingOrNot) {
  TooltipBlock block;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::Press:
        block.press(step.titled, step.at);
        break;
      case Step::Release:
        block.release(step.titled, step.at);
        break;
      case Step::ScrollOrKey:
        block.scroll_or_key(step.titled);
        break;
      case Step::Title:
        block.title_changed(step.titled, step.at);
        break;
      case Step::Leave:
        block.pointer_left();
        break;
    }
  }
  EXPECT_EQ(block.blocking(), GetParam().blocking);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TooltipBlockTest,
    testing::Values(Case{"NothingPressed", {title(true, kButton)}, false},
                    Case{"PressOnTitled", {title(true, kButton), press(true, kButton)}, true},
                    Case{"PressOnTitledThenLeavesIt",
                         {title(true, kButton), press(true, kButton), title(false, kNextButton)},
                         false},
                    // pressed at once on arrival: the pressed button's title comes after the press
                    Case{"TitleAfterPress", {press(false, kButton), title(true, kButton)}, true},
                    Case{"TitleAfterPressWithAShakenHand", {press(false, kButton), title(true, kShaken)}, true},
                    Case{"TitleAfterPressThenLeavesIt",
                         {press(false, kButton), title(true, kButton), title(false, kNextButton)},
                         false},
                    // a press on a bare spot, then a titled element reached elsewhere
                    Case{"PressOnBareThenTitledElsewhere", {press(false, kButton), title(true, kNextButton)}, false},
                    // a drag that opens a panel where it ends: the title that turns up there stays hidden
                    Case{"TitleWhereADragEnds",
                         {press(false, kButton), release(false, kNextButton), title(true, kNextButton)},
                         true},
                    Case{"PressOnBareStays", {press(false, kButton), title(false, kButton)}, true},
                    Case{"PressThenPointerLeavesView", {press(false, kButton), title(true, kButton), leave()}, false},
                    Case{"KeyOnTitled", {title(true, kButton), scroll_or_key(true)}, true},
                    // a scroll brings new elements under a resting pointer: their titles show
                    Case{"ScrollOnBareThenTitle", {scroll_or_key(false), title(true, kButton)}, false},
                    Case{"KeyOnTitledThenLeavesIt", {scroll_or_key(true), title(false, kButton)}, false}),
    [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace zelk
