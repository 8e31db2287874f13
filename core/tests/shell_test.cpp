// The window's decisions that need no display: where a navigation may go, which addresses the
// system opens, facility routes, dropped-file paths, event scripts and the setup-failure text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_scheme.hpp"
#include "shell/desktop.hpp"
#include "shell/file_drop.hpp"
#include "shell/navigation.hpp"
#include "shell/opener.hpp"
#include "shell/page_events.hpp"

namespace torvane {
namespace {

// Tests call the shell's decision functions directly with literal inputs, so no window is
// involved. They cover choose_navigation's three-way choice, is_outside_link with
// open_with_system, split_facility_route, paths_of_uris, WindowEvents::emit_script and
// setup_failure_text. Most tests are tables of inputs and expected results. The navigation table
// covers our own origin, look-alike hosts, outside schemes, and how the new-window and user-action
// flags change each choice.
TEST(Navigation, StaysOnOurOriginAndSendsOutsideLinksToTheSystem) {
  struct Case {
    const char* uri;
    bool new_window;
    bool user_action;
    NavigationChoice want;
  };
  // Our own origin on localhost, blob URLs of it and about:blank are allowed. Web, mail and tel
  // links go to the system only after a user action. Every other scheme is refused.
  const Case cases[] = {
      {"torvane-app://localhost/index.html", false, false, NavigationChoice::Allow},
      {"torvane-app://localhost/", false, true, NavigationChoice::Allow},
      {"blob:torvane-app://localhost/5d1c", false, false, NavigationChoice::Allow},
      {"about:blank", false, false, NavigationChoice::Allow},
      // A look-alike host is another origin.
      {"torvane-app://localhost.evil/", false, true, NavigationChoice::Refuse},
      {"torvane-app://other/index.html", false, true, NavigationChoice::Refuse},
      {"https://example.com/terms.html", false, true, NavigationChoice::OpenOutside},
      {"https://example.com/terms.html", true, true, NavigationChoice::OpenOutside},
      {"mailto:help@example.com", true, true, NavigationChoice::OpenOutside},
      {"tel:+441234", false, true, NavigationChoice::OpenOutside},
      // Without the user, nothing leaves and nothing opens.
      {"https://example.com/", false, false, NavigationChoice::Refuse},
      {"https://example.com/", true, false, NavigationChoice::Refuse},
      // Our own page never opens a second window.
      {"torvane-app://localhost/index.html", true, true, NavigationChoice::Refuse},
      {"file:///etc/passwd", false, true, NavigationChoice::Refuse},
      {"javascript:alert(1)", true, true, NavigationChoice::Refuse},
      {"data:text/html,hi", false, true, NavigationChoice::Refuse},
      {"ftp://example.com/", true, true, NavigationChoice::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_navigation(c.uri, c.new_window, c.user_action), c.want) << c.uri;
  }
}

TEST(Opener, OnlyWebMailAndPhoneAddresses) {
  // The scheme check ignores case. A bare scheme with nothing after it is rejected.
  for (const char* yes : {"http://a.example", "HTTPS://a.example/x", "mailto:a@b.c", "tel:123"}) {
    EXPECT_TRUE(is_outside_link(yes)) << yes;
  }
  for (const char* no : {"", "https:", "https://", "http:/a", "mailto:", "file:///tmp/x", "/usr/bin/xterm",
                         "smb://host/share", "torvane://x", "x-scheme-handler:https://a"}) {
    EXPECT_FALSE(is_outside_link(no)) << no;
  }
  // open_with_system fails for an address that is not an outside link.
  EXPECT_FALSE(open_with_system("file:///etc/passwd").ok());
}

TEST(FacilityRoute, SplitsFacilityAndOperation) {
  std::string_view f, o;
  ASSERT_TRUE(split_facility_route("store/get", f, o));
  EXPECT_EQ(f, "store");
  EXPECT_EQ(o, "get");
  // The route must have exactly one slash with a non-empty part on each side.
  for (const char* bad : {"", "store", "store/", "/get", "store/get/more"}) {
    EXPECT_FALSE(split_facility_route(bad, f, o)) << bad;
  }
}

TEST(FileDrop, LocalPathsOfAUriListInOrder) {
  // The list ends with nullptr. Non-file and unparsable entries are dropped, percent escapes are
  // decoded, and case is kept.
  const char* uris[] = {"file:///home/u/Paper.PDF", "https://example.com/x.pdf", "file:///tmp/with%20space.pdf",
                        "not a uri", nullptr};
  EXPECT_EQ(paths_of_uris(uris), (std::vector<std::string>{"/home/u/Paper.PDF", "/tmp/with space.pdf"}));
  EXPECT_TRUE(paths_of_uris(nullptr).empty());
}

TEST(PageEvents, ScriptCarriesNameAndPayloadAsJson) {
  // The event name and payload are both JSON-encoded, so inner quotes are escaped.
  EXPECT_EQ(WindowEvents::emit_script("deep-link://new-url", nlohmann::json::array({"torvane://a?b=\"c\""})),
            R"js(window.__torvaneEmit("deep-link://new-url",["torvane://a?b=\"c\""]);)js");
  // A path that is not UTF-8 still reaches the page.
  const std::string script = WindowEvents::emit_script("drag-drop://drop", {{"paths", {std::string("/tmp/\xff.pdf")}}});
  // The invalid byte is replaced by the UTF-8 bytes of U+FFFD rather than failing the script.
  EXPECT_NE(script.find("/tmp/\xEF\xBF\xBD.pdf"), std::string::npos);
}

TEST(Startup, SetupFailureText) {
  // The given error text is appended after a fixed prefix.
  EXPECT_EQ(setup_failure_text("unknown path"),
            "Failed to setup app: error encountered during setup hook: unknown path");
}

}  // namespace
}  // namespace torvane
