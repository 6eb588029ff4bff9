/*
 * Counts the web view's key-press events in one process-wide atomic that needs no lock.
 */
#include "key_presses.hpp"

#include <atomic>

namespace zelk {
namespace {

std::atomic<std::uint64_t> presses{0};

gboolean on_key_press(GtkWidget*, GdkEvent*, gpointer) {
  presses.fetch_add(1, std::memory_order_relaxed);
  // FALSE lets the web view still handle the key.
  return FALSE;
}

}  // namespace

void install_key_press_count(GtkWidget* web_view) {
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

std::uint64_t key_presses_seen() { return presses.load(std::memory_order_relaxed); }

}  // namespace zelk
