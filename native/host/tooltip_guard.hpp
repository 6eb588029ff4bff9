#pragma once

#include <gtk/gtk.h>

namespace zelk {

// The web view's tooltips (the page's title texts) behave as a browser's do: a press, a scroll or
// a key hides the tooltip under the pointer, and it stays hidden until the pointer has left the
// element that carries it. Otherwise the tooltip shows again over the menu or dialog just opened.
void install_tooltip_guard(GtkWidget* web_view);

}  // namespace zelk
