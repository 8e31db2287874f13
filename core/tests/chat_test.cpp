// Document chat history: stored per PDF, listed oldest first, cleared per PDF.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

// Each test starts from a set-up app with two PDF rows, pdf-a and pdf-b, for messages to
// reference.
class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app).ok());
    auto c = db::open(app);
    // The insert succeeding shows the pdfs table exists once app_setup has returned.
    ASSERT_TRUE(c->execute("INSERT INTO pdfs (id, filename, filepath) VALUES ('pdf-a', 'a', '/a.pdf'), "
                           "('pdf-b', 'b', '/b.pdf')")
                    .ok());
  }
  // -1 stands for a query that returned no value.
  std::int64_t count(const std::string& sql) { return db::open(app)->query_int(sql)->value_or(-1); }

  test::TestApp app;
};

// Adding returns the stored row as one JSON object with five keys in a fixed order. created_at has
// nanosecond precision and ends in "+00:00". The list then returns exactly that text inside
// brackets.
TEST_F(ChatTest, AnAddedMessageIsListedAsAnswered) {
  auto added = commands::add_chat_message(app, "pdf-a", "m1", "user", "What is \"entropy\"?\n");
  ASSERT_TRUE(added.ok()) << added.error();
  const json a = json::parse(*added);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_TRUE(added->starts_with(R"({"id":"m1","pdf_id":"pdf-a","role":"user","content":"What is \"entropy\"?\n",)"
                                 R"("created_at":")"))
      << *added;
  const std::string created = a["created_at"];
  // Only the length is compared with the sample timestamp, because the actual time varies.
  EXPECT_EQ(created.size(), std::string("2025-03-01T09:30:00.123456789+00:00").size());
  EXPECT_TRUE(created.ends_with("+00:00"));

  auto listed = commands::get_chat_messages(app, "pdf-a");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed, "[" + *added + "]");
}

// A row with an older created_at, inserted last, still lists first, so the list is ordered by time
// rather than by insertion. Clearing acts on one PDF only, and clearing again or clearing an
// unknown id both succeed.
TEST_F(ChatTest, HistoryComesOldestFirstAndStaysPerPdf) {
  EXPECT_EQ(*commands::get_chat_messages(app, "pdf-a"), "[]");
  for (const char* id : {"q1", "a1", "q2", "a2"}) {
    // The role follows the id's first letter: q gives user, and a gives assistant.
    ASSERT_TRUE(commands::add_chat_message(app, "pdf-a", id, id[0] == 'q' ? "user" : "assistant", id).ok());
  }
  ASSERT_TRUE(commands::add_chat_message(app, "pdf-b", "other", "user", "elsewhere").ok());
  // Rows stored out of order still list by time.
  {
    auto c = db::open(app);
    ASSERT_TRUE(c->execute("INSERT INTO chat_messages (id, pdf_id, role, content, created_at) "
                           "VALUES ('early', 'pdf-a', 'user', 'x', '2000-01-01T00:00:00.000000000+00:00')")
                    .ok());
  }
  std::vector<std::string> ids;
  for (const auto& m : json::parse(*commands::get_chat_messages(app, "pdf-a"))) ids.push_back(m["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "q1", "a1", "q2", "a2"}));

  ASSERT_TRUE(commands::clear_chat_messages(app, "pdf-a").ok());
  EXPECT_EQ(*commands::get_chat_messages(app, "pdf-a"), "[]");
  EXPECT_EQ(json::parse(*commands::get_chat_messages(app, "pdf-b")).size(), 1u);
  EXPECT_TRUE(commands::clear_chat_messages(app, "pdf-a").ok());
  EXPECT_TRUE(commands::clear_chat_messages(app, "never-had-any").ok());
}

// Both failures come back as the database's own constraint texts. A reused id fails even under a
// different PDF, and neither failure leaves a row behind.
TEST_F(ChatTest, UnknownPdfAndRepeatedIdFailAndWriteNothing) {
  auto orphan = commands::add_chat_message(app, "no-such-pdf", "m1", "user", "hi");
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM chat_messages"), 0);

  ASSERT_TRUE(commands::add_chat_message(app, "pdf-a", "m1", "user", "first").ok());
  auto again = commands::add_chat_message(app, "pdf-b", "m1", "assistant", "second");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "UNIQUE constraint failed: chat_messages.id");
  const json rows = json::parse(*commands::get_chat_messages(app, "pdf-a"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["content"], "first");
  EXPECT_EQ(*commands::get_chat_messages(app, "pdf-b"), "[]");
}

// Rows whose content or role is stored as a blob are dropped from the list instead of failing the
// whole call.
TEST_F(ChatTest, UnreadableRowsAreLeftOutOfTheHistory) {
  auto c = db::open(app);
  ASSERT_TRUE(c->execute("INSERT INTO chat_messages (id, pdf_id, role, content, created_at) VALUES "
                         "('ok', 'pdf-a', 'user', 'fine', 't1'), ('blob', 'pdf-a', 'user', X'00FF', 't2'), "
                         "('role', 'pdf-a', X'41', 'x', 't3')")
                  .ok());
  std::vector<std::string> ids;
  for (const auto& m : json::parse(*commands::get_chat_messages(app, "pdf-a"))) ids.push_back(m["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"ok"}));
}

}  // namespace
}  // namespace torvane
