/*
 * Implements a small crash-report client. Settings come from the built-in key or the environment.
 * Events are built as JSON with scrubbed text, breadcrumbs, system contexts and optionally a
 * stack, then wrapped into a three-line envelope. Envelopes are queued on a single Client whose
 * detached thread POSTs them one at a time. start creates that Client once and stores it in an
 * atomic pointer that nothing clears, so current, capture and flush read it without a lock from
 * any thread. Fatal signals and std::terminate go through report_and_exit, which queues one fatal
 * event, waits up to the shutdown timeout and exits with 101.
 */
#include "src/lib/crash_client.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <gnu/libc-version.h>
#include <pthread.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "src/lib/build_config.hpp"
#include "src/lib/config.hpp"
#include "src/lib/crash.hpp"
#include "src/lib/http_client.hpp"

namespace torvane::crash {

using nlohmann::json;

namespace {

// Empty text is rejected, so a host ending in ":" or an empty project segment fails instead of
// passing.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Builds 32 lower-case hex digits, each taken from the low four bits of one random_device draw. A
// new device is opened on each call.
std::string hex_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string id;
  for (int i = 0; i < 32; ++i) id.push_back(kHex[rd() & 0xF]);
  return id;
}

// Guards both crumbs and crumbs_max. The cap stays at 100 until start copies
// Options::max_breadcrumbs into it.
std::mutex crumbs_mutex;
std::deque<json> crumbs;
std::size_t crumbs_max = 100;

// Gives seconds since the epoch as a double with a microsecond fraction; for example, 1 500 000 µs
// gives 1.5.
double now_seconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

}  // namespace

// With an empty path, "/api" follows the host directly.
std::string Dsn::envelope_url() const { return scheme + "://" + host + path + "/api/" + project_id + "/envelope/"; }

std::string Dsn::auth_header() const {
  return "Sentry sentry_version=7, sentry_key=" + public_key + ", sentry_client=" + std::string(config::kPackageName) +
         "-native/" + std::string(config::kVersion);
}

Result<Dsn> parse_dsn(std::string_view text) {
  Dsn d;
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return Error{"relative URL without a base"};
  d.scheme = std::string(text.substr(0, sep));
  if (d.scheme != "https" && d.scheme != "http") return Error{"unsupported scheme " + d.scheme};
  std::string_view rest = text.substr(sep + 3);
  if (auto frag = rest.find_first_of("?#"); frag != std::string_view::npos) rest = rest.substr(0, frag);
  const auto at = rest.find('@');
  const auto first_slash = rest.find('/');
  // The '@' must come before the first slash, so an '@' that appears only in the path does not
  // count as credentials.
  if (at == std::string_view::npos || (first_slash != std::string_view::npos && at > first_slash)) {
    return Error{"missing public key"};
  }
  std::string_view user = rest.substr(0, at);
  if (auto colon = user.find(':'); colon != std::string_view::npos) user = user.substr(0, colon);
  if (user.empty()) return Error{"missing public key"};
  d.public_key = std::string(user);
  rest = rest.substr(at + 1);
  const auto slash = rest.find('/');
  d.host = std::string(rest.substr(0, slash));
  if (d.host.empty() || d.host.front() == ':') return Error{"empty host"};
  // The check is skipped when the host contains ']', because a bracketed IPv6 literal has colons
  // of its own. Otherwise everything after the last colon must be digits, so "h:" fails as an
  // invalid port.
  if (auto colon = d.host.rfind(':'); colon != std::string::npos && d.host.find(']') == std::string::npos) {
    if (!all_digits(std::string_view(d.host).substr(colon + 1))) return Error{"invalid port number"};
  }
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto last = path.rfind('/');
  // A DSN with no path, or with only slashes, has no project segment.
  if (path.empty() || last == std::string_view::npos) return Error{"missing project id"};
  d.project_id = std::string(path.substr(last + 1));
  if (!all_digits(d.project_id)) return Error{"invalid project id"};
  d.path = std::string(path.substr(0, last));
  return d;
}

std::string Options::proxy() const {
  if (!dsn) return {};
  return dsn->scheme == "https" ? https_proxy : http_proxy;
}

Env process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

// A built-in key that does not parse is an error. An unparsable SENTRY_DSN only leaves dsn empty,
// and an empty one counts as unset. A SENTRY_ENVIRONMENT that is set but empty gives an empty
// environment, because value_or only covers the unset case.
Result<Options> options_from(std::string_view built_in_dsn, std::string_view release, const Env& env) {
  Options o;
  if (!built_in_dsn.empty()) {
    auto dsn = parse_dsn(built_in_dsn);
    if (!dsn) return Error{"invalid value for DSN: " + dsn.error()};
    o.dsn = std::move(*dsn);
  } else if (auto from_env = env("SENTRY_DSN"); from_env && !from_env->empty()) {
    if (auto dsn = parse_dsn(*from_env)) o.dsn = std::move(*dsn);
  }
  o.release = std::string(release);
  o.environment = env("SENTRY_ENVIRONMENT").value_or("production");
  // Answers the first non-empty variable in the order listed, so the upper-case name wins over the
  // lower-case one.
  auto first = [&](std::initializer_list<const char*> names) -> std::string {
    for (const char* n : names) {
      if (auto v = env(n); v && !v->empty()) return *v;
    }
    return {};
  };
  o.http_proxy = first({"HTTP_PROXY", "http_proxy"});
  o.https_proxy = first({"HTTPS_PROXY", "https_proxy"});
  if (o.https_proxy.empty()) o.https_proxy = o.http_proxy;
  return o;
}

// The message is scrubbed before it is stored. Once the cap is exceeded, the oldest breadcrumbs
// are dropped from the front.
void add_breadcrumb(std::string_view category, std::string_view message) {
  std::lock_guard lock(crumbs_mutex);
  crumbs.push_back(json{{"timestamp", now_seconds()}, {"category", category}, {"message", scrub(message)}});
  while (crumbs.size() > crumbs_max) crumbs.pop_front();
}

// For the bearer and name=value patterns, the captured prefix (group 1 or 2) is kept and only the
// value is replaced; for example, "password=abc" becomes "password=[Filtered]". A match of any
// other alternative is replaced whole.
std::string scrub(std::string_view text) {
  static const std::regex patterns(
      R"((Bearer\s+)[^\s"',;]+|((?:access_token|refresh_token|api_key|apikey|token|password)["']?\s*[=:]\s*["']?)[^\s"'&,;]+|tvsealed1:[A-Za-z0-9_\-]+|\bsk-[A-Za-z0-9_\-]{8,}|\beyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]*)",
      std::regex::icase);
  std::string out;
  std::string s(text);
  auto begin = std::sregex_iterator(s.begin(), s.end(), patterns);
  std::size_t pos = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    // Copies the untouched text between the end of the previous match and the start of this one.
    out.append(s, pos, static_cast<std::size_t>(m.position()) - pos);
    if (m[1].matched) out += m[1].str();
    else if (m[2].matched) out += m[2].str();
    out += "[Filtered]";
    pos = static_cast<std::size_t>(m.position() + m.length());
  }
  out.append(s, pos, std::string::npos);
  return out;
}

namespace {

// Takes at most 64 return addresses. A frame whose symbol contains this namespace's mangled prefix
// is skipped. A frame counts as in_app when the path of its loaded object contains "torvane". A
// frame dladdr cannot resolve keeps only its address.
json stack_frames() {
  void* addrs[64];
  const int n = backtrace(addrs, 64);
  json frames = json::array();
  // Innermost first from backtrace; the protocol lists the outermost first. Our own frames
  // (this client) are left out.
  for (int i = n - 1; i >= 0; --i) {
    json f;
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(addrs[i])));
    f["instruction_addr"] = buf;
    Dl_info info{};
    if (dladdr(addrs[i], &info) != 0) {
      if (info.dli_sname != nullptr) {
        if (std::strstr(info.dli_sname, "N7torvane5crash") != nullptr) continue;
        f["function"] = info.dli_sname;
      }
      if (info.dli_fname != nullptr) f["package"] = info.dli_fname;
      f["in_app"] = info.dli_fname != nullptr && std::strstr(info.dli_fname, "torvane") != nullptr;
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// The os and device contexts are present only when uname succeeds; the runtime context is always
// added.
json contexts() {
  json c;
  utsname u{};
  if (uname(&u) == 0) {
    c["os"] = {{"type", "os"}, {"name", "Linux"}, {"version", u.release}, {"kernel_version", u.version}};
    c["device"] = {{"type", "device"}, {"arch", u.machine}};
  }
  c["runtime"] = {{"type", "runtime"}, {"name", "glibc"}, {"version", gnu_get_libc_version()}};
  return c;
}

}  // namespace

// The mechanism type is "signalhandler" when a stack is wanted and "generic" otherwise, and it is
// always marked unhandled. Breadcrumbs are copied under their lock and are left out entirely when
// there are none.
json make_event(const Options& o, std::string_view level, std::string_view type, std::string_view value,
                bool with_stack) {
  json exc = {{"type", type},
              {"value", scrub(value)},
              {"mechanism", {{"type", with_stack ? "signalhandler" : "generic"}, {"handled", false}}}};
  if (with_stack) exc["stacktrace"] = {{"frames", stack_frames()}};
  json event = {{"event_id", hex_id()},
                {"timestamp", now_seconds()},
                {"platform", "native"},
                {"level", level},
                {"release", o.release},
                {"environment", o.environment},
                {"exception", {{"values", json::array({exc})}}},
                {"contexts", contexts()},
                {"sdk", {{"name", std::string(config::kPackageName) + ".native"}, {"version", std::string(config::kVersion)}}}};
  std::lock_guard lock(crumbs_mutex);
  if (!crumbs.empty()) event["breadcrumbs"] = {{"values", json(std::vector<json>(crumbs.begin(), crumbs.end()))}};
  return event;
}

// The header repeats the DSN without its secret. The item's length is the byte size of the
// serialized event, so the payload is dumped once and reused for both the length and the body.
std::string make_envelope(const Dsn& dsn, const json& event) {
  const std::string payload = event.dump();
  json header = {{"event_id", event.value("event_id", "")}, {"dsn", dsn.scheme + "://" + dsn.public_key + "@" + dsn.host + dsn.path + "/" + dsn.project_id}};
  json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
}

// The worker thread holds `this`, so a Client must outlive its thread; start creates one and never
// deletes it.
class Client {
 public:
  explicit Client(Options o) : options_(std::move(o)) {
    thread_ = std::thread([this] { loop(); });
    thread_.detach();  // never joined: a normal end does not wait for queued reports
  }
  const Options& options() const { return options_; }

  void enqueue(std::string envelope) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(envelope));
    }
    wake_.notify_all();
  }

  // Answers false if the timeout passes first. sending_ counts an envelope already taken off the
  // queue, so an empty queue alone does not yet count as idle.
  bool flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && sending_ == 0; });
  }

 private:
  void loop() {
    const std::string os_name(kTransportThread.substr(0, 15));
    pthread_setname_np(pthread_self(), os_name.c_str());
    for (;;) {
      std::string envelope;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        envelope = std::move(queue_.front());
        queue_.pop_front();
        // Incremented under the same lock as the pop, so flush never sees an empty queue while a
        // send is still pending.
        ++sending_;
      }
      HttpRequest req;
      req.method = "POST";
      req.url = options_.dsn->envelope_url();
      req.body = std::move(envelope);
      req.timeout_ms = 30000;
      req.connect_timeout_ms = 10000;
      req.proxy = options_.proxy();  // "" keeps libcurl from reading other variables
      req.headers = {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", options_.dsn->auth_header()}};
      (void)http_request(req);  // a report that cannot be delivered is dropped, never retried
      {
        std::lock_guard lock(mutex_);
        --sending_;
      }
      idle_.notify_all();
    }
  }

  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  int sending_ = 0;
  std::thread thread_;
};

namespace {

// Set once by start and then read by the handlers, capture, flush and current.
std::atomic<Client*> running{nullptr};

// The SIGALRM handler behind the watchdog in report_and_exit.
void exit_now(int) { _exit(101); }

std::string signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGILL: return "Illegal instruction";
    case SIGFPE: return "Floating point exception";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Reports the fatal error and ends the process with 101. What runs here is not all
// async-signal-safe; a watchdog ends the process should it hang.
[[noreturn]] void report_and_exit(std::string_view type, std::string_view text, bool stack) {
  // A second fatal error, whether raised while reporting or on another thread, exits at once
  // instead of reporting again.
  static std::atomic<bool> entered{false};
  if (entered.exchange(true)) _exit(101);
  ::signal(SIGALRM, exit_now);
  ::alarm(3);
  // With the default 2 s shutdown timeout, the flush ends before the 3 s alarm fires. Without a
  // client, the process exits straight away.
  if (Client* c = running.load()) {
    c->enqueue(make_envelope(*c->options().dsn, make_event(c->options(), "fatal", type, text, stack)));
    c->flush(c->options().shutdown_timeout);
  }
  _exit(101);
}

void on_fatal_signal(int sig, siginfo_t*, void*) { report_and_exit(signal_name(sig), signal_text(sig), true); }

// Rethrows the pending exception only to read its what() text. The text goes to standard error
// before it is reported.
void on_terminate() {
  std::string text = "terminate called without an active exception";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      text = std::string("terminate called after throwing: ") + ex.what();
    } catch (...) {
      text = "terminate called after throwing a non-standard exception";
    }
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  report_and_exit("terminate", text, true);
}

// The 64 KiB alternate stack is static so that it outlives this call. SA_ONSTACK runs the handler
// on that stack, and all five signals share the one handler.
void install_handlers() {
  // Room to report a stack overflow of the main thread.
  static std::vector<char> alt(64 * 1024);
  stack_t ss{};
  ss.ss_sp = alt.data();
  ss.ss_size = alt.size();
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &sa, nullptr);
  std::set_terminate(on_terminate);
  // backtrace() loads its unwinder on first use; do that now, not inside a crash.
  void* warm[2];
  backtrace(warm, 2);
}

}  // namespace

Client* current() { return running.load(); }

// The breadcrumb cap is applied even when there is no DSN. A second call changes only the cap and
// keeps the first client.
void start(Options options, bool handlers) {
  {
    std::lock_guard lock(crumbs_mutex);
    crumbs_max = options.max_breadcrumbs;
  }
  if (!options.dsn || running.load() != nullptr) return;
  // Kept for the life of the process on purpose (see Client).
  running.store(new Client(std::move(options)));
  if (handlers) install_handlers();
}

bool capture(json event) {
  Client* c = running.load();
  if (c == nullptr) return false;
  // An event dropped by sampling still answers true. For example, with a rate of 0.25 only draws
  // below 0.25 are sent.
  if (c->options().sample_rate < 1.0) {
    static thread_local std::mt19937 gen{std::random_device{}()};
    if (std::uniform_real_distribution<double>(0, 1)(gen) >= c->options().sample_rate) return true;
  }
  c->enqueue(make_envelope(*c->options().dsn, event));
  return true;
}

// Answers true when there is no client, since nothing is queued.
bool flush(std::chrono::milliseconds timeout) {
  Client* c = running.load();
  return c == nullptr || c->flush(timeout);
}

}  // namespace torvane::crash

namespace torvane {

namespace {
const std::string& release_name() {
  static const std::string name = std::string(config::kPackageName) + "@" + std::string(config::kVersion);
  return name;
}
}  // namespace

// An error from options_from is returned unchanged. On success, the signal and terminate handlers
// are installed as well.
Result<Unit> start_crash_client() {
  auto options = crash::options_from(build_config::sentry_dsn(), release_name(), crash::process_env());
  if (!options) return std::move(options).take_error();
  crash::start(std::move(*options), true);
  return Unit{};
}

void capture_fatal(std::string_view message) {
  crash::Client* c = crash::current();
  if (c == nullptr) return;
  // Sent without a stack and not flushed here; close_crash_client does the waiting.
  crash::capture(crash::make_event(c->options(), "fatal", "fatal error", message, false));
}

void close_crash_client() {
  crash::Client* c = crash::current();
  // The flush result is ignored, and the client stays in place afterwards.
  if (c != nullptr) crash::flush(c->options().shutdown_timeout);
}

}  // namespace torvane
