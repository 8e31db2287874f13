// Highlight, drawing and text-box commands, called through the dispatcher as the page calls them.
#include <gtest/gtest.h>

#include <set>

#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/command_call.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using json = nlohmann::ordered_json;
using test::call;

// Each test gets a new fixture. SetUp prepares the app, opens a database connection used for
// direct SQL checks beside the commands, and inserts pdf-a and pdf-b so annotations have rows to
// point at; the failures on no-such-pdf show that an add is checked against existing PDFs.
class Annotations : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here makes gtest skip the test body, so the tests can dereference conn
    // without checking it.
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    // conn is optional so the fixture can exist before the database is opened; the opened
    // connection is moved in here.
    conn.emplace(std::move(*c));
    test::insert_pdf(*conn, "pdf-a");
    test::insert_pdf(*conn, "pdf-b");
  }

  // Builds the arguments the page sends for add_highlight with fixed text and fixed x, w and h, so
  // tests vary only pdf, page, y, colour and rects. A failed add is reported, but its value is
  // still returned.
  json add_hl(const std::string& pdf, std::int64_t page, double y, const std::string& color = "yellow",
              std::optional<std::string> rects = std::nullopt) {
    nlohmann::json args = {{"pdfId", pdf}, {"page", page},  {"color", color}, {"selectedText", "text"},
                           {"x", 10.0},    {"y", y},        {"w", 100.5},     {"h", 12.25}};
    // The rects key is added only when given, so nullopt tests a request that leaves the key out,
    // which is not the same as sending an empty string.
    if (rects) args["rects"] = *rects;
    auto r = call(app, "add_highlight", args);
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }

  // Keeps the ids in list order, so order checks compare id vectors instead of whole records.
  std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e["id"].get<std::string>());
    return out;
  }

  // value_or(-1) keeps a query that yields no value from matching any real count, so an expected 0
  // cannot pass by accident.
  std::int64_t count(const char* sql) { return conn->query_int(sql)->value_or(-1); }

  test::TestApp app;
  std::optional<db::Connection> conn;
};

// ---- highlights -----------------------------------------------------------------------------

TEST_F(Annotations, AddHighlightAnswersTheNewRecordAndListsIt) {
  const json hl = add_hl("pdf-a", 3, 700.5, "blue", R"([{"x":1,"y":2,"w":3.5,"h":4}])");
  // json is ordered_json here, so keys_of sees the answer's key order; this checks both the set of
  // fields and the order the command writes them in.
  EXPECT_EQ(test::keys_of(hl), (std::vector<std::string>{"id", "pdf_id", "page", "color", "selected_text",
                                                          "position_x", "position_y", "position_w", "position_h",
                                                          "rects", "note", "created_at", "updated_at",
                                                          "deleted_at"}));
  // The id is checked only by its length, 36 characters, because its value differs on every add.
  EXPECT_EQ(hl["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(hl["pdf_id"], "pdf-a");
  EXPECT_EQ(hl["page"], 3);
  EXPECT_EQ(hl["color"], "blue");
  EXPECT_EQ(hl["position_y"], 700.5);
  // rects was sent as text but is answered as parsed JSON.
  EXPECT_EQ(hl["rects"], json::parse(R"([{"x":1.0,"y":2.0,"w":3.5,"h":4.0}])"));
  EXPECT_TRUE(hl["note"].is_null());
  EXPECT_TRUE(hl["updated_at"].is_null());
  EXPECT_TRUE(hl["deleted_at"].is_null());

  auto list = call(app, "get_highlights", {{"pdfId", "pdf-a"}});
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.value.size(), 1u);
  // The listed record must equal the add answer field for field, so both commands must build the
  // same record.
  EXPECT_EQ(list.value[0], hl);
}

// The rects text is stored exactly as sent; only the answers read it, falling back to null.
TEST_F(Annotations, RectsTextIsStoredUnchangedAndReadLeniently) {
  // Each case pairs the rects text sent (nullopt leaves the key out) with the answer expected.
  // Trailing whitespace still parses. Trailing text such as "[] x", an object instead of an array,
  // a rectangle missing h, a string coordinate and an empty text all answer null. Keys sent as h,
  // w, y, x come back in x, y, w, h order.
  struct Case {
    std::optional<std::string> sent;
    const char* answered;  // JSON of the answer's rects
  } cases[] = {
      {std::nullopt, "null"},
      {"[]", "[]"},
      {"[]  \r\n\t", "[]"},
      {R"([{"x":1,"y":2,"w":3,"h":4},{"h":8,"w":7,"y":6,"x":5}])",
       R"([{"x":1.0,"y":2.0,"w":3.0,"h":4.0},{"x":5.0,"y":6.0,"w":7.0,"h":8.0}])"},
      {"not json", "null"},
      {R"({"x":1,"y":2,"w":3,"h":4})", "null"},
      {R"([{"x":1,"y":2,"w":3}])", "null"},
      {R"([{"x":"1","y":2,"w":3,"h":4}])", "null"},
      {"[] x", "null"},
      {"", "null"},
  };
  // Every case adds another highlight to pdf-a, so the list grows each round, and the check below
  // picks this case's row out by its id.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.value_or("<absent>"));
    const json hl = add_hl("pdf-a", 1, 10, "yellow", c.sent);
    EXPECT_EQ(hl["rects"], json::parse(c.answered));
    // Reading the column directly shows the text is stored exactly as sent. In the absent case the
    // column holds SQL NULL, which comes back as nullopt and matches.
    auto stored = conn->query_text("SELECT rects FROM highlights WHERE id = ?1", hl["id"].get<std::string>());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, c.sent);
    // get_highlights must read the stored rects with the same lenient rules as the add answer.
    auto list = call(app, "get_highlights", {{"pdfId", "pdf-a"}});
    for (const auto& e : list.value)
      if (e["id"] == hl["id"]) {
        EXPECT_EQ(e["rects"], json::parse(c.answered));
      }
  }
}

// Each error text is compared in full. An unknown pdfId reaches the database and fails on its
// foreign key. A fractional page, an array for rects and a missing pdfId are refused while the
// arguments are read.
TEST_F(Annotations, AddHighlightFailures) {
  struct Case {
    nlohmann::json args;
    const char* error;
  } cases[] = {
      {{{"pdfId", "no-such-pdf"}, {"page", 1}, {"color", "pink"}, {"selectedText", "t"}, {"x", 0}, {"y", 0},
        {"w", 1}, {"h", 1}},
       "FOREIGN KEY constraint failed"},
      {{{"pdfId", "pdf-a"}, {"page", 1.5}, {"color", "pink"}, {"selectedText", "t"}, {"x", 0}, {"y", 0}, {"w", 1},
        {"h", 1}},
       "invalid args `page` for command `add_highlight`: invalid type: floating point `1.5`, expected i64"},
      {{{"pdfId", "pdf-a"}, {"page", 1}, {"color", "pink"}, {"selectedText", "t"}, {"x", 0}, {"y", 0}, {"w", 1},
        {"h", 1}, {"rects", nlohmann::json::array()}},
       "invalid args `rects` for command `add_highlight`: invalid type: sequence, expected a string"},
      {{{"page", 1}, {"color", "pink"}, {"selectedText", "t"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}},
       "invalid args `pdfId` for command `add_highlight`: command add_highlight missing required key pdfId"},
  };
  for (const auto& c : cases) {
    auto r = call(app, "add_highlight", c.args);
    ASSERT_FALSE(r.ok) << c.args.dump();
    EXPECT_EQ(r.error, c.error);
  }
  // None of the four failures may leave a row behind, including the foreign-key one that did reach
  // the database.
  EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), 0);
}

// Rows are added out of order. The expected order sorts by page ascending, then by y descending:
// page 1 gives 700 then 50, page 2 gives 650 then 100, and the pdf-b row stays out.
TEST_F(Annotations, GetHighlightsOrdersByPageThenHighestBoxFirst) {
  const std::string low2 = add_hl("pdf-a", 2, 100)["id"];
  const std::string high1 = add_hl("pdf-a", 1, 700)["id"];
  const std::string high2 = add_hl("pdf-a", 2, 650)["id"];
  const std::string low1 = add_hl("pdf-a", 1, 50)["id"];
  add_hl("pdf-b", 1, 300);
  auto list = call(app, "get_highlights", {{"pdfId", "pdf-a"}});
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(ids(list.value), (std::vector<std::string>{high1, low1, high2, low2}));
  auto none = call(app, "get_highlights", {{"pdfId", "no-such-pdf"}});
  ASSERT_TRUE(none.ok);
  // An unknown pdfId is not an error; the answer text is exactly an empty array.
  EXPECT_EQ(none.text, "[]");
}

// delete_highlight only sets deleted_at, so the row count stays at 2.
TEST_F(Annotations, SoftDeleteAndIncludeDeleted) {
  const std::string live = add_hl("pdf-a", 1, 500)["id"];
  const std::string gone = add_hl("pdf-a", 1, 400)["id"];
  auto del = call(app, "delete_highlight", {{"id", gone}});
  ASSERT_TRUE(del.ok);
  EXPECT_TRUE(del.value.is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), 2);  // the row stays

  // omit separates leaving includeDeleted out from sending it as null. Those two cases and false
  // all hide the deleted row; only true shows it, with live first because its y of 500 is higher
  // than 400.
  struct Case {
    nlohmann::json include;  // null = key left out
    bool omit;
    std::vector<std::string> expect;
  } cases[] = {
      {nullptr, true, {live}},
      {nullptr, false, {live}},
      {false, false, {live}},
      {true, false, {live, gone}},
  };
  for (const auto& c : cases) {
    nlohmann::json args = {{"pdfId", "pdf-a"}};
    if (!c.omit) args["includeDeleted"] = c.include;
    auto list = call(app, "get_highlights", args);
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(ids(list.value), c.expect) << args.dump();
    // In every listing, deleted_at is null for the live row and only for that row.
    for (const auto& e : list.value) EXPECT_EQ(e["deleted_at"].is_null(), e["id"] == live);
  }
}

// Each delete sets deleted_at and updated_at to one timestamp, even on a row that is already
// deleted.
TEST_F(Annotations, DeleteHighlightTwiceMovesBothTimesAndUnknownIdIsNoError) {
  const std::string id = add_hl("pdf-a", 1, 500)["id"];
  ASSERT_TRUE(call(app, "delete_highlight", {{"id", id}}).ok);
  auto first = call(app, "get_highlights", {{"pdfId", "pdf-a"}, {"includeDeleted", true}}).value[0];
  ASSERT_TRUE(call(app, "delete_highlight", {{"id", id}}).ok);
  auto second = call(app, "get_highlights", {{"pdfId", "pdf-a"}, {"includeDeleted", true}}).value[0];
  EXPECT_EQ(first["deleted_at"], first["updated_at"]);
  EXPECT_EQ(second["deleted_at"], second["updated_at"]);
  // Timestamps are compared as strings, so this needs a text form whose order follows time, and
  // two deletes that get different times.
  EXPECT_GT(second["deleted_at"].get<std::string>(), first["deleted_at"].get<std::string>());

  // Deleting an unknown id changes nothing and still answers null.
  auto unknown = call(app, "delete_highlight", {{"id", "no-such-id"}});
  EXPECT_TRUE(unknown.ok);
  EXPECT_TRUE(unknown.value.is_null());
}

// update_highlight treats a missing or null field as keeping the stored value.
TEST_F(Annotations, UpdateHighlightCoalescesEachField) {
  const json before = add_hl("pdf-a", 1, 500, "yellow", "[]");
  const std::string id = before["id"];

  // With only the id, the answer equals the add answer, so an update that changes nothing leaves
  // updated_at null.
  auto same = call(app, "update_highlight", {{"id", id}});
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value, before);  // nothing changes, updated_at stays null

  struct Case {
    nlohmann::json args;
    const char* field;
    json expect;
  } cases[] = {
      {{{"page", 4}}, "page", 4},
      {{{"color", "green"}}, "color", "green"},
      {{{"selectedText", "other words"}}, "selected_text", "other words"},
      {{{"x", 1.5}}, "position_x", 1.5},
      {{{"y", 2.5}}, "position_y", 2.5},
      {{{"w", 3}}, "position_w", 3.0},
      {{{"h", 4.25}}, "position_h", 4.25},
      {{{"note", "a remark"}}, "note", "a remark"},
      {{{"rects", R"([{"x":0,"y":0,"w":1,"h":1}])"}}, "rects", json::parse(R"([{"x":0.0,"y":0.0,"w":1.0,"h":1.0}])")},
      {{{"note", nullptr}}, "note", "a remark"},  // null keeps the stored value
  };
  // The cases run in turn on the same row, so expected carries every earlier change. The last case
  // sends note as null and must keep "a remark" from two cases before. An integer w of 3 is
  // answered as 3.0.
  json expected = before;
  for (const auto& c : cases) {
    nlohmann::json args = c.args;
    args["id"] = id;
    auto r = call(app, "update_highlight", args);
    ASSERT_TRUE(r.ok) << r.error;
    expected[c.field] = c.expect;
    EXPECT_EQ(r.value, expected) << args.dump();
  }
  // expected's updated_at is never changed, so the equality in every round already required
  // update_highlight to leave updated_at null.
  EXPECT_TRUE(expected["updated_at"].is_null());
}

// Updating a soft-deleted row succeeds and changes the colour but keeps deleted_at, so the row is
// not restored.
TEST_F(Annotations, UpdateHighlightOfDeletedAndUnknownRows) {
  const std::string id = add_hl("pdf-a", 1, 500)["id"];
  ASSERT_TRUE(call(app, "delete_highlight", {{"id", id}}).ok);
  auto r = call(app, "update_highlight", {{"id", id}, {"color", "pink"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["color"], "pink");
  EXPECT_FALSE(r.value["deleted_at"].is_null());

  // An unknown id fails with the database's no-rows message rather than creating a row, as the
  // count of 1 shows.
  auto unknown = call(app, "update_highlight", {{"id", "no-such-id"}, {"color", "pink"}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), 1);
}

// pdf-trash is inserted with the third argument true, yet its highlight still appears below, while
// the deleted pdf-b highlight does not. The "Pink" row differs from "pink" only in case.
TEST_F(Annotations, LibraryWideReadsSkipDeletedRowsButNotTrashedPdfs) {
  test::insert_pdf(*conn, "pdf-trash", true);
  const std::string a2 = add_hl("pdf-a", 2, 100, "pink")["id"];
  const std::string a1 = add_hl("pdf-a", 1, 100, "yellow")["id"];
  const std::string a1hi = add_hl("pdf-a", 1, 600, "pink")["id"];
  const std::string t1 = add_hl("pdf-trash", 1, 100, "pink")["id"];
  const std::string gone = add_hl("pdf-b", 1, 100, "pink")["id"];
  add_hl("pdf-b", 1, 200, "Pink");
  ASSERT_TRUE(call(app, "delete_highlight", {{"id", gone}}).ok);

  auto all = call(app, "get_all_highlights");
  ASSERT_TRUE(all.ok);
  // Six rows minus the deleted one leaves 5. They are ordered by pdf id, then page, then y
  // descending: a1hi (page 1, 600), a1 (page 1, 100), a2, the pdf-b row, then t1.
  ASSERT_EQ(all.value.size(), 5u);
  EXPECT_EQ(ids(all.value)[0], a1hi);  // pdf-a page 1, highest first
  EXPECT_EQ(ids(all.value)[1], a1);
  EXPECT_EQ(ids(all.value)[2], a2);
  EXPECT_EQ(ids(all.value)[4], t1);  // "pdf-trash" sorts after "pdf-b"

  // Colour matching is exact and case-sensitive, so the pdf-b "Pink" row and the deleted pdf-b
  // "pink" row are both out. The three left keep the library-wide order.
  auto pink = call(app, "get_highlights_by_color", {{"color", "pink"}});
  ASSERT_TRUE(pink.ok);
  auto pink_ids = ids(pink.value);
  ASSERT_EQ(pink_ids.size(), 3u);  // exact, case-sensitive; the deleted one is out
  EXPECT_EQ(pink_ids[0], a1hi);
  EXPECT_EQ(pink_ids[1], a2);
  EXPECT_EQ(pink_ids[2], t1);

  // Each entry is a two-element [pdf id, colour] array built from live rows. The deleted pdf-b
  // "pink" row adds no pair, but the live "Pink" row does.
  auto pairs = call(app, "get_highlight_colors_by_pdf");
  ASSERT_TRUE(pairs.ok);
  std::set<std::pair<std::string, std::string>> got;
  for (const auto& p : pairs.value) {
    ASSERT_EQ(p.size(), 2u);
    got.emplace(p[0].get<std::string>(), p[1].get<std::string>());
  }
  // The set drops duplicates, so equal sizes mean the command already answered each pair only
  // once.
  EXPECT_EQ(pairs.value.size(), got.size());  // distinct
  EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{
                     {"pdf-a", "pink"}, {"pdf-a", "yellow"}, {"pdf-trash", "pink"}, {"pdf-b", "Pink"}}));
}

// With no highlights the answer is an empty array; two green highlights on pdf-a then give a
// single pair.
TEST_F(Annotations, ColoursByPdfOnAnEmptyLibraryAndOnePairPerColour) {
  auto empty = call(app, "get_highlight_colors_by_pdf");
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.text, "[]");
  add_hl("pdf-a", 1, 1, "green");
  add_hl("pdf-a", 2, 1, "green");
  auto one = call(app, "get_highlight_colors_by_pdf");
  EXPECT_EQ(one.text, R"([["pdf-a","green"]])");
}

// A row the record cannot hold is left out of every list; the others keep their order.
TEST_F(Annotations, UnreadableHighlightRowsAreLeftOut) {
  // ok1 and ok2 bracket the y values of the raw rows (300, 200, 150), so any of those rows that
  // was listed would fall between them. The expected pair therefore shows they are left out, not
  // misplaced.
  const std::string ok1 = add_hl("pdf-a", 1, 600)["id"];
  const std::string ok2 = add_hl("pdf-a", 1, 100)["id"];
  // The raw rows hold a fractional page, a blob as selected text and text as position_x. The
  // commands never write such values, but the insert shows the table accepts them.
  ASSERT_TRUE(conn->execute(
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at) VALUES ('frac', 'pdf-a', 1.5, 'yellow', 't', 0, 300, 1, 1, 'now'), "
      "('blob', 'pdf-a', 1, 'yellow', X'00', 0, 200, 1, 1, 'now'), "
      "('textpos', 'pdf-a', 1, 'yellow', 't', 'left', 150, 1, 1, 'now')"));
  auto list = call(app, "get_highlights", {{"pdfId", "pdf-a"}});
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(ids(list.value), (std::vector<std::string>{ok1, ok2}));
  EXPECT_EQ(call(app, "get_all_highlights").value.size(), 2u);
  // update_highlight answers the updated row, so on a row it cannot read it fails instead of
  // leaving the row out.
  auto bad = call(app, "update_highlight", {{"id", "frac"}});
  EXPECT_FALSE(bad.ok);
}

// ---- drawings -------------------------------------------------------------------------------

class Drawings : public Annotations {
 protected:
  // Adds a pen drawing with a fixed colour and stroke width. points defaults to a one-point array
  // and is passed as text.
  json add_drawing(const std::string& pdf, std::int64_t page, const std::string& points = R"([{"x":1,"y":2}])") {
    auto r = call(app, "add_drawing",
                  {{"pdfId", pdf}, {"page", page}, {"toolType", "pen"}, {"color", "#1a1a1a"}, {"strokeWidth", 2.5},
                   {"points", points}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

// points is stored and answered as the same text and never parsed. Invalid JSON, an empty text,
// nested arrays, escapes, non-ASCII and odd spacing all come back unchanged.
TEST_F(Drawings, PointsTravelByteForByte) {
  const std::string texts[] = {
      R"([{"x":1.25,"y":-3},{"x":1e2,"y":0.1}])", "not json at all", "", "[[1,2],[3,4]]",
      "quote \" backslash \\ tab \t newline \n é ∑ 😀", R"([{"x": 1,   "y":2 }])"};
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    const json d = add_drawing("pdf-a", 1, t);
    EXPECT_EQ(test::keys_of(d), (std::vector<std::string>{"id", "pdf_id", "page", "tool_type", "color",
                                                           "stroke_width", "points", "created_at"}));
    EXPECT_EQ(d["points"], t);
    EXPECT_EQ(d["tool_type"], "pen");
    EXPECT_EQ(d["stroke_width"], 2.5);
    auto list = call(app, "get_drawings", {{"pdfId", "pdf-a"}});
    ASSERT_TRUE(list.ok);
    // All drawings here are on page 1 and a page lists in creation order, so the last entry is the
    // one just added.
    EXPECT_EQ(list.value.back(), d);
  }
}

// Drawings sort by page, then by creation order, not by y as highlights do.
TEST_F(Drawings, ListedPerPageInCreationOrder) {
  const std::string p2a = add_drawing("pdf-a", 2)["id"];
  const std::string p1a = add_drawing("pdf-a", 1)["id"];
  const std::string p2b = add_drawing("pdf-a", 2)["id"];
  const std::string p1b = add_drawing("pdf-a", 1)["id"];
  add_drawing("pdf-b", 1);
  auto list = call(app, "get_drawings", {{"pdfId", "pdf-a"}});
  EXPECT_EQ(ids(list.value), (std::vector<std::string>{p1a, p1b, p2a, p2b}));
}

TEST_F(Drawings, UnknownPdfFailsTheAddAndListsNothing) {
  // As with highlights, an unknown pdfId fails on its foreign key and leaves no row.
  auto r = call(app, "add_drawing",
                {{"pdfId", "no-such-pdf"}, {"page", 1}, {"toolType", "arrow"}, {"color", "#000"},
                 {"strokeWidth", 2}, {"points", "[]"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM drawings"), 0);
  EXPECT_EQ(call(app, "get_drawings", {{"pdfId", "no-such-pdf"}}).text, "[]");

  // A numeric string for strokeWidth is refused, not converted.
  auto bad = call(app, "add_drawing",
                  {{"pdfId", "pdf-a"}, {"page", 1}, {"toolType", "pen"}, {"color", "#000"}, {"strokeWidth", "2"},
                   {"points", "[]"}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "invalid args `strokeWidth` for command `add_drawing`: invalid type: string \"2\", expected f64");
}

TEST_F(Drawings, UpdatePointsAndDeleteRemoveNothingElse) {
  const json d = add_drawing("pdf-a", 1);
  const std::string id = d["id"];
  // update_drawing_points answers null and changes only points; created_at is untouched.
  auto up = call(app, "update_drawing_points", {{"id", id}, {"points", "[[5,6]]"}});
  ASSERT_TRUE(up.ok);
  EXPECT_TRUE(up.value.is_null());
  json expected = d;
  expected["points"] = "[[5,6]]";
  EXPECT_EQ(call(app, "get_drawings", {{"pdfId", "pdf-a"}}).value[0], expected);  // created_at untouched
  // An unknown id updates nothing and is not an error.
  EXPECT_TRUE(call(app, "update_drawing_points", {{"id", "no-such-id"}, {"points", "[]"}}).ok);

  // Deleting twice succeeds both times, though the second delete finds no row.
  for (int i = 0; i < 2; ++i) {
    auto del = call(app, "delete_drawing", {{"id", id}});
    ASSERT_TRUE(del.ok);
    EXPECT_TRUE(del.value.is_null());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM drawings"), 0);  // gone for good, no soft delete
}

// ---- text boxes -----------------------------------------------------------------------------

class TextBoxes : public Annotations {
 protected:
  // Adds a text box whose geometry and font size are given as integers, which come back as floats,
  // plus a y of 600.5.
  json add_box(const std::string& pdf, std::int64_t page) {
    auto r = call(app, "add_text_box",
                  {{"pdfId", pdf}, {"page", page}, {"x", 72}, {"y", 600.5}, {"width", 200}, {"height", 40},
                   {"fontSize", 14}, {"color", "#eee0d2"}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

TEST_F(TextBoxes, AddStartsEmptyWithEqualTimes) {
  const json tb = add_box("pdf-a", 2);
  EXPECT_EQ(test::keys_of(tb), (std::vector<std::string>{"id", "pdf_id", "page", "content", "position_x",
                                                          "position_y", "width", "height", "font_size", "color",
                                                          "created_at", "updated_at"}));
  EXPECT_EQ(tb["content"], "");
  EXPECT_EQ(tb["position_x"], 72.0);
  EXPECT_EQ(tb["position_y"], 600.5);
  EXPECT_EQ(tb["font_size"], 14.0);
  // A new box has equal created_at and updated_at, unlike a new highlight, whose updated_at is
  // null.
  EXPECT_EQ(tb["created_at"], tb["updated_at"]);
  auto list = call(app, "get_text_boxes", {{"pdfId", "pdf-a"}});
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0], tb);
}

TEST_F(TextBoxes, UpdateChangesOnlyTheGivenFieldsAndAlwaysMovesUpdatedAt) {
  const json before = add_box("pdf-a", 1);
  const std::string id = before["id"];
  // Content is set first, so the later empty-content case is a real change.
  ASSERT_TRUE(call(app, "update_text_box", {{"id", id}, {"content", "first words"}}).ok);

  struct Case {
    nlohmann::json args;
    std::vector<std::pair<const char*, json>> changed;
  } cases[] = {
      {nlohmann::json::object(), {}},
      {{{"content", ""}}, {{"content", ""}}},  // empty text is a value
      {{{"content", "hello"}}, {{"content", "hello"}}},
      {{{"x", 10}, {"y", 20.5}}, {{"position_x", 10.0}, {"position_y", 20.5}}},
      {{{"width", 300}, {"height", 80}}, {{"width", 300.0}, {"height", 80.0}}},
      {{{"fontSize", 18}, {"color", "#ffc880"}}, {{"font_size", 18.0}, {"color", "#ffc880"}}},
      {{{"content", nullptr}, {"color", nullptr}}, {}},
  };
  // expected is read after that first update, so it holds the updated_at the first case is
  // compared against.
  json expected = call(app, "get_text_boxes", {{"pdfId", "pdf-a"}}).value[0];
  // The cases run in turn on the same box. changed lists the fields each case alters; it is empty
  // for the empty object and for the all-null case, where null keeps the stored content and
  // colour.
  for (const auto& c : cases) {
    nlohmann::json args = c.args;
    args["id"] = id;
    auto r = call(app, "update_text_box", args);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& [k, v] : c.changed) expected[k] = v;
    // updated_at must grow on every update, even one that changes no field, so each call needs a
    // later timestamp than the one before.
    EXPECT_GT(r.value["updated_at"].get<std::string>(), expected["updated_at"].get<std::string>()) << args.dump();
    expected["updated_at"] = r.value["updated_at"];
    EXPECT_EQ(r.value, expected) << args.dump();
    EXPECT_EQ(r.value["created_at"], before["created_at"]);
  }
}

// Unlike a delete, an update of an unknown id fails, and it creates no row.
TEST_F(TextBoxes, UnknownIdsAndPdfs) {
  auto r = call(app, "update_text_box", {{"id", "no-such-id"}, {"content", "x"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_boxes"), 0);

  auto add = call(app, "add_text_box",
                  {{"pdfId", "no-such-pdf"}, {"page", 1}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1},
                   {"fontSize", 14}, {"color", "#fff"}});
  ASSERT_FALSE(add.ok);
  EXPECT_EQ(add.error, "FOREIGN KEY constraint failed");
  EXPECT_EQ(call(app, "get_text_boxes", {{"pdfId", "no-such-pdf"}}).text, "[]");
  EXPECT_TRUE(call(app, "delete_text_box", {{"id", "no-such-id"}}).ok);
}

// Boxes are listed by page, then in creation order: p1a, p1b, then p3.
TEST_F(TextBoxes, ListedPerPageInCreationOrderAndDeletedOutright) {
  const std::string p3 = add_box("pdf-a", 3)["id"];
  const std::string p1a = add_box("pdf-a", 1)["id"];
  const std::string p1b = add_box("pdf-a", 1)["id"];
  add_box("pdf-b", 1);
  EXPECT_EQ(ids(call(app, "get_text_boxes", {{"pdfId", "pdf-a"}}).value), (std::vector<std::string>{p1a, p1b, p3}));
  auto del = call(app, "delete_text_box", {{"id", p1a}});
  ASSERT_TRUE(del.ok);
  EXPECT_TRUE(del.value.is_null());
  EXPECT_EQ(ids(call(app, "get_text_boxes", {{"pdfId", "pdf-a"}}).value), (std::vector<std::string>{p1b, p3}));
  // Three of the four rows remain, so the delete removed the row outright.
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_boxes"), 3);
}

}  // namespace
}  // namespace torvane
