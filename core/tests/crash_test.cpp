// The native crash-report client: project keys, the settings start-up derives from the
// environment, envelopes, masking of secrets, and reports that reach a loopback server of the
// test's own, from a process that crashes (exit code 101), through a proxy, or not at all.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "src/lib/crash.hpp"
#include "src/lib/crash_client.hpp"
#include "support/loopback_http.hpp"
#include "support/test_support.hpp"

extern char** environ;

using namespace torvane;
using nlohmann::json;

namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

TEST(CrashDsn, ParsesTheServiceForm) {
  auto d = crash::parse_dsn(std::string("https://") + kKey + "@o4507.ingest.de.sentry.io/4508123456789012");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->public_key, kKey);
  EXPECT_EQ(d->host, "o4507.ingest.de.sentry.io");
  EXPECT_EQ(d->project_id, "4508123456789012");
  EXPECT_EQ(d->envelope_url(), "https://o4507.ingest.de.sentry.io/api/4508123456789012/envelope/");
  EXPECT_NE(d->auth_header().find(std::string("sentry_key=") + kKey), std::string::npos);

  auto p = crash::parse_dsn("http://key:secret@127.0.0.1:9000/prefix/sub/42/");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->public_key, "key");
  EXPECT_EQ(p->envelope_url(), "http://127.0.0.1:9000/prefix/sub/api/42/envelope/");

  for (const char* bad : {"", "not a dsn", "https://o1.ingest.sentry.io/42", "ftp://k@h/1", "https://k@/1",
                          "https://k@host", "https://k@host/", "https://k@host/abc", "https://k@host:x/1", "https://@host/1"}) {
    EXPECT_FALSE(crash::parse_dsn(bad).ok()) << bad;
  }
}

crash::Env env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(CrashOptions, FromBuildKeyAndEnvironment) {
  const std::string dsn = std::string("https://") + kKey + "@o1.ingest.sentry.io/42";
  auto o = crash::options_from(dsn, "torvane@0.1.10", env_of({}));
  ASSERT_TRUE(o.ok());
  EXPECT_TRUE(o->dsn.has_value());
  EXPECT_EQ(o->release, "torvane@0.1.10");
  EXPECT_EQ(o->environment, "production");
  EXPECT_EQ(o->max_breadcrumbs, 100u);
  EXPECT_EQ(o->shutdown_timeout, std::chrono::milliseconds(2000));
  EXPECT_EQ(o->proxy(), "");

  o = crash::options_from(dsn, "r", env_of({{"SENTRY_ENVIRONMENT", "staging"}}));
  EXPECT_EQ(o->environment, "staging");

  // Proxies: HTTPS_PROXY, else https_proxy, else the plain HTTP proxy.
  o = crash::options_from(dsn, "r", env_of({{"HTTP_PROXY", "http://p:1"}}));
  EXPECT_EQ(o->proxy(), "http://p:1");
  o = crash::options_from(dsn, "r", env_of({{"http_proxy", "http://lower:1"}}));
  EXPECT_EQ(o->proxy(), "http://lower:1");
  o = crash::options_from(dsn, "r", env_of({{"HTTP_PROXY", "http://p:1"}, {"https_proxy", "http://s:2"}}));
  EXPECT_EQ(o->proxy(), "http://s:2");
  o = crash::options_from(dsn, "r", env_of({{"HTTPS_PROXY", "http://S:3"}, {"https_proxy", "http://s:2"}}));
  EXPECT_EQ(o->proxy(), "http://S:3");

  // An empty built-in key falls back to SENTRY_DSN; unset or unparsable there: off, no error.
  o = crash::options_from("", "r", env_of({}));
  ASSERT_TRUE(o.ok());
  EXPECT_FALSE(o->dsn.has_value());
  o = crash::options_from("", "r", env_of({{"SENTRY_DSN", "nonsense"}}));
  ASSERT_TRUE(o.ok());
  EXPECT_FALSE(o->dsn.has_value());
  o = crash::options_from("", "r", env_of({{"SENTRY_DSN", dsn}}));
  EXPECT_TRUE(o->dsn.has_value());

  // A built-in key that does not parse stops start-up.
  o = crash::options_from("https://o1.ingest.sentry.io/42", "r", env_of({{"SENTRY_DSN", dsn}}));
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error().rfind("invalid value for DSN", 0), 0u) << o.error();
}

TEST(CrashEvents, EnvelopeCarriesTheEventWithItsLength) {
  auto o = *crash::options_from(std::string("https://") + kKey + "@h/7", "torvane@0.1.10", env_of({}));
  for (int i = 0; i < 150; ++i) crash::add_breadcrumb("test", "crumb " + std::to_string(i));
  const json event = crash::make_event(o, "fatal", "fatal error", "it broke", true);
  const std::string env = crash::make_envelope(*o.dsn, event);
  const auto l1 = env.find('\n');
  const auto l2 = env.find('\n', l1 + 1);
  const json header = json::parse(env.substr(0, l1));
  const json item = json::parse(env.substr(l1 + 1, l2 - l1 - 1));
  const std::string payload = env.substr(l2 + 1, env.size() - l2 - 2);
  EXPECT_EQ(header["event_id"], event["event_id"]);
  EXPECT_EQ(event["event_id"].get<std::string>().size(), 32u);
  EXPECT_EQ(item["type"], "event");
  EXPECT_EQ(item["length"], payload.size());
  const json back = json::parse(payload);
  EXPECT_EQ(back["release"], "torvane@0.1.10");
  EXPECT_EQ(back["environment"], "production");
  EXPECT_EQ(back["level"], "fatal");
  EXPECT_EQ(back["exception"]["values"][0]["value"], "it broke");
  EXPECT_FALSE(back["exception"]["values"][0]["stacktrace"]["frames"].empty());
  EXPECT_EQ(back["breadcrumbs"]["values"].size(), 100u);
  EXPECT_EQ(back["breadcrumbs"]["values"][0]["message"], "crumb 50");
  EXPECT_EQ(back["contexts"]["os"]["name"], "Linux");
  EXPECT_FALSE(back.contains("user"));
  EXPECT_FALSE(back.contains("server_name"));
}

TEST(CrashEvents, SecretsAreMasked) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Authorization: Bearer eyJhbGc.abc.def failed", "Authorization: Bearer [Filtered] failed"},
      {"torvane://auth/confirm#access_token=AAA&refresh_token=BBB", "torvane://auth/confirm#access_token=[Filtered]&refresh_token=[Filtered]"},
      {"value tvsealed1:QUJDREVG-_x stored", "value [Filtered] stored"},
      {"key sk-proj-abcdefghijkl rejected", "key [Filtered] rejected"},
      {"{\"api_key\": \"k123\"}", "{\"api_key\": \"[Filtered]\"}"},
      {"no such table: pdfs", "no such table: pdfs"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(crash::scrub(in), out) << in;
}

// ---- in another process ------------------------------------------------------------------

// Runs this test program again as `role` with `env` added; answers its exit status.
int run_role(const std::string& role, std::vector<std::string> env) {
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    for (const char* drop : {"SENTRY_", "TORVANE_SENTRY_DSN", "HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy",
                             "NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy"}) {
      if (v.rfind(drop, 0) == 0) goto skip;
    }
    vars.push_back(v);
  skip:;
  }
  vars.push_back("TORVANE_CRASH_ROLE=" + role);
  for (auto& e : env) vars.push_back(e);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=CrashRole.Run";
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child's part: start the client as the program does, then fail as told.
TEST(CrashRole, Run) {
  const char* role = std::getenv("TORVANE_CRASH_ROLE");
  if (role == nullptr) GTEST_SKIP() << "runs only as a child of the crash tests";
  const std::string r = role;
  auto started = start_crash_client();
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    std::_Exit(101);
  }
  if (r == "segv") {
    crash::add_breadcrumb("test", "about to crash");
    std::raise(SIGSEGV);
  }
  if (r == "terminate") {
    // Outside gtest's own catching: an exception that leaves a thread ends in std::terminate.
    std::thread([] { throw std::runtime_error("unhandled in a body"); }).join();
  }
  if (r == "fatal") {
    capture_fatal("Failed to setup app: error encountered during setup hook: disk I/O error");
    close_crash_client();
    std::_Exit(101);
  }
  if (r == "thread-name") {
    capture_fatal("x");
    close_crash_client();
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
      if (torvane::test::read_file(t.path() / "comm") == "sentry-transpor\n") std::_Exit(7);
    }
    std::_Exit(8);
  }
  std::_Exit(0);
}

struct CrashProcess : ::testing::Test {
  test::LoopbackHttp sentry{[](const test::HttpSeen&) { return test::HttpAnswer{200, "{}"}; }};
  std::string dsn() { return "http://" + std::string(kKey) + "@127.0.0.1:" + std::to_string(sentry.port()) + "/42"; }
  json event_of(const test::HttpSeen& req) {
    const auto l2 = req.body.find('\n', req.body.find('\n') + 1);
    return json::parse(req.body.substr(l2 + 1));
  }
};

TEST_F(CrashProcess, FatalSignalIsReportedAndEndsWith101) {
  EXPECT_EQ(run_role("segv", {"TORVANE_SENTRY_DSN=" + dsn()}), 101);
  ASSERT_TRUE(sentry.wait_for(1, std::chrono::seconds(5)));
  auto req = sentry.seen()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/api/42/envelope/");
  EXPECT_NE(req.headers["x-sentry-auth"].find(std::string("sentry_key=") + kKey), std::string::npos);
  EXPECT_EQ(req.headers["content-type"], "application/x-sentry-envelope");
  const json e = event_of(req);
  EXPECT_EQ(e["release"], "torvane@0.1.10");
  EXPECT_EQ(e["environment"], "production");
  EXPECT_EQ(e["level"], "fatal");
  EXPECT_EQ(e["exception"]["values"][0]["type"], "SIGSEGV");
  EXPECT_EQ(e["breadcrumbs"]["values"][0]["message"], "about to crash");
}

TEST_F(CrashProcess, UncaughtExceptionIsReportedWithTheEnvironment) {
  EXPECT_EQ(run_role("terminate", {"SENTRY_DSN=" + dsn(), "SENTRY_ENVIRONMENT=ci"}), 101);
  ASSERT_TRUE(sentry.wait_for(1, std::chrono::seconds(5)));
  const json e = event_of(sentry.seen()[0]);
  EXPECT_EQ(e["environment"], "ci");
  EXPECT_NE(e["exception"]["values"][0]["value"].get<std::string>().find("unhandled in a body"), std::string::npos);
}

TEST_F(CrashProcess, CapturedFatalErrorIsDeliveredBeforeExit) {
  EXPECT_EQ(run_role("fatal", {"TORVANE_SENTRY_DSN=" + dsn()}), 101);
  ASSERT_TRUE(sentry.wait_for(1, std::chrono::seconds(5)));
  EXPECT_EQ(event_of(sentry.seen()[0])["exception"]["values"][0]["value"],
            "Failed to setup app: error encountered during setup hook: disk I/O error");
}

TEST_F(CrashProcess, PlainHttpProxyCarriesReportsWhenNoHttpsProxyIsSet) {
  // The key names a host that does not exist; only the proxy (our server) can take the report.
  const std::string far = "http://" + std::string(kKey) + "@crash-reports.invalid/42";
  EXPECT_EQ(run_role("fatal", {"SENTRY_DSN=" + far, "HTTP_PROXY=http://127.0.0.1:" + std::to_string(sentry.port())}), 101);
  ASSERT_TRUE(sentry.wait_for(1, std::chrono::seconds(5)));
  EXPECT_EQ(sentry.seen()[0].target, "http://crash-reports.invalid/api/42/envelope/");
}

TEST_F(CrashProcess, NoKeyMeansNoReports) {
  EXPECT_EQ(run_role("fatal", {}), 101);
  EXPECT_EQ(run_role("ok", {}), 0);
  EXPECT_FALSE(sentry.wait_for(1, std::chrono::milliseconds(500)));
}

TEST_F(CrashProcess, InvalidBuiltInKeyEndsStartUpWith101) {
  EXPECT_EQ(run_role("ok", {"TORVANE_SENTRY_DSN=https://no-key.example/1"}), 101);
  EXPECT_EQ(run_role("ok", {"SENTRY_DSN=https://no-key.example/1"}), 0);  // only disables
}

TEST_F(CrashProcess, ReportsTravelOnTheTransportThread) {
  EXPECT_EQ(run_role("thread-name", {"TORVANE_SENTRY_DSN=" + dsn()}), 7);
}

}  // namespace
