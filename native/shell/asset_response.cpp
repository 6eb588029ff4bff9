/*
 * Gives the web view its answer as a GIO stream plus a status and headers. For 200 and 206 that
 * stream is a small GInputStream subclass which owns a file descriptor and counts down the bytes
 * left in its range; otherwise it is a memory stream over the error text. The stream is settled
 * first, because a file that can't be opened changes the status, and with it the length, type and
 * headers set afterwards.
 */
#include "asset_response.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "../host/gobject_ptr.hpp"

namespace {

// A read-only stream over one byte range of an open file.
struct RangeStream {
  // Must stay the first member: GObject takes a pointer to the stream and a pointer to its parent
  // as the same address.
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 left;
};

struct RangeStreamClass {
  GInputStreamClass parent_class;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wpedantic"
// Defines range_stream_get_type and range_stream_parent_class, and expects range_stream_init and
// range_stream_class_init under exactly these names.
G_DEFINE_TYPE(RangeStream, range_stream, G_TYPE_INPUT_STREAM)
#pragma GCC diagnostic pop

RangeStream* as_range_stream(gpointer object) { return static_cast<RangeStream*>(object); }

gssize range_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  RangeStream* self = as_range_stream(stream);
  const gsize wanted = static_cast<gsize>(std::min<guint64>(count, self->left));
  // Zero tells the reader that the stream has ended, here because the range is used up.
  if (wanted == 0) return 0;
  for (;;) {
    // Reads at the stream's own offset, not at the descriptor's position. A short read is fine:
    // offset and left move by what came, and the reader asks again.
    const ssize_t got = ::pread(self->fd, buffer, wanted, static_cast<off_t>(self->offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved at once, since the calls that build the error may change errno.
      const int code = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
      return -1;
    }
    // A file cut short since the answer began ends the body where the file ends.
    if (got == 0) self->left = 0;
    self->offset += static_cast<guint64>(got);
    self->left -= static_cast<guint64>(got);
    return got;
  }
}

// Runs on close and again on finalize; the -1 keeps the second run from closing a number the
// process may have reused by then.
void close_file(RangeStream* self) {
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
}

gboolean range_stream_close(GInputStream* stream, GCancellable*, GError**) {
  close_file(as_range_stream(stream));
  return TRUE;
}

void range_stream_finalize(GObject* object) {
  close_file(as_range_stream(object));
  static_cast<GObjectClass*>(range_stream_parent_class)->finalize(object);
}

void range_stream_class_init(RangeStreamClass* klass) {
  klass->parent_class.parent_class.finalize = range_stream_finalize;
  GInputStreamClass* stream_class = &klass->parent_class;
  stream_class->read_fn = range_stream_read;
  stream_class->close_fn = range_stream_close;
}

void range_stream_init(RangeStream* self) {
  self->fd = -1;
  self->offset = 0;
  self->left = 0;
}

}  // namespace

namespace zelk {

GInputStream* open_file_range_stream(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  RangeStream* stream = as_range_stream(g_object_new(range_stream_get_type(), nullptr));
  stream->fd = fd;
  stream->offset = offset;
  stream->left = length;
  return &stream->parent;
}

void finish_asset_request(WebKitURISchemeRequest* request, AssetAnswer answer) {
  GObjectPtr<GInputStream> stream;
  gint64 length = 0;
  if (answer.status == 200 || answer.status == 206) {
    stream.reset(open_file_range_stream(answer.file, answer.offset, answer.length));
    length = static_cast<gint64>(answer.length);
    if (!stream) {
      // The file can vanish or become unreadable after it was resolved. Changing the status here,
      // before the headers are built, keeps Content-Range and the file's type off the error
      // answer.
      answer.status = 404;
      answer.error = "asset not found: " + answer.file.string();
    }
  }
  const bool serving = static_cast<bool>(stream);
  if (!serving) {
    GBytes* bytes = g_bytes_new(answer.error.data(), answer.error.size());
    stream.reset(g_memory_input_stream_new_from_bytes(bytes));
    // The memory stream keeps its own reference to the bytes, which are a copy of the error text.
    g_bytes_unref(bytes);
    length = static_cast<gint64>(answer.error.size());
  }
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), serving ? answer.content_type.c_str() : "text/plain");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : asset_answer_headers(answer))
    if (name != "Content-Type") soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace zelk
