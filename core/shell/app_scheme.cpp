/*
 * Serves the program's own URI scheme to WebKit: asset files for GET and HEAD, and command and
 * facility calls for POST. handle checks the host, the method and, for calls, that the request
 * comes from the main view's page, then either answers from the asset table or reads the body
 * through BodyRead, which turns it into a payload and passes it to route_call. route_call hands
 * the payload to the command queue or to a facility together with a settle function that writes
 * the reply on the main loop, so replies may come from any thread. Every response goes out through
 * finish.
 */
#include "shell/app_scheme.hpp"

#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <utility>

#include "bridge/json_text.hpp"
#include "shell/assets.hpp"
#include "shell/command_queue.hpp"
#include "shell/facilities.hpp"
#include "shell/gobject_ptr.hpp"
#include "src/lib/config.hpp"

namespace torvane {
namespace {

// After /invoke/ comes the percent-encoded command name; after /facility/ comes
// "facility/operation".
constexpr std::string_view kInvoke = "/invoke/";
constexpr std::string_view kFacility = "/facility/";

// substr clamps to the string's length, so a string shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Bytes that stay alive as long as the stream that carries them.
GBytes* bytes_of(std::string body) {
  // The heap string outlives this call; the GBytes free function deletes it when the last
  // reference goes, and its data pointer stays valid because the string is never changed.
  auto* owned = new std::string(std::move(body));  // freed with the GBytes
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

GBytes* bytes_of(std::shared_ptr<const std::string> shared) {
  // Keeps the shared string alive through a heap copy of the shared_ptr, so the body bytes
  // themselves are not copied.
  auto* owned = new std::shared_ptr<const std::string>(std::move(shared));  // freed with the GBytes
  return g_bytes_new_with_free_func((*owned)->data(), (*owned)->size(),
                                    [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                    owned);
}

// Consumes the caller's reference to body. Command replies pass a kind, which adds the kind header
// and marks them no-store; assets and errors get no-cache.
void finish(WebKitURISchemeRequest* request, guint status, const char* reason, const char* content_type,
            GBytes* body, const char* kind = nullptr) {
  const gsize size = g_bytes_get_size(body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  // The memory stream holds its own reference to the bytes, so the caller's one is dropped here.
  g_bytes_unref(body);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page reads the headers from this map, the type included.
  soup_message_headers_replace(headers, "Content-Type", content_type);
  soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
  soup_message_headers_replace(headers, "Cache-Control", kind ? "no-store" : "no-cache");
  if (kind) soup_message_headers_replace(headers, "X-Torvane-Kind", kind);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, guint status, const char* reason, std::string text) {
  finish(request, status, reason, "text/plain", bytes_of(std::move(text)));
}

void finish_reply(WebKitURISchemeRequest* request, const Reply& reply) {
  // A success names its reply kind in a header and is sent as raw bytes or JSON; a failure is a
  // 400 whose body is the error text quoted as a JSON string.
  if (reply.ok) {
    const std::string kind(reply_kind_name(reply.kind));
    finish(request, 200, "OK", reply.kind == ReplyKind::Bytes ? "application/octet-stream" : "application/json",
           bytes_of(reply.body), kind.c_str());
  } else {
    finish(request, 400, "Bad Request", "application/json", bytes_of(json::quoted(reply.body)));
  }
}

// A settle function for `request` that may be called on any thread; the answer is written on
// the main loop, where WebKit expects it.
std::function<void(Reply)> settle_on_main(WebKitURISchemeRequest* request) {
  // The reference keeps the request alive until the main-loop job has run; the destroy function
  // releases it and the job together.
  g_object_ref(request);
  return [request](Reply reply) {
    auto* job = new std::pair<WebKitURISchemeRequest*, Reply>(request, std::move(reply));  // freed below
    // A null context means the default main context: the job runs at once when the calling thread
    // owns that context, and is queued on it otherwise.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<std::pair<WebKitURISchemeRequest*, Reply>*>(data);
          finish_reply(j->first, j->second);
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) {
          auto* j = static_cast<std::pair<WebKitURISchemeRequest*, Reply>*>(data);
          g_object_unref(j->first);
          delete j;
        });
  };
}

}  // namespace

// Accepts exactly one slash with text on both sides: "library/list" gives "library" and "list",
// while "library/", "/list" and "a/b/c" are rejected.
bool split_facility_route(std::string_view route, std::string_view& facility, std::string_view& operation) {
  const auto slash = route.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == route.size()) return false;
  if (route.find('/', slash + 1) != std::string_view::npos) return false;
  facility = route.substr(0, slash);
  operation = route.substr(slash + 1);
  return true;
}

std::string AppScheme::page_uri() { return std::string(config::kAppOrigin) + "/index.html"; }

// The handler gets this object as its data and no destroy function, so the AppScheme must stay
// alive for as long as the context can send requests.
AppScheme::AppScheme(WebKitWebContext* context, const AssetTable& assets) : assets_(assets) {
  const std::string scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<AppScheme*>(self)->handle(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure and CORS-enabled lets the page use it like an https origin for its
  // own fetches.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// A call is accepted only when three things hold: it comes from the main view, that view currently
// shows a page under the app origin, and the Origin header is either absent or equal to that
// origin.
bool AppScheme::from_main_page(WebKitURISchemeRequest* request) const {
  if (main_view_ == nullptr || webkit_uri_scheme_request_get_web_view(request) != main_view_) return false;
  const char* page = webkit_web_view_get_uri(main_view_);
  const std::string origin(config::kAppOrigin);
  if (page == nullptr || !starts_with(page, origin + "/")) return false;
  // A frame of another origin inside our page would send its own Origin.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* sent = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return sent == nullptr || origin == sent;
}

void AppScheme::handle(WebKitURISchemeRequest* request) {
  // Only the one host: torvane-app://localhost/...
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  const bool our_host = uri != nullptr && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
  const std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (!our_host) {
    finish_text(request, 404, "Not Found", "unknown host");
    return;
  }
  const char* m = webkit_uri_scheme_request_get_http_method(request);
  // A request that reports no method is handled as GET.
  const std::string_view method = m ? m : "GET";
  // Calls are checked in order: method first, then the page's origin, then whether the queue and
  // facilities are set.
  if (starts_with(path, kInvoke) || starts_with(path, kFacility)) {
    if (method != "POST") {
      finish_text(request, 405, "Method Not Allowed", "method not allowed");
    } else if (!from_main_page(request)) {
      finish_text(request, 403, "Forbidden", "forbidden");
    } else if (commands_ == nullptr || facilities_ == nullptr) {
      // Answered as a quoted JSON error, the same shape as a failed reply, so the page reads it
      // the same way.
      finish(request, 400, "Bad Request", "application/json", bytes_of(json::quoted("the program is still starting")));
    } else {
      read_body(request, path);
    }
    return;
  }
  if (method != "GET" && method != "HEAD") {
    finish_text(request, 405, "Method Not Allowed", "method not allowed");
    return;
  }
  serve_asset(request, path);
}

void AppScheme::serve_asset(WebKitURISchemeRequest* request, std::string_view path) {
  auto asset = assets_.resolve(path);
  if (!asset) {
    finish_text(request, 404, "Not Found", asset.error());
    return;
  }
  finish(request, 200, "OK", asset->content_type.c_str(), bytes_of(asset->bytes));
}

// Reads a request body without a thread hop: non-blocking reads while the stream has data,
// an asynchronous read on the main loop whenever it would block.
struct AppScheme::BodyRead {
  // Needed only when the body is complete, to hand the payload to route_call.
  AppScheme* self;
  // Holds a reference to the request for as long as the read lasts.
  GObjectPtr<WebKitURISchemeRequest> request;
  std::string route;
  GObjectPtr<GInputStream> in;
  // The body collected so far, chunk by chunk.
  std::string data;

  void fail(const std::string& text) {
    finish(request.get(), 400, "Bad Request", "application/json", bytes_of(json::quoted(text)));
  }

  void done() {
    SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request.get());
    // libsoup gives the media type without parameters, so a charset or similar suffix does not
    // defeat the comparison.
    const char* type = h ? soup_message_headers_get_content_type(h, nullptr) : nullptr;
    const bool is_bytes = type != nullptr && std::strcmp(type, "application/octet-stream") == 0;
    auto payload = parse_payload(data, is_bytes);
    if (!payload) {
      fail(payload.error());
      return;
    }
    self->route_call(request.get(), route, std::move(*payload));
  }

  // Takes ownership of `this`.
  static void step(std::unique_ptr<BodyRead> r) {
    // 64 KiB on the stack, also used as the size of each asynchronous read.
    char buf[64 * 1024];
    // Streams that cannot be polled skip the loop and go straight to an asynchronous read.
    const bool pollable = G_IS_POLLABLE_INPUT_STREAM(r->in.get()) &&
                          g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(r->in.get()));
    // Drains whatever is ready: data is appended, zero is the end of the body, would-block falls
    // through to an asynchronous read, and any other error answers 400.
    while (pollable) {
      GError* error = nullptr;
      const gssize n =
          g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(r->in.get()), buf, sizeof buf, nullptr, &error);
      if (n > 0) {
        r->data.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) {
        r->done();
        return;
      }
      const bool would_block = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      if (!would_block) {
        r->fail(std::string("could not read the request: ") + error->message);
        g_error_free(error);
        return;
      }
      g_error_free(error);
      break;
    }
    GInputStream* in = r->in.get();
    // Ownership of the BodyRead passes into the callback data and is taken back by a unique_ptr
    // there, so each completion path frees it once.
    g_input_stream_read_bytes_async(
        in, sizeof buf, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<BodyRead> r(static_cast<BodyRead*>(data));
          GError* error = nullptr;
          GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
          if (chunk == nullptr) {
            r->fail(std::string("could not read the request: ") + error->message);
            g_error_free(error);
            return;
          }
          gsize size = 0;
          const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
          // An empty chunk marks the end of the stream.
          if (size == 0) {
            g_bytes_unref(chunk);
            r->done();
            return;
          }
          r->data.append(bytes, size);
          g_bytes_unref(chunk);
          // Goes back to non-blocking reads first; this runs from a main-loop callback, so the
          // stack does not deepen from one chunk to the next.
          step(std::move(r));
        },
        r.release());
  }
};

void AppScheme::read_body(WebKitURISchemeRequest* request, std::string route) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // Without a body the call gets the payload parsed from empty, non-byte input.
  if (body == nullptr) {
    auto payload = parse_payload("", false);
    route_call(request, route, std::move(*payload));
    return;
  }
  BodyRead::step(std::unique_ptr<BodyRead>(new BodyRead{
      this, GObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), std::move(route),
      GObjectPtr<GInputStream>(body), {}}));
}

void AppScheme::route_call(WebKitURISchemeRequest* request, const std::string& route, Payload payload) {
  std::string_view rest = route;
  if (starts_with(rest, kInvoke)) {
    // g_uri_unescape_string returns null for a malformed escape, which is answered with 400.
    char* name = g_uri_unescape_string(std::string(rest.substr(kInvoke.size())).c_str(), nullptr);
    if (name == nullptr) {
      finish(request, 400, "Bad Request", "application/json", bytes_of(json::quoted("malformed command name")));
      return;
    }
    // The name is freed right after submit returns, so submit must not keep the pointer.
    commands_->submit(name, std::move(payload), settle_on_main(request));
    g_free(name);
    return;
  }
  std::string_view facility, operation;
  // Whatever follows /facility/ must split into exactly one facility and one operation, otherwise
  // the request is answered 404.
  if (!split_facility_route(rest.substr(kFacility.size()), facility, operation)) {
    finish_text(request, 404, "Not Found", "no such facility operation");
    return;
  }
  facilities_->call(facility, operation, std::move(payload), settle_on_main(request));
}

}  // namespace torvane
