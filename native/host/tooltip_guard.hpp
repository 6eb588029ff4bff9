#pragma once

#include <gtk/gtk.h>

namespace zelk {

// When the web view's tooltip (the page's title text under the pointer) may show. A press, a
// scroll or a key hides it, and it stays hidden while the pointer is on the element pressed, so it
// never shows again over the menu or dialog that press opened. The web view reports a title only
// after its page has seen the pointer arrive, so a press made at once on arrival comes before the
// title of the element pressed: a title that turns up while the pointer is still where it pressed
// is taken as that element's and stays hidden; one that turns up elsewhere is a new element's.
class TooltipBlock {
 public:
  struct Point {
    double x;
    double y;
  };

  // `titled`: the view has a title under the pointer at the time of the event.
  void press(bool titled, Point at);
  // A drag ends away from where it pressed, often on what it opened: the block starts over there.
  void release(bool titled, Point at) { press(titled, at); }
  void scroll_or_key(bool titled);
  // The web view's title flag changed while the pointer was at `at`.
  void title_changed(bool titled, Point at);
  void pointer_left() { blocking_ = false; }

  bool blocking() const { return blocking_; }

 private:
  bool blocking_ = false;
  // whether the title of the element pressed has reached the view yet
  bool owner_known_ = false;
  Point pressed_at_{0, 0};
};

// Keeps the web view's tooltips to a TooltipBlock.
void install_tooltip_guard(GtkWidget* web_view);

}  // namespace zelk
