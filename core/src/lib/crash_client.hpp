// Our client of the crash-report service (Sentry's protocol): the project key (DSN), the
// settings start-up gives it, events sent as envelopes over HTTPS on a transport thread of its
// own, and fatal errors (fatal signals, std::terminate, capture_fatal) reported and flushed for
// at most 2 seconds before the process ends with exit code 101.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/result.hpp"

namespace torvane::crash {

// The transport thread's name; the system keeps its first 15 characters.
inline constexpr std::string_view kTransportThread = "sentry-transport";

struct Dsn {
  std::string scheme;      // "https" (or "http")
  std::string public_key;  // 32 hex digits in the service's keys
  std::string host;        // with ":port" when one is given
  std::string path;        // before the project number, "" or "/prefix"
  std::string project_id;  // digits
  // <scheme>://<host><path>/api/<project>/envelope/
  std::string envelope_url() const;
  std::string auth_header() const;
};

// "<scheme>://<public key>[:<secret>]@<host>[:<port>][/<path>]/<project>"
Result<Dsn> parse_dsn(std::string_view text);

struct Options {
  std::optional<Dsn> dsn;  // none: the client is off
  std::string release;
  std::string environment;
  std::string http_proxy;   // empty: none
  std::string https_proxy;  // empty: none
  double sample_rate = 1.0;
  std::size_t max_breadcrumbs = 100;
  std::chrono::milliseconds shutdown_timeout{2000};
  // The proxy for the DSN's scheme ("" for none).
  std::string proxy() const;
};

using Env = std::function<std::optional<std::string>(const char*)>;
Env process_env();

// The settings start-up builds: the built-in key, else SENTRY_DSN (which, unset or unparsable,
// leaves the client off); release; environment from SENTRY_ENVIRONMENT else "production";
// proxies from HTTP_PROXY / http_proxy and HTTPS_PROXY / https_proxy (else the plain one). A
// built-in key that does not parse is an error: "invalid value for DSN: <why>".
Result<Options> options_from(std::string_view built_in_dsn, std::string_view release, const Env& env);

// One breadcrumb for the next events (the last `max_breadcrumbs` are kept).
void add_breadcrumb(std::string_view category, std::string_view message);

// An event of `level` for an error of `type` with text `value` (texts that look like tokens or
// keys are masked), with the process's contexts, the breadcrumbs and, when `with_stack`, the
// calling thread's stack.
nlohmann::json make_event(const Options& options, std::string_view level, std::string_view type,
                          std::string_view value, bool with_stack);

// The envelope of one event: header line, item header line, the event.
std::string make_envelope(const Dsn& dsn, const nlohmann::json& event);

// Masks bearer tokens, token parameters and sealed values in a text bound for a report.
std::string scrub(std::string_view text);

// The running client (null before start or while off).
class Client;
Client* current();

// Starts the client with `options` (replacing a running one is not supported); installs the
// fatal-signal and terminate handlers when `handlers`.
void start(Options options, bool handlers);
// Queues an event; answers false when the client is off.
bool capture(nlohmann::json event);
// Waits up to `timeout` for queued events to be sent; answers whether all were.
bool flush(std::chrono::milliseconds timeout);

}  // namespace torvane::crash
