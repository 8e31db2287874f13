// Development server: serves the embedded page and the same command library over HTTP on
// 127.0.0.1 only, for end-to-end tests in a browser and for scripted checks.
//
//   torvane-devserver [--port N] [--host 127.0.0.1]
//
// First line of standard output: http://127.0.0.1:PORT/?token=T
// POST /invoke/<command> with the JSON arguments (or raw bytes, Content-Type
// application/octet-stream) and the header X-Torvane-Token: T. Answers 200 with X-Torvane-Kind
// (json, text, null, bool, paths, bytes) or 400 with the rejection text as a JSON string.
// POST /facility/<facility>/<operation> reaches the shell's facility operations the same way.
// GET /events?token=T streams the events of the native side as server-sent events, each a
// message whose data is {"name":...,"payload":...}; events wait until a page is listening.
// POST /__test/emit/<name> (token required) emits an event with the JSON body as payload, so
// tests can exercise the page's listeners.
// Requests without the token, for another host, or from a foreign Origin get 403.
#include "shell/devserver.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "bridge/json_text.hpp"
#include "db/setup.hpp"
#include "shell/assets.hpp"
#include "shell/command_queue.hpp"
#include "shell/dev_app.hpp"
#include "shell/facilities.hpp"
#include "shell/gobject_ptr.hpp"
#include "src/lib/events.hpp"

namespace torvane {
namespace {

// Server-sent events to the pages listening on GET /events; held back while none listens.
class SseEvents : public EventSink {
 public:
  // Any thread may emit; the line is handed to the default main context, the only place where
  // clients_ and held_ are touched.
  void emit(std::string_view name, const nlohmann::json& payload) override {
    nlohmann::json message{{"name", name}, {"payload", payload}};
    auto* line = new std::string("data: " + message.dump() + "\n\n");  // owned by the callback
    // The callback runs at once when the caller already owns the default context and is queued
    // otherwise; either way, the destroy notify frees the string and the pair.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pair = static_cast<std::pair<SseEvents*, std::string*>*>(data);
          // deliver takes the text by move, leaving an empty string for the destroy notify to
          // free.
          pair->first->deliver(std::move(*pair->second));
          return G_SOURCE_REMOVE;
        },
        new std::pair<SseEvents*, std::string*>(this, line), [](gpointer data) {
          auto* pair = static_cast<std::pair<SseEvents*, std::string*>*>(data);
          delete pair->second;
          delete pair;
        });
  }

  // Main loop only.
  void attach(SoupServerMessage* msg) {
    auto* out = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(out, "text/event-stream", nullptr);
    soup_message_headers_replace(out, "Cache-Control", "no-cache");
    // The response is chunked and accumulation is off, so each appended event is sent and released
    // rather than kept for the life of the stream.
    soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, 200, nullptr);
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    soup_message_body_set_accumulate(body, FALSE);
    // A line starting with ':' is an SSE comment that EventSource ignores; writing it sends the
    // headers at once.
    write(msg, ": listening\n\n");
    // A finished stream leaves the set, so deliver never writes to a closed message.
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* m, gpointer self) {
      static_cast<SseEvents*>(self)->clients_.erase(m);
    }), this);
    clients_.insert(msg);
    // Held events go only to the first page that attaches, oldest first.
    while (!held_.empty()) {
      write(msg, held_.front());
      held_.pop_front();
    }
  }

 private:
  static constexpr std::size_t kMaxHeld = 1000;

  void deliver(std::string line) {
    if (clients_.empty()) {
      // Once 1000 events are held, each new one drops the oldest.
      if (held_.size() == kMaxHeld) held_.pop_front();
      held_.push_back(std::move(line));
      return;
    }
    for (SoupServerMessage* m : clients_) write(m, line);
  }

  static void write(SoupServerMessage* msg, std::string_view text) {
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, text.data(), text.size());
    // The message is paused between chunks; unpausing lets libsoup write the new one. The text is
    // copied, so the caller's buffer may go away.
    soup_server_message_unpause(msg);
  }

  std::set<SoupServerMessage*> clients_;
  std::deque<std::string> held_;
};

struct Server {
  std::unique_ptr<DevApp> app;
  SseEvents events;
  std::unique_ptr<CommandQueue> queue;
  std::string token;
  std::string origin;       // http://127.0.0.1:PORT
  std::string host_header;  // 127.0.0.1:PORT
  guint port = 0;
};

// Each character takes the low four bits of one random_device draw, so 32 characters carry 128
// bits.
std::string random_token() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t.push_back(kHex[rd() & 0xF]);
  return t;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // After the length check the loop always visits every byte, so the time taken does not depend on
  // where the texts differ.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void respond(SoupServerMessage* msg, guint status, const char* type, std::string_view body) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

// Loopback peers only, our own Host (no DNS rebinding) and no page of another origin.
bool allowed(Server& s, SoupServerMessage* msg) {
  auto* headers = soup_server_message_get_request_headers(msg);
  const char* host = soup_message_headers_get_one(headers, "Host");
  if (host == nullptr) return false;
  std::string_view h = host;
  if (h != s.host_header && h != "localhost:" + std::to_string(s.port)) return false;
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  if (origin != nullptr && std::string_view(origin) != s.origin &&
      std::string_view(origin) != "http://localhost:" + std::to_string(s.port)) {
    return false;
  }
  GSocketAddress* remote = soup_server_message_get_remote_address(msg);
  // Peers that are not IP sockets are refused.
  if (remote == nullptr || !G_IS_INET_SOCKET_ADDRESS(remote)) return false;
  GInetAddress* addr = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote));
  return g_inet_address_get_is_loopback(addr);
}

bool has_token(Server& s, SoupServerMessage* msg) {
  auto* headers = soup_server_message_get_request_headers(msg);
  const char* token = soup_message_headers_get_one(headers, "X-Torvane-Token");
  return token != nullptr && constant_time_equal(token, s.token);
}

void respond_reply(SoupServerMessage* m, const Reply& r) {
  if (r.ok) {
    auto* out = soup_server_message_get_response_headers(m);
    soup_message_headers_replace(out, "X-Torvane-Kind", std::string(reply_kind_name(r.kind)).c_str());
    // Bytes replies go out raw; every other kind is already JSON text in r.body.
    respond(m, 200, r.kind == ReplyKind::Bytes ? "application/octet-stream" : "application/json", r.body);
  } else {
    respond(m, 400, "application/json", json::quoted(r.body));
  }
}

// Settles a paused message with `reply` on the main loop, where libsoup expects it; `done`
// may run on any thread.
std::function<void(Reply)> finish_later(SoupServerMessage* msg) {
  // Pausing before the handler returns stops libsoup from answering. The extra reference keeps msg
  // alive until the reply has been written and the destroy notify drops it.
  soup_server_message_pause(msg);
  g_object_ref(msg);
  return [msg](Reply reply) {
    auto* boxed = new std::pair<SoupServerMessage*, Reply>(msg, std::move(reply));  // owned by the callback
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pair = static_cast<std::pair<SoupServerMessage*, Reply>*>(data);
          respond_reply(pair->first, pair->second);
          // Unpausing after the response is set lets libsoup send it.
          soup_server_message_unpause(pair->first);
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) {
          auto* pair = static_cast<std::pair<SoupServerMessage*, Reply>*>(data);
          g_object_unref(pair->first);
          delete pair;
        });
  };
}

Result<Payload> request_payload(SoupServerMessage* msg) {
  auto* headers = soup_server_message_get_request_headers(msg);
  SoupMessageBody* req = soup_server_message_get_request_body(msg);
  // Flattening joins the body's chunks; an empty body may give null data, which is read as an
  // empty text.
  GBytes* flat = soup_message_body_flatten(req);
  gsize len = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(flat, &len));
  const char* ctype = soup_message_headers_get_content_type(headers, nullptr);
  // The content-type lookup strips parameters, so only this exact type means raw bytes; any other
  // type, or none, is parsed as JSON.
  const bool is_bytes = ctype != nullptr && std::strcmp(ctype, "application/octet-stream") == 0;
  auto payload = parse_payload(std::string_view(data ? data : "", len), is_bytes);
  g_bytes_unref(flat);
  return payload;
}

void handle_invoke(Server& s, SoupServerMessage* msg, std::string_view name) {
  auto payload = request_payload(msg);
  if (!payload) {
    respond(msg, 400, "application/json", json::quoted(payload.error()));
    return;
  }
  // The answer comes later, from the command thread's done, through finish_later.
  s.queue->submit(std::string(name), std::move(*payload), finish_later(msg));
}

void handle_facility(Server& s, SoupServerMessage* msg, std::string_view rest) {
  const auto slash = rest.find('/');
  // Example: in "files/read" the slash is at 5, so facility "files" gets operation "read";
  // "files", "/read" and "files/" all answer 404. Text after a second slash stays part of the
  // operation.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) {
    respond(msg, 404, "text/plain", "no such facility operation");
    return;
  }
  auto payload = request_payload(msg);
  if (!payload) {
    respond(msg, 400, "application/json", json::quoted(payload.error()));
    return;
  }
  // Facility calls skip the command queue and go straight to the facility host.
  s.app->facilities()->call(rest.substr(0, slash), rest.substr(slash + 1), std::move(*payload), finish_later(msg));
}

void handle_test_emit(Server& s, SoupServerMessage* msg, std::string_view name) {
  auto payload = request_payload(msg);
  if (!payload) {
    respond(msg, 400, "application/json", json::quoted(payload.error()));
    return;
  }
  // The name arrives still percent-encoded in the path; g_uri_unescape_string returns null for a
  // malformed escape.
  char* decoded = g_uri_unescape_string(std::string(name).c_str(), nullptr);
  if (decoded == nullptr) {
    respond(msg, 400, "application/json", json::quoted("event name is not a valid escaped text"));
    return;
  }
  s.events.emit(decoded, payload->args);
  g_free(decoded);
  // The emit is only delivered or held, not awaited, so the test gets null at once.
  respond_reply(msg, Reply{true, ReplyKind::Null, "null"});
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer user) {
  auto& s = *static_cast<Server*>(user);
  if (!allowed(s, msg)) {
    respond(msg, 403, "text/plain", "forbidden");
    return;
  }
  const std::string_view method = soup_server_message_get_method(msg);
  const std::string_view p = path;
  constexpr std::string_view kInvoke = "/invoke/";
  constexpr std::string_view kFacility = "/facility/";
  constexpr std::string_view kTestEmit = "/__test/emit/";
  // On the three prefixed routes the method is checked before the token, so a GET gets 405 even
  // without a token.
  for (auto prefix : {kInvoke, kFacility, kTestEmit}) {
    if (p.substr(0, prefix.size()) != prefix) continue;
    if (method != "POST") {
      respond(msg, 405, "text/plain", "method not allowed");
    } else if (!has_token(s, msg)) {
      respond(msg, 403, "text/plain", "forbidden");
    } else if (prefix == kInvoke) {
      handle_invoke(s, msg, p.substr(prefix.size()));
    } else if (prefix == kFacility) {
      handle_facility(s, msg, p.substr(prefix.size()));
    } else {
      handle_test_emit(s, msg, p.substr(prefix.size()));
    }
    return;
  }
  if (p == "/events" && method == "GET") {
    // EventSource cannot send headers, so the token comes in the query.
    const char* t = query ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
    if (t == nullptr || !constant_time_equal(t, s.token)) {
      respond(msg, 403, "text/plain", "forbidden");
      return;
    }
    // attach leaves the response open; the message stays in clients_ until it finishes.
    s.events.attach(msg);
    return;
  }
  if (method != "GET" && method != "HEAD") {
    respond(msg, 405, "text/plain", "method not allowed");
    return;
  }
  // Everything else is a static file. resolve falls back to index.html, so a 404 means that page
  // is missing or an asset is damaged.
  auto asset = AssetTable::embedded().resolve(p);
  if (!asset) {
    respond(msg, 404, "text/plain", asset.error());
    return;
  }
  auto* out = soup_server_message_get_response_headers(msg);
  // no-cache makes the browser revalidate, so a rebuilt page shows on reload.
  soup_message_headers_replace(out, "Cache-Control", "no-cache");
  respond(msg, 200, asset->content_type.c_str(), *asset->bytes);
}

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost"; }

}  // namespace

int run_devserver(int argc, char** argv) {
  guint port = 0;
  std::string host = "127.0.0.1";
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      // strtoul yields 0 for a non-number, and port 0 lets the system pick a free port.
      port = static_cast<guint>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else {
      std::fprintf(stderr, "usage: torvane-devserver [--port N] [--host 127.0.0.1]\n");
      return 2;
    }
  }
  // The name is only checked; the server always binds the IPv4 loopback address below.
  if (!is_loopback_host(host)) {
    std::fprintf(stderr, "torvane-devserver: serves loopback only; %s is not 127.0.0.1\n", host.c_str());
    return 2;
  }

  Server s;
  s.app = std::make_unique<DevApp>();
  // The same start-up as the program up to the window: the setup hook, before anything is served.
  if (auto setup = app_setup(*s.app); !setup) {
    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", setup.error().c_str());
    return 101;
  }
  s.app->set_events(&s.events);
  s.app->make_services();
  s.queue = std::make_unique<CommandQueue>(*s.app);
  s.token = random_token();

  GObjectPtr<SoupServer> server(soup_server_new("server-header", "torvane-devserver", nullptr));
  // A null path makes this handler receive every request; &s stays valid for the whole loop.
  soup_server_add_handler(server.get(), nullptr, handle, &s, nullptr);
  GError* err = nullptr;
  GInetAddress* loop_addr = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* addr = g_inet_socket_address_new(loop_addr, port);
  g_object_unref(loop_addr);
  const gboolean listening = soup_server_listen(server.get(), addr, static_cast<SoupServerListenOptions>(0), &err);
  g_object_unref(addr);
  if (!listening) {
    std::fprintf(stderr, "torvane-devserver: %s\n", err->message);
    g_error_free(err);
    return 1;
  }
  GSList* uris = soup_server_get_uris(server.get());
  // The bound port is read back, so with port 0 the printed address and the Host and Origin checks
  // use the real port.
  s.port = uris ? static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  s.host_header = "127.0.0.1:" + std::to_string(s.port);
  s.origin = "http://" + s.host_header;
  s.app->set_page_origin(s.origin);

  std::printf("%s/?token=%s\n", s.origin.c_str(), s.token.c_str());
  // Flushed at once so a parent reading a pipe sees the address without waiting for the buffer to
  // fill.
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // The queue's destructor runs the calls already queued before it joins the thread.
  s.queue.reset();
  return 0;
}

}  // namespace torvane
