// Deep links: which start carries a link, and how links reach the page's event exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "shell/facilities.hpp"
#include "src/lib/deep_link.hpp"
#include "src/lib/events.hpp"
#include "support/test_support.hpp"

using namespace torvane;
using nlohmann::json;

namespace {

// A link is taken from the arguments only when there is exactly one argument and it uses the
// program's scheme in any letter case. The scheme comes back lowercased, as the uppercase case
// shows. A longer or shorter scheme gets nothing, so the whole scheme must match, not a prefix.
TEST(DeepLinkArguments, StartUpRule) {
  const std::string confirm = "torvane://auth/confirm#access_token=a&refresh_token=r";
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
      {{confirm}, confirm},
      {{"torvane://auth/reset#access_token=a"}, "torvane://auth/reset#access_token=a"},
      {{"torvane:opaque"}, "torvane:opaque"},
      {{"TORVANE://auth/confirm"}, "torvane://auth/confirm"},  // schemes match in any case
      {{}, std::nullopt},
      {{confirm, "--extra"}, std::nullopt},                   // more than one argument
      {{"--automation", confirm}, std::nullopt},
      {{"https://torvane.app/auth/confirm"}, std::nullopt},   // another scheme
      {{"torvanex://auth/confirm"}, std::nullopt},            // a longer scheme
      {{"torvan://auth"}, std::nullopt},
      {{"not a url"}, std::nullopt},
      {{"auth/confirm"}, std::nullopt},
      {{""}, std::nullopt},
  };
  for (const auto& [args, want] : cases) {
    // An empty argument list has no first element to print, so "(none)" names that case when it
    // fails.
    EXPECT_EQ(startup_link(args), want) << (args.empty() ? "(none)" : args[0]);
  }
}

// Keeps every emitted event, in the order it arrived, for the tests to inspect. The lock
// serialises concurrent emit calls onto the vector.
class RecordingSink : public EventSink {
 public:
  void emit(std::string_view name, const json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(name), payload);
  }
  // Tests read this without the lock, and only after all emitting is done.
  std::vector<std::pair<std::string, json>> events;

 private:
  std::mutex mutex_;
};

// Links offered before a sink exists are held back. When set_sink is called they go out in the
// order they were offered, and later links go out at once.
TEST(DeepLinkHubTest, LinksBeforeTheSinkArriveOnceInOrder) {
  DeepLinkHub hub;
  EXPECT_FALSE(hub.current());
  hub.offer("torvane://auth/confirm#1");
  // offer_arguments reports whether the arguments carried a link. A link with another scheme is
  // not queued, which is why only three events arrive.
  EXPECT_FALSE(hub.offer_arguments({"https://x"}));
  EXPECT_TRUE(hub.offer_arguments({"torvane://auth/reset#2"}));
  RecordingSink sink;
  hub.set_sink(&sink);
  // If the queue were replayed on the second call, the size check below would see five events
  // instead of three.
  hub.set_sink(&sink);  // set again: nothing is sent twice
  hub.offer("torvane://auth/confirm#3");
  ASSERT_EQ(sink.events.size(), 3u);
  // Every event has the same name, and its payload is a one-element JSON array holding the URL.
  for (const auto& [name, payload] : sink.events) EXPECT_EQ(name, "deep-link://new-url");
  EXPECT_EQ(sink.events[0].second, json::array({"torvane://auth/confirm#1"}));
  EXPECT_EQ(sink.events[1].second, json::array({"torvane://auth/reset#2"}));
  EXPECT_EQ(sink.events[2].second, json::array({"torvane://auth/confirm#3"}));
  EXPECT_EQ(hub.current(), "torvane://auth/confirm#3");
}

// Hands out the recording sink through events(), so the test can see what handle_command_line
// sends.
class EventApp : public test::TestApp {
 public:
  EventSink* events() override { return &sink; }
  RecordingSink sink;
};

TEST(DeepLinkHubTest, LaterStartsReachTheRunningInstancesPage) {
  EventApp app;
  handle_command_line(app, {"torvane://auth/confirm#later"}, false);
  handle_command_line(app, {"torvane://auth/confirm#x", "second"}, false);
  handle_command_line(app, {}, false);
  // Neither the two-argument start nor the empty start yields a link, so only the first call
  // produces an event.
  ASSERT_EQ(app.sink.events.size(), 1u);
  EXPECT_EQ(app.sink.events[0].second, json::array({"torvane://auth/confirm#later"}));
}

// Registers the scheme twice against a temporary home so the test also shows that the desktop
// entry is rewritten in place. The program path holds a space, so the Exec line must quote it.
TEST(DeepLinkScheme, DesktopEntryNamesTheSchemeAndQuotesTheProgram) {
  test::TempDir home;
  // Keeps the previous values so the environment can be put back afterwards. A variable that was
  // unset is stored as empty and is restored by unsetting it.
  const std::string old_data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  const std::string old_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);  // xdg-mime writes its choice here
  register_deep_link_scheme("/opt/Tor vane/bin/torvane");
  register_deep_link_scheme("/opt/Tor vane/bin/torvane");  // at every start: replaced, not doubled
  // Both variables are put back right after the two calls, before any check runs.
  if (old_data.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  if (old_config.empty()) unsetenv("XDG_CONFIG_HOME"); else setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
  const std::string entry = test::read_file(home.path() / "data" / "applications" / "com.torvane.app.desktop");
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos) << entry;
  // Each searched key is framed by newlines, so it must stand as a whole line of the entry and
  // cannot match inside another line.
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/torvane;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nExec=\"/opt/Tor vane/bin/torvane\" %u\n"), std::string::npos) << entry;
}

}  // namespace
