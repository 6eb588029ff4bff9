#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace zelk {

// Key presses the window has handed to the web view. The web view passes keys to the page one at a
// time but a click at once, so a click can reach the page ahead of keys typed before it; the page
// compares this count with the key presses it has handled to know when none is left in the queue.
void install_key_press_count(GtkWidget* web_view);

// Read from any thread.
std::uint64_t key_presses_seen();

}  // namespace zelk
