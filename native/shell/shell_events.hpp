#pragma once

// Events the host delivers to the page through the bridge's `listen`.
namespace zelk::shell_events {

// The user asked to close the window; payload {}. Held while a listener exists: the page
// closes it with plugin:window|close or plugin:window|destroy, or keeps it open.
inline constexpr const char* kCloseRequested = "zelk://close-requested";
// A drag of files from the system: payload {paths: [absolute paths], position: {x, y}} in the
// web view's CSS pixels. Leave has payload {}.
inline constexpr const char* kDragEnter = "zelk://drag-enter";
inline constexpr const char* kDragOver = "zelk://drag-over";
inline constexpr const char* kDragDrop = "zelk://drag-drop";
inline constexpr const char* kDragLeave = "zelk://drag-leave";

}  // namespace zelk::shell_events
