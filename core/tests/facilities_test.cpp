// The facility host: the window's permission table, calls settled once per facility in order,
// and the scripted dialogs the development server and tests answer with.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "shell/facilities.hpp"
#include "shell/permissions.hpp"
#include "src/lib/scripted_dialogs.hpp"
#include "support/test_support.hpp"

using namespace torvane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every listed facility/op pair for the "main" window must match its allowed flag. This includes
// an empty op for an unlisted facility and an entirely empty pair, both expected to be refused.
TEST(Permissions, OnlyTheGrantedOperationsOfWindowMain) {
  struct Case {
    const char* facility;
    const char* op;
    bool allowed;
  };
  const Case cases[] = {
      {"updater", "check", true},      {"updater", "download_and_install", true},
      {"process", "restart", true},    {"process", "exit", false},
      {"store", "load", true},         {"store", "get_store", true},  {"store", "entries", true},
      {"dialog", "message", true},     {"dialog", "open", true},       {"dialog", "save", true},
      {"dialog", "ask", false},        {"dialog", "confirm", false},
      {"shell", "open", true},         {"shell", "execute", false},    {"shell", "spawn", false},
      {"deep-link", "get_current", true}, {"deep-link", "register", false}, {"deep-link", "is_registered", false},
      {"event", "listen", true},       {"event", "emit", true},
      {"window", "title", true},       {"window", "set_title", false}, {"window", "close", false},
      {"fs", "read_file", false},      {"fs", "exists", false},        {"fs", "write_file", false},
      {"fs", "remove", false},         {"get_pdfs", "", false},        {"", "", false},
  };
  for (const auto& c : cases) {
    // The streamed facility.op names the failing row, since one loop checks every case.
    EXPECT_EQ(facility_permitted("main", c.facility, c.op), c.allowed) << c.facility << "." << c.op;
  }
  // Grants depend on the window label. The store.load allowed for "main" is refused for "other"
  // and for an empty label.
  EXPECT_FALSE(facility_permitted("other", "store", "load"));
  EXPECT_FALSE(facility_permitted("", "updater", "check"));
}

// An App with scripted dialogs, as the development server has.
class ScriptedApp : public test::TestApp {
 public:
  // The optional script path is handed to ScriptedDialogs. With std::nullopt, the last test
  // expects every dialog to answer as cancelled.
  explicit ScriptedApp(std::optional<fs::path> script) : dialogs_(std::move(script)) {}
  // Overriding dialogs() sends the host's dialog facility to the scripted answers rather than to
  // TestApp's own service.
  DialogService* dialogs() override { return &dialogs_; }
  // Exposes the concrete type so tests can read the requests it recorded.
  ScriptedDialogs& scripted() { return dialogs_; }

 private:
  ScriptedDialogs dialogs_;
};

// Runs one facility call synchronously. The callback fulfils a promise and future.get() blocks
// until it does, so this works whether the host replies inline or from another thread. Capturing
// locals by reference holds only because this function waits before returning.
Reply call(FacilityHost& host, const std::string& facility, const std::string& op, json args = json::object()) {
  std::promise<Reply> settled;
  auto future = settled.get_future();
  Payload p;
  p.args = std::move(args);
  // Counts callback invocations, because each call must be settled once. A second set_value on the
  // same promise would throw std::future_error.
  int calls = 0;
  host.call(facility, op, std::move(p), [&](Reply r) {
    ++calls;
    settled.set_value(std::move(r));
  });
  Reply r = future.get();
  EXPECT_EQ(calls, 1);
  return r;
}

// The script holds an open answer, so any refused call that reached the dialog facility would be
// recorded. The final empty-requests check shows refusal happens before any facility runs.
TEST(FacilityHost, RefusesOutsideTheTableBeforeAnyFacilityRuns) {
  test::TempDir d;
  ScriptedApp app(d.path() / "script.jsonl");
  test::write_file(d.path() / "script.jsonl", "{\"open\": [\"/etc/passwd\"]}\n");
  auto host = make_facility_host(app, ShellKind::Devserver);
  for (auto [f, op] : std::vector<std::pair<std::string, std::string>>{
           {"process", "exit"}, {"fs", "read_text_file"}, {"dialog", "ask"}, {"shell", "execute"}, {"nope", "x"}}) {
    Reply r = call(*host, f, op, {{"path", "/etc/passwd"}});
    EXPECT_FALSE(r.ok) << f << "." << op;
    // The refusal text names the pair, for example "process.exit not allowed".
    EXPECT_NE(r.body.find(f + "." + op + " not allowed"), std::string::npos) << r.body;
  }
  EXPECT_TRUE(app.scripted().requests().empty());
}

TEST(FacilityHost, StoreAndDialogsThroughTheHost) {
  test::TempDir d;
  ScriptedApp app(d.path() / "script.jsonl");
  // Answers are used in order, one per dialog. The "#" line is skipped, and {"cancel": true}
  // answers the fourth dialog as cancelled.
  test::write_file(d.path() / "script.jsonl",
                   "# answers in order\n"
                   "{\"open\": [\"/home/u/a.pdf\", \"/home/u/b.pdf\"]}\n"
                   "{\"save\": \"/home/u/out.pdf\"}\n"
                   "{\"message\": \"Install\"}\n"
                   "{\"cancel\": true}\n");
  auto host = make_facility_host(app, ShellKind::Devserver);

  // store.set replies with kind Null. The array [1,2] comes back from get as the same JSON.
  Reply r = call(*host, "store", "set", {{"path", "auth.json"}, {"key", "k"}, {"value", {1, 2}}});
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.kind, ReplyKind::Null);
  r = call(*host, "store", "get", {{"path", "auth.json"}, {"key", "k"}});
  EXPECT_EQ(json::parse(r.body), json::array({1, 2}));
  // A store path containing ".." is refused.
  r = call(*host, "store", "save", {{"path", "../auth.json"}});
  EXPECT_FALSE(r.ok);

  const json pdf = {{"filters", {{{"name", "PDF"}, {"extensions", {"pdf"}}}}}, {"multiple", true}, {"title", "Add PDFs"}};
  r = call(*host, "dialog", "open", pdf);
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(json::parse(r.body), json::array({"/home/u/a.pdf", "/home/u/b.pdf"}));
  r = call(*host, "dialog", "save",
           {{"defaultPath", "Notes.pdf"}, {"filters", {{{"name", "PDF"}, {"extensions", {".pdf"}}}}}});
  EXPECT_EQ(json::parse(r.body), "/home/u/out.pdf");
  // The scripted answer "Install" equals okLabel, so the reply is "true" with kind Bool.
  r = call(*host, "dialog", "message",
           {{"message", "A new version"}, {"title", "Update available"}, {"okLabel", "Install"}, {"cancelLabel", "Later"}});
  EXPECT_EQ(r.body, "true");
  EXPECT_EQ(r.kind, ReplyKind::Bool);
  r = call(*host, "dialog", "open", pdf);  // cancelled
  EXPECT_EQ(json::parse(r.body), json::array());
  // The four script answers are used up, so this save counts as cancelled and replies "null".
  r = call(*host, "dialog", "save", json::object());  // no answers left: cancelled
  EXPECT_EQ(r.body, "null");

  auto asked = app.scripted().requests();
  // The two cancelled dialogs are recorded too, so requests hold every dialog asked, not only the
  // answered ones.
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0].title, "Add PDFs");
  EXPECT_TRUE(asked[0].multiple);
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].name, "PDF");
  EXPECT_EQ(asked[0].filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(asked[1].default_name, "Notes.pdf");
  // The ".pdf" extension passed to save is recorded as "pdf", without the leading dot.
  EXPECT_EQ(asked[1].filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(asked[2].ok_label, "Install");
  EXPECT_EQ(asked[2].cancel_label, "Later");
}

TEST(ScriptedDialogsTest, AnswersByKindAndRecords) {
  test::TempDir d;
  const auto script = d.path() / "s.jsonl";
  const auto log = d.path() / "log.jsonl";
  test::write_file(script, "{\"message\": false}\n{\"message\": \"Later\"}\n{\"save\": \"/x.md\"}\n{\"open\": \"/one.pdf\"}\n");
  ScriptedDialogs s(script, log);
  MessageOptions q{"Update available", "msg", "info", "Install", "Later"};
  // A false message answer means the ok button was not pressed.
  EXPECT_FALSE(s.message(q));
  EXPECT_FALSE(s.message(q));                       // pressed "Later": not the ok label
  // The head of the queue is a save answer, so this open gets nothing. That answer is still
  // consumed, which is why the next open receives "/one.pdf".
  EXPECT_TRUE(s.open_files("t", {}, true).empty());   // the answer was for a save dialog
  // A single-string open answer becomes a one-element list.
  EXPECT_EQ(s.open_files("t", {}, false), std::vector<std::string>{"/one.pdf"});
  // Answers appended while running are used.
  std::ofstream(script, std::ios::app) << "{\"save\": \"/later.md\"}\n";
  // The script is still read at each dialog after construction, so the line appended above answers
  // this save.
  EXPECT_EQ(s.save_file("Save guide", "guide.md", {{"Markdown", {"md"}}}), std::optional<std::string>("/later.md"));
  // One logged line per dialog.
  std::ifstream in(log);
  std::string line;
  int lines = 0;
  json last;
  while (std::getline(in, line)) {
    ++lines;
    last = json::parse(line);
  }
  // Five dialogs ran, so five lines are logged. The last one carries kind, defaultName and filters
  // of the final save.
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(last["kind"], "save");
  EXPECT_EQ(last["defaultName"], "guide.md");
  EXPECT_EQ(last["filters"][0]["extensions"][0], "md");

  // Without a script every dialog counts as cancelled: false, an empty list, or no path.
  ScriptedDialogs none(std::nullopt);
  EXPECT_FALSE(none.message(q));
  EXPECT_TRUE(none.open_files("t", {}, true).empty());
  EXPECT_FALSE(none.save_file("t", "n", {}).has_value());
}

}  // namespace
