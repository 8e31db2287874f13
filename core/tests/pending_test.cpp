// Pending annotation sets: stored, listed, imported into a PDF as one step, imported twice
// without duplicates, and dismissed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

// Tests cover pending annotation sets keyed by content hash: upsert, single and full reads,
// delete, and materialize. Materialize imports a set's JSON payload into highlights, notes and
// flashcards of a given PDF. The fixture runs app setup and inserts two PDFs directly with SQL.
// Helpers open a fresh connection per statement for raw SQL and counts, store a payload with fixed
// counts, and parse the import reply. The tests show that an import runs as one transaction, skips
// deleted records and cards without a source, leaves rows already stored unchanged, and removes
// the set only when it succeeds.
const std::string kHash = std::string(64, 'a');
// These are two distinct 64-character hashes. In some tests kOther names a set that is never
// stored.
const std::string kOther = std::string(64, 'b');

class PendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app).ok());
    // Both PDFs are inserted directly so imports have existing pdf_id targets for the foreign key.
    sql("INSERT INTO pdfs (id, filename, filepath) VALUES ('pdf-a', 'a', '/a.pdf'), ('pdf-b', 'b', '/b.pdf')");
  }

  void sql(const std::string& statement) {
    // Each statement opens its own connection. A failure reports the statement it ran.
    auto r = db::open(app)->execute(statement);
    ASSERT_TRUE(r.ok()) << r.error() << " in " << statement;
  }
  // A query that yields no value counts as -1. The dereference assumes the query itself ran.
  std::int64_t count(const std::string& query) { return db::open(app)->query_int(query)->value_or(-1); }

  void pend(const std::string& hash, const json& payload, const std::string& name = "Cell Biology.pdf") {
    // The counts 1, 2, 3 are fixed, and the payload is serialized with dump.
    ASSERT_TRUE(commands::upsert_pending_pdf_annotation(app, hash, name, 1, 2, 3, payload.dump()).ok());
  }

  Result<json> import(const std::string& hash, const std::string& pdf = "pdf-a") {
    auto r = commands::materialize_pending_pdf_annotations(app, hash, pdf);
    // The error is moved out so the caller sees the command's own error text.
    if (!r) return std::move(r).take_error();
    return json::parse(*r);
  }

  test::TestApp app;
};

// Builds a highlight with every field it needs. sync_version 17 never shows up in the answer.
// update overwrites matching keys, so extra can replace fields such as note.
json wire_highlight(const std::string& id, json extra = json::object()) {
  json h = {{"id", id},          {"page", 2},         {"color", "green"},  {"selected_text", "words"},
            {"position_x", 1.5}, {"position_y", 2.0}, {"position_w", 3.0}, {"position_h", 4.0},
            {"sync_version", 17}};
  h.update(extra);
  return h;
}

// No confidence_level is set, and import fills in 0 for it.
json wire_card(const std::string& id, const std::string& source, json extra = json::object()) {
  json c = {{"id", id}, {"source_highlight_id", source}, {"page", 2}, {"front", "Q " + id}, {"back", "A"}};
  c.update(extra);
  return c;
}

TEST_F(PendingTest, SetsAreStoredReplacedListedAndDismissed) {
  // A missing set reads as the string "null", and an empty table lists as "[]".
  EXPECT_EQ(*commands::get_pending_pdf_annotation(app, kHash), "null");
  EXPECT_EQ(*commands::get_all_pending_pdf_annotations(app), "[]");
  ASSERT_TRUE(commands::upsert_pending_pdf_annotation(app, kHash, "Old name.pdf", 5, 6, 7, std::nullopt).ok());
  // fetched_at is aged by hand so the second upsert can be seen to refresh it, along with the
  // name, counts and payload.
  sql("UPDATE pending_pdf_annotations SET fetched_at = 'long ago'");
  ASSERT_TRUE(
      commands::upsert_pending_pdf_annotation(app, kHash, "New name.pdf", 1, 0, 2, std::string(R"({"notes":[]})"))
          .ok());
  auto one = commands::get_pending_pdf_annotation(app, kHash);
  ASSERT_TRUE(one.ok()) << one.error();
  const json p = json::parse(*one);
  // Field order is fixed, and payload_json comes back as an escaped string, not a nested object.
  EXPECT_TRUE(one->starts_with(R"({"content_hash":")" + kHash +
                               R"(","pdf_display_name":"New name.pdf","highlight_count":1,"note_count":0,)"
                               R"("flashcard_count":2,"fetched_at":")"))
      << *one;
  EXPECT_TRUE(one->ends_with(R"(","payload_json":"{\"notes\":[]}"})")) << *one;
  EXPECT_NE(p["fetched_at"], "long ago");

  ASSERT_TRUE(commands::upsert_pending_pdf_annotation(app, kOther, "Other.pdf", 0, 0, 0, std::nullopt).ok());
  const json all = json::parse(*commands::get_all_pending_pdf_annotations(app));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(json::parse(*commands::get_pending_pdf_annotation(app, kOther))["payload_json"].is_null());

  ASSERT_TRUE(commands::delete_pending_pdf_annotation(app, kHash).ok());
  EXPECT_EQ(*commands::get_pending_pdf_annotation(app, kHash), "null");
  // Deleting an absent set still succeeds.
  EXPECT_TRUE(commands::delete_pending_pdf_annotation(app, kHash).ok());
  EXPECT_EQ(json::parse(*commands::get_all_pending_pdf_annotations(app)).size(), 1u);
}

TEST_F(PendingTest, AnUnreadableRowFailsTheFullListButNotTheOthersSingleReads) {
  ASSERT_TRUE(commands::upsert_pending_pdf_annotation(app, kHash, "ok.pdf", 0, 0, 0, std::nullopt).ok());
  // A blob in payload_json cannot be read as text. The full list fails on column index 6, while a
  // single read of another hash still works and reading 'bad' itself fails.
  sql("INSERT INTO pending_pdf_annotations (content_hash, pdf_display_name, fetched_at, payload_json) "
      "VALUES ('bad', 'x', 't', X'00')");
  auto all = commands::get_all_pending_pdf_annotations(app);
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error(), "Invalid column type Blob at index: 6, name: payload_json");
  EXPECT_TRUE(commands::get_pending_pdf_annotation(app, kHash).ok());
  EXPECT_FALSE(commands::get_pending_pdf_annotation(app, "bad").ok());
}

TEST_F(PendingTest, ImportStoresTheLiveRecordsAnswersThemAndRemovesTheSet) {
  // The payload has three cases for rects: h1 gives rects as a JSON string, h2 gives text that is
  // not rects, and h-dead is deleted. Note tags arrive as a string, an array and a number, and
  // n-dead is deleted. Cards c1 and c2 are live and c-dead is deleted. unknown_key must be
  // ignored.
  const json payload = {
      {"highlights",
       {wire_highlight("h1", {{"rects_json", R"([{"x":1,"y":2,"w":3,"h":4}])"},
                              {"note", "why"},
                              {"updated_at", "2024-04-01T00:00:00.000000000+00:00"}}),
        wire_highlight("h2", {{"rects_json", "not rects"}}),
        wire_highlight("h-dead", {{"deleted_at", "2024-04-02T00:00:00+00:00"}})}},
      {"notes",
       {{{"id", "n1"}, {"title", "Mitosis"}, {"content_markdown", "$x^2$"}, {"source_page", 4},
         {"tags", R"(["bio","cells"])"}, {"updated_at", "2024-04-03T00:00:00.000000000+00:00"}},
        {{"id", "n2"}, {"tags", json::array({"list", "form"})}},
        {{"id", "n3"}, {"tags", 5}},
        {{"id", "n-dead"}, {"deleted_at", "x"}}}},
      {"flashcards",
       {wire_card("c1", "h1", {{"confidence_level", 3}, {"last_reviewed_at", "2024-04-05T00:00:00+00:00"}}),
        wire_card("c2", "h2"), wire_card("c-dead", "h1", {{"deleted_at", "x"}})}},
      {"unknown_key", {1, 2, 3}},
  };
  pend(kHash, payload);
  auto r = import(kHash);
  ASSERT_TRUE(r.ok()) << r.error();
  const json& res = *r;

  ASSERT_EQ(res["highlights"].size(), 2u);
  // h1's wire updated_at becomes created_at and updated_at turns null. Integer rects come back as
  // doubles, and sync_version is dropped.
  EXPECT_EQ(res["highlights"][0],
            json::parse(R"({"id":"h1","pdf_id":"pdf-a","page":2,"color":"green","selected_text":"words",)"
                        R"("position_x":1.5,"position_y":2.0,"position_w":3.0,"position_h":4.0,)"
                        R"("rects":[{"x":1.0,"y":2.0,"w":3.0,"h":4.0}],"note":"why",)"
                        R"("created_at":"2024-04-01T00:00:00.000000000+00:00","updated_at":null,"deleted_at":null})"));
  EXPECT_TRUE(res["highlights"][1]["rects"].is_null());
  // h2 sent no updated_at, so created_at is the import time. The string comparison only checks
  // that it is recent.
  const std::string now_time = res["highlights"][1]["created_at"];
  EXPECT_TRUE(now_time.ends_with("+00:00"));
  EXPECT_GT(now_time, std::string("2025"));

  ASSERT_EQ(res["notes"].size(), 3u);
  EXPECT_EQ(res["notes"][0]["tags"], json({"bio", "cells"}));
  EXPECT_EQ(res["notes"][0]["source_pdf_id"], "pdf-a");
  EXPECT_EQ(res["notes"][0]["source_page"], 4);
  // A note's wire updated_at fills both created_at and updated_at.
  EXPECT_EQ(res["notes"][0]["created_at"], "2024-04-03T00:00:00.000000000+00:00");
  EXPECT_EQ(res["notes"][0]["updated_at"], "2024-04-03T00:00:00.000000000+00:00");
  EXPECT_EQ(res["notes"][1]["title"], "Untitled");
  EXPECT_EQ(res["notes"][1]["content_markdown"], "");
  EXPECT_EQ(res["notes"][1]["tags"], json({"list", "form"}));
  // n2 sent no updated_at, so one stamp is used for both.
  EXPECT_EQ(res["notes"][1]["created_at"], res["notes"][1]["updated_at"]);
  // A tags value of 5, which is neither a string nor a list, turns into an empty array.
  EXPECT_EQ(res["notes"][2]["tags"], json::array());

  ASSERT_EQ(res["flashcards"].size(), 2u);
  EXPECT_EQ(res["flashcards"][0]["confidence_level"], 3);
  EXPECT_EQ(res["flashcards"][0]["pdf_id"], "pdf-a");
  EXPECT_TRUE(res["flashcards"][0]["deck_id"].is_null());
  EXPECT_EQ(res["flashcards"][1]["confidence_level"], 0);
  EXPECT_EQ(res["skipped_flashcards"], 0);

  // The stored rows are what was answered.
  EXPECT_EQ(count("SELECT count(*) FROM highlights WHERE pdf_id = 'pdf-a' AND deleted_at IS NULL"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM highlights WHERE id = 'h-dead'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE source_pdf_id = 'pdf-a'"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM flashcards WHERE pdf_id = 'pdf-a'"), 2);
  {
    auto c = db::open(app);
    // Stored columns keep the raw text: n1's tags string and h2's unparsed rects. h1's updated_at
    // column is NULL, as the answer said.
    EXPECT_EQ(c->query_text("SELECT tags FROM notes WHERE id = 'n1'")->value_or(""), R"(["bio","cells"])");
    EXPECT_EQ(c->query_text("SELECT rects FROM highlights WHERE id = 'h2'")->value_or(""), "not rects");
    EXPECT_FALSE(c->query_text("SELECT updated_at FROM highlights WHERE id = 'h1'")->has_value());
  }
  // A successful import removes the set.
  EXPECT_EQ(*commands::get_pending_pdf_annotation(app, kHash), "null");

  // Importing again finds no set.
  auto twice = import(kHash);
  ASSERT_TRUE(twice.ok());
  // With no set left, the import answers empty lists and a zero skip count, not an error.
  EXPECT_EQ(*twice, json::parse(R"({"highlights":[],"notes":[],"flashcards":[],"skipped_flashcards":0})"));
  EXPECT_EQ(count("SELECT count(*) FROM highlights"), 2);
}

TEST_F(PendingTest, ReimportingStoredIdsLeavesTheRowsAndAnswersTheSetsVersions) {
  pend(kHash, {{"highlights", {wire_highlight("h1")}}});
  ASSERT_TRUE(import(kHash).ok());
  // This local edit stands in for changes made after the first import.
  sql("UPDATE highlights SET color = 'yellow', note = 'local edit'");
  pend(kHash, {{"highlights", {wire_highlight("h1", {{"note", "remote"}})}}});
  auto again = import(kHash);
  ASSERT_TRUE(again.ok()) << again.error();
  // The answer shows the set's version (green, remote), but the stored row keeps the local edit
  // and is not duplicated.
  EXPECT_EQ((*again)["highlights"][0]["color"], "green");
  EXPECT_EQ((*again)["highlights"][0]["note"], "remote");
  EXPECT_EQ(count("SELECT count(*) FROM highlights"), 1);
  auto c = db::open(app);
  EXPECT_EQ(c->query_text("SELECT color || '/' || note FROM highlights")->value_or(""), "yellow/local edit");
}

TEST_F(PendingTest, CardsWithoutTheirSourceHighlightAreSkippedAndCounted) {
  // 'stored' exists before the import so a card can point at it. Of the four cards, c-set and
  // c-stored find a source. c-missing and c-dead-source do not, so they are skipped and counted,
  // giving 2 of each.
  sql("INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at) VALUES ('stored', 'pdf-a', 1, 'blue', 't', 0, 0, 1, 1, 't')");
  pend(kHash, {{"highlights", {wire_highlight("h1"), wire_highlight("h-dead", {{"deleted_at", "x"}})}},
               {"flashcards",
                {wire_card("c-set", "h1"), wire_card("c-stored", "stored"), wire_card("c-missing", "nowhere"),
                 wire_card("c-dead-source", "h-dead")}}});
  auto r = import(kHash);
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> ids;
  for (const auto& c : (*r)["flashcards"]) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"c-set", "c-stored"}));
  EXPECT_EQ((*r)["skipped_flashcards"], 2);
  EXPECT_EQ(count("SELECT count(*) FROM flashcards"), 2);
  EXPECT_EQ(*commands::get_pending_pdf_annotation(app, kHash), "null");
}

TEST_F(PendingTest, AFailedImportChangesNothingAndKeepsTheSet) {
  const json payload = {{"highlights", {wire_highlight("h1")}},
                        {"notes", {{{"id", "n1"}}}},
                        {"flashcards", {wire_card("c1", "h1")}}};
  pend(kHash, payload);
  // A PDF id that names no PDF.
  auto unknown = import(kHash, "no-such-pdf");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "FOREIGN KEY constraint failed");
  // A failure halfway, after the highlights went in.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'note refused'); END");
  auto halfway = import(kHash);
  ASSERT_FALSE(halfway.ok());
  EXPECT_EQ(halfway.error(), "note refused");
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM highlights) + (SELECT count(*) FROM notes) + "
                  "(SELECT count(*) FROM flashcards)"),
            0);
  EXPECT_NE(*commands::get_pending_pdf_annotation(app, kHash), "null");

  sql("DROP TRIGGER refuse");
  // Once the trigger is dropped, the same kept set imports all three records.
  auto ok = import(kHash);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ((*ok)["highlights"].size() + (*ok)["notes"].size() + (*ok)["flashcards"].size(), 3u);
}

TEST_F(PendingTest, PayloadsThatDoNotReadFailBeforeAnythingIsWritten) {
  struct Case {
    std::string payload;
    std::string error_start;
  };
  // The cases are a payload that is not an object, a highlight without color, a null
  // confidence_level, a duplicate key and trailing text. Errors are compared by prefix only.
  const Case cases[] = {
      {"5", "invalid type: integer `5`"},
      {R"({"highlights":[{"id":"h1","page":1}]})", "missing field `color`"},
      {R"({"flashcards":[{"id":"c","source_highlight_id":"h","page":1,"front":"f","back":"b","confidence_level":null}]})",
       "invalid type: null"},
      {R"({"notes":[],"notes":[]})", "duplicate field `notes`"},
      {R"({"notes":[]} trailing)", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // Each case upserts the same hash, replacing the previous payload.
    ASSERT_TRUE(commands::upsert_pending_pdf_annotation(app, kHash, "x", 0, 0, 0, c.payload).ok());
    auto r = commands::materialize_pending_pdf_annotations(app, kHash, "pdf-a");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
    // A payload that fails to decode leaves the set in place.
    EXPECT_NE(*commands::get_pending_pdf_annotation(app, kHash), "null");
  }
}

TEST_F(PendingTest, ASetWithoutPayloadOrRowImportsNothingAndIsRemoved) {
  // A set with no payload imports nothing and is still removed. A hash with no row at all (kOther)
  // also answers empty.
  ASSERT_TRUE(commands::upsert_pending_pdf_annotation(app, kHash, "x", 4, 4, 4, std::nullopt).ok());
  const json empty = json::parse(R"({"highlights":[],"notes":[],"flashcards":[],"skipped_flashcards":0})");
  EXPECT_EQ(*import(kHash), empty);
  EXPECT_EQ(*commands::get_pending_pdf_annotation(app, kHash), "null");
  EXPECT_EQ(*import(kOther), empty);
  // After that removal, a new set for the same hash imports normally.
  pend(kHash, {{"highlights", {wire_highlight("only")}}});
  auto r = import(kHash);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)["highlights"].size(), 1u);
  EXPECT_TRUE((*r)["notes"].empty());
}

}  // namespace
}  // namespace torvane
