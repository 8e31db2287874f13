// Upserts of pulled records: new rows take the remote times, stored rows keep their creation
// time, soft delete, deck and folder, and a record never rewrites a row of another document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

// Each test gets a fresh TestApp with its schema set up, two documents (pdf-a and pdf-b), folder-1
// and deck-1. Every helper opens a new connection for each call.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app).ok());
    sql("INSERT INTO pdfs (id, filename, filepath) VALUES ('pdf-a', 'a', '/a.pdf'), ('pdf-b', 'b', '/b.pdf')");
    sql("INSERT INTO folders (id, name, created_at) VALUES ('folder-1', 'Biology', 't')");
    sql("INSERT INTO decks (id, name, created_at, updated_at) VALUES ('deck-1', 'Cells', 't', 't')");
  }

  // A failed statement fails the test, and the message names the statement.
  void sql(const std::string& statement) {
    auto c = db::open(app);
    auto r = c->execute(statement);
    ASSERT_TRUE(r.ok()) << r.error() << " in " << statement;
  }
  // A failed query gives the text "<no row>" rather than an empty optional, so a missing row
  // compares unequal to any expected value.
  std::optional<std::string> text(const std::string& query) {
    auto r = db::open(app)->query_text(query);
    return r.ok() ? *r : std::optional<std::string>("<no row>");
  }

  // Returns -1 when the query yields no value.
  std::int64_t count(const std::string& query) { return db::open(app)->query_int(query)->value_or(-1); }

  // Only id, document, color, rects and creation time vary. Everything else is fixed: page 3, box
  // (10.5, 20, 30.25, 12), text "selected words" and note "a note".
  Result<std::string> highlight(const std::string& id, const std::string& pdf, const std::string& color,
                                std::optional<std::string> rects = std::nullopt,
                                const std::string& created = "2024-05-01T10:00:00.000000000+00:00") {
    return commands::upsert_highlight(app, id, pdf, 3, color, "selected words", 10.5, 20.0, 30.25, 12.0,
                                      std::optional<std::string>("a note"), std::move(rects), created);
  }
  // Cards sit on page 3 with confidence 2 and fixed review and change times. The source defaults
  // to highlight h1, which must exist for the insert to pass the foreign key.
  Result<std::string> card(const std::string& id, const std::string& pdf, const std::string& front,
                           const std::string& created = "2024-05-01T10:00:00.000000000+00:00",
                           const std::string& source = "h1") {
    return commands::upsert_flashcard(app, id, source, pdf, 3, front, "back", 2,
                                      std::optional<std::string>("2024-05-03T00:00:00.000000000+00:00"), created,
                                      "2024-05-02T00:00:00.000000000+00:00");
  }

  test::TestApp app;
};

// The expected text shows rect numbers coming back as reals (1 becomes 1.0) and a new row with
// updated_at still null.
TEST_F(SyncTest, ANewHighlightTakesTheRemoteCreationTimeAndNoChangeTime) {
  auto r = highlight("h1", "pdf-a", "yellow", R"([{"x":1,"y":2,"w":3,"h":4}])");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r,
            R"({"id":"h1","pdf_id":"pdf-a","page":3,"color":"yellow","selected_text":"selected words",)"
            R"("position_x":10.5,"position_y":20.0,"position_w":30.25,"position_h":12.0,)"
            R"("rects":[{"x":1.0,"y":2.0,"w":3.0,"h":4.0}],"note":"a note",)"
            R"("created_at":"2024-05-01T10:00:00.000000000+00:00","updated_at":null,"deleted_at":null})");
}

// Soft delete and change time, set by hand, survive the upsert, while color and rects are
// replaced. Rects that are not a JSON list are stored verbatim and read back as null.
TEST_F(SyncTest, AStoredHighlightKeepsItsCreationTimeAndSoftDeleteAndTakesTheContent) {
  ASSERT_TRUE(highlight("h1", "pdf-a", "yellow").ok());
  sql("UPDATE highlights SET deleted_at = 'gone', updated_at = 'changed' WHERE id = 'h1'");
  auto r = highlight("h1", "pdf-a", "pink", "not a rectangle list", "2030-01-01T00:00:00.000000000+00:00");
  ASSERT_TRUE(r.ok()) << r.error();
  const json h = json::parse(*r);
  EXPECT_EQ(h["color"], "pink");
  EXPECT_EQ(h["created_at"], "2024-05-01T10:00:00.000000000+00:00");
  EXPECT_EQ(h["deleted_at"], "gone");
  EXPECT_EQ(h["updated_at"], "changed");
  EXPECT_TRUE(h["rects"].is_null());
  EXPECT_EQ(text("SELECT rects FROM highlights WHERE id = 'h1'"), "not a rectangle list");

  // A missing rects argument clears the stored list.
  ASSERT_TRUE(commands::upsert_highlight(app, "h1", "pdf-a", 4, "blue", "t", 0, 0, 1, 1, std::nullopt, std::nullopt,
                                         "x")
                  .ok());
  // The second call passed neither a note nor rects, and both columns end up NULL.
  EXPECT_EQ(text("SELECT coalesce(rects, 'NULL') || '/' || coalesce(note, 'NULL') FROM highlights"), "NULL/NULL");
}

// before is the answer for the same document, taken while the row still holds its original
// content. The attempt to move h1 to pdf-b must return exactly that answer and leave pdf_id and
// color unchanged.
TEST_F(SyncTest, ARecordNeverRewritesARowOfAnotherDocument) {
  ASSERT_TRUE(highlight("h1", "pdf-a", "yellow").ok());
  const std::string before = *commands::upsert_highlight(app, "h1", "pdf-a", 3, "yellow", "selected words", 10.5,
                                                         20.0, 30.25, 12.0, std::optional<std::string>("a note"),
                                                         std::nullopt, "ignored");
  auto moved = highlight("h1", "pdf-b", "green");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, before);
  EXPECT_EQ(text("SELECT pdf_id || ':' || color FROM highlights WHERE id = 'h1'"), "pdf-a:yellow");
  // Even when the other document is unknown here: nothing is written, so nothing fails.
  EXPECT_EQ(*highlight("h1", "no-such-pdf", "green"), before);

  ASSERT_TRUE(card("c1", "pdf-a", "front A").ok());
  sql("INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at) VALUES ('hb', 'pdf-b', 1, 'blue', 't', 0, 0, 1, 1, 't')");
  // Card c1 is pointed at pdf-b through highlight hb, which belongs to pdf-b, so the foreign key
  // would hold; the stored front and document must still win.
  auto card_moved = card("c1", "pdf-b", "front B", "x", "hb");
  ASSERT_TRUE(card_moved.ok()) << card_moved.error();
  EXPECT_EQ(json::parse(*card_moved)["front"], "front A");
  EXPECT_EQ(json::parse(*card_moved)["pdf_id"], "pdf-a");

  ASSERT_TRUE(commands::upsert_note(app, "n1", "Title A", "body A", std::optional<std::string>("pdf-a"), 2, {},
                                    "2024-05-01T00:00:00.000000000+00:00")
                  .ok());
  // For a note tied to pdf-a, both another document and no document count as different. Neither
  // changes the title, the source or the change time.
  for (std::optional<std::string> other : {std::optional<std::string>("pdf-b"), std::optional<std::string>()}) {
    auto note = commands::upsert_note(app, "n1", "Title B", "body B", other, 9, {"x"}, "2030-01-01T00:00:00+00:00");
    ASSERT_TRUE(note.ok()) << note.error();
    const json n = json::parse(*note);
    EXPECT_EQ(n["title"], "Title A");
    EXPECT_EQ(n["source_pdf_id"], "pdf-a");
    EXPECT_EQ(n["updated_at"], "2024-05-01T00:00:00.000000000+00:00");
  }
}

// Rows without a document (a note with no source, a card with no highlight) take the pulled
// content, yet keep their folder, deck and creation time.
TEST_F(SyncTest, StandaloneNotesAndCustomCardsTakeThePulledRecord) {
  sql("INSERT INTO notes (id, title, content_markdown, folder_id, tags, created_at, updated_at) "
      "VALUES ('n1', 'Loose', '', 'folder-1', '[]', 'then', 'then')");
  auto note = commands::upsert_note(app, "n1", "Pulled", "text", std::optional<std::string>("pdf-a"), 1, {"a"}, "now");
  ASSERT_TRUE(note.ok()) << note.error();
  EXPECT_EQ(json::parse(*note)["title"], "Pulled");
  EXPECT_EQ(json::parse(*note)["folder_id"], "folder-1");
  EXPECT_EQ(json::parse(*note)["created_at"], "then");

  sql("INSERT INTO flashcards (id, front, back, deck_id, created_at, updated_at) "
      "VALUES ('c1', 'q', 'a', 'deck-1', 'then', 'then')");
  ASSERT_TRUE(highlight("h1", "pdf-a", "yellow").ok());
  auto c = card("c1", "pdf-a", "pulled front");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(json::parse(*c)["front"], "pulled front");
  EXPECT_EQ(json::parse(*c)["deck_id"], "deck-1");
}

// Tags are stored as compact JSON with no spaces and with inner quotes escaped. A new note takes
// the given time as both created_at and updated_at.
TEST_F(SyncTest, NotesStoreTagsCompactlyAndKeepFolderSoftDeleteAndCreationTime) {
  auto fresh = commands::upsert_note(app, "n1", "T", "# Heading", std::nullopt, std::nullopt, {},
                                     "2024-06-01T00:00:00.000000000+00:00");
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(*fresh,
            R"({"id":"n1","title":"T","content_markdown":"# Heading","folder_id":null,"source_pdf_id":null,)"
            R"("source_page":null,"tags":[],"created_at":"2024-06-01T00:00:00.000000000+00:00",)"
            R"("updated_at":"2024-06-01T00:00:00.000000000+00:00","deleted_at":null,"sketch_data":null})");
  EXPECT_EQ(text("SELECT tags FROM notes"), "[]");

  // These fields are not carried by the record, so they are set by hand to check that the upsert
  // leaves them alone.
  sql("UPDATE notes SET folder_id = 'folder-1', deleted_at = 'gone', sketch_data = 'ink'");
  auto again = commands::upsert_note(app, "n1", "T2", "new", std::optional<std::string>("pdf-a"), 4,
                                     {"bio", "say \"hi\""}, "2024-07-01T00:00:00.000000000+00:00");
  ASSERT_TRUE(again.ok()) << again.error();
  const json n = json::parse(*again);
  EXPECT_EQ(n["folder_id"], "folder-1");
  EXPECT_EQ(n["deleted_at"], "gone");
  EXPECT_EQ(n["sketch_data"], "ink");
  EXPECT_EQ(n["created_at"], "2024-06-01T00:00:00.000000000+00:00");
  EXPECT_EQ(n["updated_at"], "2024-07-01T00:00:00.000000000+00:00");
  EXPECT_EQ(n["tags"], json({"bio", "say \"hi\""}));
  EXPECT_EQ(text("SELECT tags FROM notes"), R"(["bio","say \"hi\""])");
}

TEST_F(SyncTest, CardsKeepTheirDeckAndCreationTimeAndNeedTheirSourceHighlight) {
  // Without h1 the insert fails on the foreign key, and no card row remains.
  auto orphan = card("c1", "pdf-a", "q");
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM flashcards"), 0);

  ASSERT_TRUE(highlight("h1", "pdf-a", "yellow").ok());
  auto fresh = card("c1", "pdf-a", "q");
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(*fresh,
            R"({"id":"c1","source_highlight_id":"h1","pdf_id":"pdf-a","page":3,"front":"q","back":"back",)"
            R"("deck_id":null,"confidence_level":2,"last_reviewed_at":"2024-05-03T00:00:00.000000000+00:00",)"
            R"("created_at":"2024-05-01T10:00:00.000000000+00:00","updated_at":"2024-05-02T00:00:00.000000000+00:00",)"
            R"("deleted_at":null})");

  // The deck and soft delete set here must survive, and so must the first creation time, even
  // though a later one is passed.
  sql("UPDATE flashcards SET deck_id = 'deck-1', deleted_at = 'gone'");
  auto again = card("c1", "pdf-a", "q2", "2031-01-01T00:00:00.000000000+00:00");
  ASSERT_TRUE(again.ok());
  const json c = json::parse(*again);
  EXPECT_EQ(c["front"], "q2");
  EXPECT_EQ(c["deck_id"], "deck-1");
  EXPECT_EQ(c["deleted_at"], "gone");
  EXPECT_EQ(c["created_at"], "2024-05-01T10:00:00.000000000+00:00");
}

// Both failures leave both tables empty, which is checked as one sum.
TEST_F(SyncTest, UnknownDocumentsFailOnTheForeignKeyAndWriteNothing) {
  auto h = highlight("h1", "no-such-pdf", "yellow");
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error(), "FOREIGN KEY constraint failed");
  auto n = commands::upsert_note(app, "n1", "T", "", std::optional<std::string>("no-such-pdf"), std::nullopt, {}, "t");
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM highlights) + (SELECT count(*) FROM notes)"), 0);
}

// The lookup finds soft-deleted rows and is case sensitive, so H1 is not found. Through the
// dispatcher the answer is a Bool reply whose body is the text true.
TEST_F(SyncTest, HighlightExistsCountsSoftDeletedRows) {
  EXPECT_FALSE(*commands::highlight_exists(app, "h1"));
  ASSERT_TRUE(highlight("h1", "pdf-a", "yellow").ok());
  sql("UPDATE highlights SET deleted_at = 'gone'");
  EXPECT_TRUE(*commands::highlight_exists(app, "h1"));
  EXPECT_FALSE(*commands::highlight_exists(app, "H1"));

  Payload p;
  p.args = {{"id", "h1"}};
  Reply r = dispatch(app, "highlight_exists", p);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.kind, ReplyKind::Bool);
  EXPECT_EQ(r.body, "true");
}

TEST_F(SyncTest, BadArgumentsAreRefusedBeforeTheDatabase) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const json note = {{"id", "n1"}, {"title", "T"}, {"contentMarkdown", ""}, {"updatedAt", "t"}};
  json bad_tags = note;
  bad_tags["tags"] = json::array({"ok", 5});
  // The first case lacks tags entirely, the second has a non-string tag, and the third a
  // fractional page where an integer is required. Each error names the key and the command.
  const Case cases[] = {
      {"upsert_note", note,
       "invalid args `tags` for command `upsert_note`: command upsert_note missing required key tags"},
      {"upsert_note", bad_tags, "invalid args `tags` for command `upsert_note`: invalid type: integer `5`, expected a string"},
      {"upsert_highlight",
       {{"id", "h"}, {"pdfId", "pdf-a"}, {"page", 1.5}},
       "invalid args `page` for command `upsert_highlight`: invalid type: floating point `1.5`, expected i64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Payload p;
    p.args = c.args;
    Reply r = dispatch(app, c.command, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, c.error);
  }
  // No note row exists afterwards, so the refused note arguments never reached the database.
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 0);
}

}  // namespace
}  // namespace torvane
