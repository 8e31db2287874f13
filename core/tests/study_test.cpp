// Flashcard, deck and note commands, called through the dispatcher as the page calls them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/command_call.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using json = nlohmann::ordered_json;
using test::call;

// SetUp prepares the app and opens a direct connection. It inserts two PDFs, pdf-a and pdf-b, and
// one highlight on pdf-a page 4, whose id is kept in hl. Commands go through call(app, ...) as the
// page calls them, while conn is used to read rows as stored and to plant rows the commands cannot
// make.
class Study : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    // conn is optional because a Connection exists only after db::open succeeds, and emplace moves
    // it in.
    conn.emplace(std::move(*c));
    test::insert_pdf(*conn, "pdf-a");
    test::insert_pdf(*conn, "pdf-b");
    hl = add_highlight("pdf-a", 4);
  }

  // The highlight's colour, text and geometry are fixed placeholder values; only the PDF and page
  // vary. Returns the new id from the answer.
  std::string add_highlight(const std::string& pdf, std::int64_t page) {
    auto r = call(app, "add_highlight",
                  {{"pdfId", pdf}, {"page", page}, {"color", "blue"}, {"selectedText", "t"}, {"x", 0}, {"y", 0},
                   {"w", 1}, {"h", 1}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value["id"];
  }

  // Records a failure with the command name and error, then returns whatever value the call
  // produced, so the test can keep going.
  json ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto r = call(app, name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.value;
  }

  json card_from(const std::string& highlight, const std::string& pdf, std::int64_t page,
                 const std::string& front = "Q", const std::string& back = "A") {
    return ok("add_flashcard", {{"sourceHighlightId", highlight}, {"pdfId", pdf}, {"page", page}, {"front", front},
                                {"back", back}});
  }

  // deckId is set only when a deck is given, so the command sees the key absent rather than null.
  json custom(const std::string& front = "Q", std::optional<std::string> deck = std::nullopt) {
    nlohmann::json args = {{"front", front}, {"back", "A"}};
    if (deck) args["deckId"] = *deck;
    return ok("add_custom_flashcard", args);
  }

  json deck(const std::string& name) { return ok("create_deck", {{"name", name}}); }

  // The card as stored, deleted or not.
  json stored_card(const std::string& id) {
    // Selects by id with no deletion filter. The row goes through db::to_json, so it has the same
    // shape as a command answer and compares equal to it.
    auto r = db::one<Flashcard>(*conn, "WHERE id = ?1", id);
    EXPECT_TRUE(r) << r.error();
    return r ? json::parse(db::to_json(*r)) : json();
  }

  // ids keeps list order, so comparing its result checks the sort order too.
  static std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e["id"].get<std::string>());
    return out;
  }

  // A query that yields no value gives -1, which no real count equals.
  std::int64_t count(const char* sql) { return conn->query_int(sql)->value_or(-1); }

  test::TestApp app;
  std::optional<db::Connection> conn;
  std::string hl;
};

// ---- flashcards ---------------------------------------------------------------------------

TEST_F(Study, CardFromAHighlightComesBackFromItsPdf) {
  const json card = card_from(hl, "pdf-a", 4, "What is $x^2$?", "A square");
  // The key list is compared in order, and ordered_json keeps that order, so this also pins the
  // answer's field order.
  EXPECT_EQ(test::keys_of(card), (std::vector<std::string>{"id", "source_highlight_id", "pdf_id", "page", "front",
                                                            "back", "deck_id", "confidence_level",
                                                            "last_reviewed_at", "created_at", "updated_at",
                                                            "deleted_at"}));
  EXPECT_EQ(card["source_highlight_id"], hl);
  EXPECT_EQ(card["pdf_id"], "pdf-a");
  EXPECT_EQ(card["page"], 4);
  EXPECT_EQ(card["confidence_level"], 0);
  EXPECT_TRUE(card["deck_id"].is_null());
  EXPECT_TRUE(card["last_reviewed_at"].is_null());
  EXPECT_TRUE(card["deleted_at"].is_null());
  // At creation both times are the same text, and the listed card is identical to the creation
  // answer. The other PDF lists an empty array.
  EXPECT_EQ(card["created_at"], card["updated_at"]);
  auto list = ok("get_flashcards", {{"pdfId", "pdf-a"}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], card);
  EXPECT_EQ(call(app, "get_flashcards", {{"pdfId", "pdf-b"}}).text, "[]");
}

TEST_F(Study, CustomCardHasNoSourceAndMayNameADeck) {
  const std::string d = deck("Biology")["id"];
  const json card = custom("", d);  // empty sides are the deck manager's concern
  EXPECT_TRUE(card["source_highlight_id"].is_null());
  EXPECT_TRUE(card["pdf_id"].is_null());
  EXPECT_TRUE(card["page"].is_null());
  EXPECT_EQ(card["front"], "");
  EXPECT_EQ(card["deck_id"], d);
  EXPECT_EQ(card["created_at"], card["updated_at"]);
  // The stored row equals the answer, so the command reads back what it wrote.
  EXPECT_EQ(stored_card(card["id"]), card);
}

TEST_F(Study, CardsNamingMissingRowsFailAndWriteNothing) {
  // This card is filed in deck D. It shows that a failed deck move leaves the card where it was.
  const json filed = custom("filed", deck("D")["id"].get<std::string>());
  // Each case names one row that does not exist: a highlight, a PDF, or a deck, the last one
  // twice. All must fail with the database's foreign-key error.
  struct Case {
    const char* command;
    nlohmann::json args;
  } cases[] = {
      {"add_flashcard", {{"sourceHighlightId", "no-such-hl"}, {"pdfId", "pdf-a"}, {"page", 1}, {"front", "q"}, {"back", "a"}}},
      {"add_flashcard", {{"sourceHighlightId", hl}, {"pdfId", "no-such-pdf"}, {"page", 1}, {"front", "q"}, {"back", "a"}}},
      {"add_custom_flashcard", {{"front", "q"}, {"back", "a"}, {"deckId", "no-such-deck"}}},
      {"assign_flashcard_deck", {{"id", filed["id"]}, {"deckId", "no-such-deck"}}},
  };
  for (const auto& c : cases) {
    auto r = call(app, c.command, c.args);
    ASSERT_FALSE(r.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error, "FOREIGN KEY constraint failed");
  }
  // Only the filed card exists, so none of the failed inserts left a row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcards"), 1);
  EXPECT_EQ(stored_card(filed["id"]), filed);  // still in its deck
}

// The update commands end by reading the card back, so an unknown id fails with "Query returned no
// rows". Deleting an unknown id instead succeeds with a null answer and creates nothing.
TEST_F(Study, UnknownCardIdsFailTheReadBackAndDeleteIsNoError) {
  struct Case {
    const char* command;
    nlohmann::json args;
  } cases[] = {
      {"update_flashcard_review", {{"id", "no-such-card"}, {"confidenceLevel", 2}}},
      {"update_flashcard_fields", {{"id", "no-such-card"}, {"front", "x"}}},
      {"assign_flashcard_deck", {{"id", "no-such-card"}}},
  };
  for (const auto& c : cases) {
    auto r = call(app, c.command, c.args);
    ASSERT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, "Query returned no rows");
  }
  auto del = call(app, "delete_flashcard", {{"id", "no-such-card"}});
  EXPECT_TRUE(del.ok);
  EXPECT_TRUE(del.value.is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcards"), 0);
}

// Arguments are checked before the command body runs: a float given for an integer, a missing
// required key, and null for a required string. Each error text names the argument and the
// command.
TEST_F(Study, CardArgumentsAreCheckedBeforeTheBody) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  } cases[] = {
      {"update_flashcard_review", {{"id", "c"}, {"confidenceLevel", 2.5}},
       "invalid args `confidenceLevel` for command `update_flashcard_review`: invalid type: floating point `2.5`, "
       "expected i64"},
      {"add_flashcard", {{"pdfId", "pdf-a"}, {"page", 1}, {"front", "q"}, {"back", "a"}},
       "invalid args `sourceHighlightId` for command `add_flashcard`: command add_flashcard missing required key "
       "sourceHighlightId"},
      {"add_custom_flashcard", {{"front", "q"}, {"back", nullptr}},
       "invalid args `back` for command `add_custom_flashcard`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = call(app, c.command, c.args);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// A soft-deleted highlight and a PDF marked with deleted_at still take new cards, and
// get_all_flashcards lists both cards.
TEST_F(Study, SoftDeletedHighlightsAndTrashedPdfsStillTakeCards) {
  ASSERT_TRUE(call(app, "delete_highlight", {{"id", hl}}).ok);
  EXPECT_EQ(card_from(hl, "pdf-a", 4)["source_highlight_id"], hl);
  ASSERT_TRUE(conn->execute("UPDATE pdfs SET deleted_at = 'x' WHERE id = 'pdf-a'"));
  card_from(hl, "pdf-a", 4);
  EXPECT_EQ(ok("get_all_flashcards").size(), 2u);
}

// Cards of a PDF sort by page, with a NULL page first; the two page-4 cards keep their creation
// order.
TEST_F(Study, PdfCardsInPageOrderDeletedOnesOnRequest) {
  const std::string hl2 = add_highlight("pdf-a", 2);
  const std::string p4 = card_from(hl, "pdf-a", 4)["id"];
  const std::string p2 = card_from(hl2, "pdf-a", 2)["id"];
  const std::string p4b = card_from(hl, "pdf-a", 4)["id"];
  // A card of the PDF without a page (only sync writes these) sorts first.
  ASSERT_TRUE(conn->execute(
      "INSERT INTO flashcards (id, pdf_id, page, front, back, created_at, updated_at) "
      "VALUES ('nopage', 'pdf-a', NULL, 'q', 'a', ?1, ?1)",
      db::now()));
  EXPECT_EQ(ids(ok("get_flashcards", {{"pdfId", "pdf-a"}})), (std::vector<std::string>{"nopage", p2, p4, p4b}));

  // Delete answers null. The card is hidden by default and with includeDeleted false. With true it
  // returns in its page position with deleted_at set, and four rows remain, so the delete is soft.
  ASSERT_TRUE(ok("delete_flashcard", {{"id", p2}}).is_null());
  EXPECT_EQ(ids(ok("get_flashcards", {{"pdfId", "pdf-a"}})), (std::vector<std::string>{"nopage", p4, p4b}));
  EXPECT_EQ(ids(ok("get_flashcards", {{"pdfId", "pdf-a"}, {"includeDeleted", false}})),
            (std::vector<std::string>{"nopage", p4, p4b}));
  auto all = ok("get_flashcards", {{"pdfId", "pdf-a"}, {"includeDeleted", true}});
  EXPECT_EQ(ids(all), (std::vector<std::string>{"nopage", p2, p4, p4b}));
  EXPECT_FALSE(all[1]["deleted_at"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcards"), 4);
}

// The order is lowest confidence_level first, then oldest created first, with deleted cards left
// out. old0 is never graded, so it keeps the default 0, and "gone" is deleted.
TEST_F(Study, AllCardsWeakestFirstThenOldest) {
  const std::string old1 = card_from(hl, "pdf-a", 4)["id"];
  const std::string new0 = custom("new0")["id"];
  const std::string old0 = card_from(hl, "pdf-a", 4)["id"];
  const std::string gone = custom("gone")["id"];
  ok("update_flashcard_review", {{"id", old1}, {"confidenceLevel", 1}});
  ok("update_flashcard_review", {{"id", new0}, {"confidenceLevel", 0}});
  ok("delete_flashcard", {{"id", gone}});
  // old1 is older than new0 but graded higher; old0 was made after new0 and stays at level 0.
  EXPECT_EQ(ids(ok("get_all_flashcards")), (std::vector<std::string>{new0, old0, old1}));
}

// Which command moves which time: "kept" compares with the card before, "now" asks for one
// new text shared by every column the command sets.
TEST_F(Study, EachCardChangeMovesExactlyItsTimes) {
  // There are two decks, so a move from d1 to d2 shows up as a changed deck_id.
  const std::string d1 = deck("one")["id"];
  const std::string d2 = deck("two")["id"];
  // In each case, moved lists the time columns that must change and share one new text. values
  // lists the columns set to given values. Every other column must equal its value before the
  // command.
  struct Case {
    const char* command;
    nlohmann::json args;  // "id" is added
    std::vector<const char*> moved;
    std::vector<std::pair<const char*, json>> values;
  } cases[] = {
      {"update_flashcard_review", {{"confidenceLevel", 3}}, {"updated_at", "last_reviewed_at"}, {{"confidence_level", 3}}},
      {"update_flashcard_review", {{"confidenceLevel", 7}}, {"updated_at", "last_reviewed_at"}, {{"confidence_level", 7}}},
      {"update_flashcard_fields", {{"front", "new front"}}, {"updated_at"}, {{"front", "new front"}}},
      {"update_flashcard_fields", {{"back", ""}}, {"updated_at"}, {{"back", ""}}},
      {"update_flashcard_fields", {{"front", nullptr}}, {"updated_at"}, {}},
      {"update_flashcard_fields", nlohmann::json::object(), {"updated_at"}, {}},
      {"assign_flashcard_deck", {{"deckId", d2}}, {}, {{"deck_id", d2}}},
      {"assign_flashcard_deck", {{"deckId", nullptr}}, {}, {{"deck_id", nullptr}}},
      {"assign_flashcard_deck", nlohmann::json::object(), {}, {{"deck_id", nullptr}}},
      {"delete_flashcard", nlohmann::json::object(), {"updated_at", "deleted_at"}, {}},
  };
  // Each case uses a fresh card in d1, so the cases cannot affect one another.
  for (const auto& c : cases) {
    const std::string id = custom("front", d1)["id"];
    ok("update_flashcard_review", {{"id", id}, {"confidenceLevel", 1}});  // so last_reviewed_at has a value
    const json before = stored_card(id);
    nlohmann::json args = c.args;
    args["id"] = id;
    auto r = call(app, c.command, args);
    ASSERT_TRUE(r.ok) << r.error;
    const json after = stored_card(id);
    // delete_flashcard answers null and skips this check; every other command must answer with
    // exactly the stored row.
    if (!r.value.is_null()) {
      EXPECT_EQ(r.value, after) << "the answer is the stored card";
    }

    json expected = before;
    for (const auto& [k, v] : c.values) expected[k] = v;
    std::optional<json> moved_to;
    for (const char* col : c.moved) {
      SCOPED_TRACE(std::string(c.command) + " " + col);
      ASSERT_TRUE(after[col].is_string());
      // Times are compared as text, so the new value must sort after the old one.
      if (before[col].is_string()) {
        EXPECT_GT(after[col].get<std::string>(), before[col].get<std::string>());
      }
      // Each moved column must equal the first moved column. For example, a grade leaves
      // updated_at and last_reviewed_at holding the same text.
      if (moved_to) {
        EXPECT_EQ(after[col], *moved_to);
      }
      moved_to = after[col];
      expected[col] = after[col];
    }
    // The cases show the rules: level 7 is stored as given, and null or absent front leaves the
    // text but still moves updated_at. A deck move with deckId null or absent clears the deck and
    // moves no time.
    EXPECT_EQ(after, expected) << c.command << " " << c.args.dump();
  }
}

// A second delete sets a new deleted_at later than the first, and updated_at moves with it to the
// same text.
TEST_F(Study, DeletingACardTwiceMovesItsTimesAgain) {
  const std::string id = custom()["id"];
  ok("delete_flashcard", {{"id", id}});
  const json first = stored_card(id);
  ok("delete_flashcard", {{"id", id}});
  const json second = stored_card(id);
  EXPECT_GT(second["deleted_at"].get<std::string>(), first["deleted_at"].get<std::string>());
  EXPECT_EQ(second["deleted_at"], second["updated_at"]);
  // A deleted card can still be graded, edited and moved, and stays deleted.
  auto graded = ok("update_flashcard_review", {{"id", id}, {"confidenceLevel", 2}});
  EXPECT_EQ(graded["deleted_at"], second["deleted_at"]);
  EXPECT_EQ(graded["confidence_level"], 2);
}

// Rows an older release left without updated_at are not listed; a deck move, which sets no
// time, then fails in its read-back after storing the move.
TEST_F(Study, CardsWithoutUpdatedAtAreLeftOut) {
  const std::string good = custom()["id"];
  // The planted row has no updated_at, so it is left out of get_all_flashcards.
  ASSERT_TRUE(conn->execute(
      "INSERT INTO flashcards (id, front, back, created_at) VALUES ('old', 'q', 'a', '2024-01-01T00:00:00Z')"));
  EXPECT_EQ(ids(ok("get_all_flashcards")), (std::vector<std::string>{good}));
  const std::string d = deck("D")["id"];
  // The move is stored first, and reading the row back then fails on the null updated_at, so the
  // call fails while the deck_id change stays.
  auto moved = call(app, "assign_flashcard_deck", {{"id", "old"}, {"deckId", d}});
  ASSERT_FALSE(moved.ok);
  EXPECT_EQ(moved.error, "Invalid column type Null at index: 9, name: updated_at");
  EXPECT_EQ(conn->query_text("SELECT deck_id FROM flashcards WHERE id = 'old'")->value_or(""), d);
  auto graded = ok("update_flashcard_review", {{"id", "old"}, {"confidenceLevel", 1}});
  EXPECT_EQ(graded["id"], "old");  // grading sets the time, so the card reads again
}

// ---- decks --------------------------------------------------------------------------------

TEST_F(Study, DecksAreListedOldestFirstWithNamesAsGiven) {
  // With no decks the answer text is exactly "[]".
  EXPECT_EQ(call(app, "get_decks").text, "[]");
  // Duplicate names get distinct ids, and an empty name and surrounding spaces are kept unchanged.
  // The list comes in creation order.
  const json a = deck("Chemistry");
  const json b = deck("Chemistry");
  const json c = deck("");
  const json d = deck("  spaced  ");
  EXPECT_EQ(test::keys_of(a), (std::vector<std::string>{"id", "name", "created_at", "updated_at"}));
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_EQ(a["created_at"], a["updated_at"]);
  EXPECT_EQ(c["name"], "");
  EXPECT_EQ(d["name"], "  spaced  ");
  const json list = ok("get_decks");
  EXPECT_EQ(list, json::array({a, b, c, d}));
}

// A rename keeps created_at and moves updated_at later. An unknown id fails in the read-back and
// adds no deck.
TEST_F(Study, RenameDeckMovesOnlyUpdatedAt) {
  const json before = deck("Old name");
  const json after = ok("rename_deck", {{"id", before["id"]}, {"name", "New name"}});
  EXPECT_EQ(after["name"], "New name");
  EXPECT_EQ(after["created_at"], before["created_at"]);
  EXPECT_GT(after["updated_at"].get<std::string>(), before["updated_at"].get<std::string>());
  EXPECT_EQ(ok("get_decks"), json::array({after}));

  auto unknown = call(app, "rename_deck", {{"id", "no-such-deck"}, {"name", "x"}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM decks"), 1);
}

// The doomed deck holds a live custom card, a deleted card and a PDF card moved into it. The other
// deck holds one card.
TEST_F(Study, DeletingADeckKeepsEveryCardOutOfAnyDeck) {
  const std::string doomed = deck("doomed")["id"];
  const std::string other = deck("other")["id"];
  const std::string live = custom("live", doomed)["id"];
  const std::string gone = custom("gone", doomed)["id"];
  const std::string pdf_card = card_from(hl, "pdf-a", 4)["id"];
  ok("assign_flashcard_deck", {{"id", pdf_card}, {"deckId", doomed}});
  const std::string elsewhere = custom("elsewhere", other)["id"];
  ok("delete_flashcard", {{"id", gone}});
  std::map<std::string, json> before;
  for (const auto& id : {live, gone, pdf_card, elsewhere}) before[id] = stored_card(id);

  // Deleting the deck answers null, removes only that deck and keeps all four cards.
  auto r = call(app, "delete_deck", {{"id", doomed}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(ids(ok("get_decks")), (std::vector<std::string>{other}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcards"), 4);
  // Every card of the removed deck, the deleted one included, ends with deck_id null and all other
  // columns as before.
  for (const auto& id : {live, gone, pdf_card}) {
    json expected = before[id];
    expected["deck_id"] = nullptr;  // updated_at untouched: no change for sync
    EXPECT_EQ(stored_card(id), expected);
  }
  EXPECT_EQ(stored_card(elsewhere), before[elsewhere]);

  // Deleting an unknown deck succeeds and leaves the one remaining deck.
  EXPECT_TRUE(call(app, "delete_deck", {{"id", "no-such-deck"}}).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM decks"), 1);
}

// ---- notes --------------------------------------------------------------------------------

TEST_F(Study, CreateNoteTitlesAndSources) {
  // A missing or null title becomes "Untitled", while an empty title is kept empty. A source page
  // without a PDF is stored as given.
  struct Case {
    nlohmann::json args;
    const char* title;
    json pdf;
    json page;
  } cases[] = {
      {nlohmann::json::object(), "Untitled", nullptr, nullptr},
      {{{"title", nullptr}}, "Untitled", nullptr, nullptr},
      {{{"title", ""}}, "", nullptr, nullptr},
      {{{"title", "Chapter 2"}, {"sourcePdfId", "pdf-a"}, {"sourcePage", 12}}, "Chapter 2", "pdf-a", 12},
      {{{"sourcePage", 3}}, "Untitled", nullptr, 3},  // standalone, page kept
  };
  for (const auto& c : cases) {
    const json note = ok("create_note", c.args);
    EXPECT_EQ(test::keys_of(note), (std::vector<std::string>{"id", "title", "content_markdown", "folder_id",
                                                              "source_pdf_id", "source_page", "tags", "created_at",
                                                              "updated_at", "deleted_at", "sketch_data"}));
    EXPECT_EQ(note["title"], c.title) << c.args.dump();
    EXPECT_EQ(note["source_pdf_id"], c.pdf);
    EXPECT_EQ(note["source_page"], c.page);
    EXPECT_EQ(note["content_markdown"], "");
    EXPECT_EQ(note["tags"], json::array());
    EXPECT_TRUE(note["folder_id"].is_null());
    EXPECT_TRUE(note["deleted_at"].is_null());
    EXPECT_TRUE(note["sketch_data"].is_null());
    EXPECT_EQ(note["created_at"], note["updated_at"]);
    bool listed = false;
    // Whole objects are compared, so the listed note must match the creation answer field for
    // field.
    for (const auto& n : ok("get_notes")) listed |= n == note;
    EXPECT_TRUE(listed) << "the answer is what was stored";
  }
  // An unknown source PDF fails with the foreign-key error. Five notes remain, one for each
  // successful case.
  auto bad = call(app, "create_note", {{"sourcePdfId", "no-such-pdf"}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 5);
}

// There are two pdf-a notes, one of them deleted, one pdf-b note and one note with no source. Each
// case filters them by pdfId and includeDeleted.
TEST_F(Study, GetNotesFiltersByPdfAndDeletion) {
  const std::string a_live = ok("create_note", {{"sourcePdfId", "pdf-a"}})["id"];
  const std::string a_gone = ok("create_note", {{"sourcePdfId", "pdf-a"}})["id"];
  const std::string b_live = ok("create_note", {{"sourcePdfId", "pdf-b"}})["id"];
  const std::string alone = ok("create_note")["id"];
  ok("delete_note", {{"id", a_gone}});
  struct Case {
    nlohmann::json args;
    std::set<std::string> expect;
  } cases[] = {
      {{{"pdfId", "pdf-a"}}, {a_live}},
      {{{"pdfId", "pdf-a"}, {"includeDeleted", false}}, {a_live}},
      {{{"pdfId", "pdf-a"}, {"includeDeleted", true}}, {a_live, a_gone}},
      {nlohmann::json::object(), {a_live, b_live, alone}},
      {{{"pdfId", nullptr}, {"includeDeleted", nullptr}}, {a_live, b_live, alone}},
      {{{"includeDeleted", true}}, {a_live, a_gone, b_live, alone}},
      {{{"pdfId", "no-such-pdf"}}, {}},
  };
  for (const auto& c : cases) {
    auto got = ids(ok("get_notes", c.args));
    // Compared as sets because the list order follows recent change, which the next test covers.
    // The size check catches duplicates that a set would hide.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.expect) << c.args.dump();
    EXPECT_EQ(got.size(), c.expect.size());
  }
}

// Notes come in updated_at order, newest first: three fresh notes list in reverse creation order,
// and editing the first moves it to the front.
TEST_F(Study, NotesComeMostRecentlyChangedFirst) {
  const std::string first = ok("create_note", {{"title", "1"}})["id"];
  const std::string second = ok("create_note", {{"title", "2"}})["id"];
  const std::string third = ok("create_note", {{"title", "3"}})["id"];
  EXPECT_EQ(ids(ok("get_notes")), (std::vector<std::string>{third, second, first}));
  ok("update_note", {{"id", first}, {"contentMarkdown", "edited"}});
  EXPECT_EQ(ids(ok("get_notes")), (std::vector<std::string>{first, third, second}));
}

// The cases run in turn on one note, and expected builds up their changes. Null fields mean
// unchanged, while empty strings and an empty tag list are written.
TEST_F(Study, UpdateNoteWritesOnlyTheGivenFields) {
  const json before = ok("create_note", {{"title", "T"}, {"sourcePdfId", "pdf-a"}, {"sourcePage", 2}});
  const std::string id = before["id"];
  struct Case {
    nlohmann::json args;
    std::vector<std::pair<const char*, json>> changed;
  } cases[] = {
      {nlohmann::json::object(), {}},
      {{{"title", "New title"}}, {{"title", "New title"}}},
      {{{"contentMarkdown", "# Heading\n$$e^{i\\pi}$$"}}, {{"content_markdown", "# Heading\n$$e^{i\\pi}$$"}}},
      {{{"tags", {"b", "a"}}}, {{"tags", json::array({"b", "a"})}}},
      {{{"sketchData", "{\"strokes\":[]}"}}, {{"sketch_data", "{\"strokes\":[]}"}}},
      {{{"title", nullptr}, {"tags", nullptr}, {"sketchData", nullptr}}, {}},
      {{{"title", ""}, {"contentMarkdown", ""}}, {{"title", ""}, {"content_markdown", ""}}},
      {{{"tags", nlohmann::json::array()}}, {{"tags", json::array()}}},
  };
  json expected = before;
  for (const auto& c : cases) {
    nlohmann::json args = c.args;
    args["id"] = id;
    const json after = ok("update_note", args);
    for (const auto& [k, v] : c.changed) expected[k] = v;
    // Even an update with no fields moves updated_at strictly later than the previous case.
    EXPECT_GT(after["updated_at"].get<std::string>(), expected["updated_at"].get<std::string>()) << args.dump();
    expected["updated_at"] = after["updated_at"];
    EXPECT_EQ(after, expected) << args.dump();
  }
  EXPECT_EQ(expected["created_at"], before["created_at"]);
}

// Tags are stored as compact JSON text and read back as the list that was sent.
TEST_F(Study, TagsAreStoredCompactAndReadBack) {
  const std::string id = ok("create_note")["id"];
  // Each case gives the exact compact text expected in the tags column. Non-ASCII text is kept as
  // is, while quotes, backslashes and control characters are escaped.
  struct Case {
    nlohmann::json tags;
    const char* stored;
  } cases[] = {
      {nlohmann::json::array(), "[]"},
      {{"physics", "exam"}, R"(["physics","exam"])"},
      {{"Ünïcødé", "数学", "😀"}, R"(["Ünïcødé","数学","😀"])"},
      {{"say \"hi\"", "back\\slash", "tab\there", "line\nbreak", std::string("nul\x01", 4)},
       R"(["say \"hi\"","back\\slash","tab\there","line\nbreak","nul\u0001"])"},
      {{"dup", "dup", " spaced "}, R"(["dup","dup"," spaced "])"},  // no trimming or de-duplication here
  };
  for (const auto& c : cases) {
    const json after = ok("update_note", {{"id", id}, {"tags", c.tags}});
    EXPECT_EQ(conn->query_text("SELECT tags FROM notes WHERE id = ?1", id)->value_or(""), c.stored);
    EXPECT_EQ(after["tags"], json(c.tags));
    bool seen = false;
    for (const auto& n : ok("get_notes"))
      if (n["id"] == id) {
        EXPECT_EQ(n["tags"], json(c.tags));
        seen = true;
      }
    EXPECT_TRUE(seen);
  }
  // A tag that is not a string is refused by the argument check, and so is a tags value sent as
  // JSON text instead of a list.
  auto bad = call(app, "update_note", {{"id", id}, {"tags", {"ok", 3}}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "invalid args `tags` for command `update_note`: invalid type: integer `3`, expected a string");
  auto text = call(app, "update_note", {{"id", id}, {"tags", "[\"a\"]"}});
  ASSERT_FALSE(text.ok);
  EXPECT_EQ(text.error,
            "invalid args `tags` for command `update_note`: invalid type: string \"[\\\"a\\\"]\", expected a sequence");
}

// A stored tags text that is not a list of texts reads as no tags; the note is still listed
// and the text stays until tags are written again.
TEST_F(Study, UnreadableStoredTagsReadAsAnEmptyList) {
  // The texts are: not JSON, a number, an object, a mixed list, a list followed by extra text, and
  // an empty string.
  const char* texts[] = {"not json", "42", R"({"a":1})", R"(["a",1])", R"(["a"] trailing)", ""};
  for (const char* t : texts) {
    const std::string id = ok("create_note", {{"title", t}})["id"];
    ASSERT_TRUE(conn->execute("UPDATE notes SET tags = ?1 WHERE id = ?2", t, id));
    bool seen = false;
    for (const auto& n : ok("get_notes"))
      if (n["id"] == id) {
        EXPECT_EQ(n["tags"], json::array()) << t;
        seen = true;
      }
    EXPECT_TRUE(seen) << t;
    // An update that does not send tags leaves the stored text as it was. The "?" default keeps a
    // missing value from matching.
    ok("update_note", {{"id", id}, {"title", "renamed"}});
    EXPECT_EQ(conn->query_text("SELECT tags FROM notes WHERE id = ?1", id)->value_or("?"), t);
  }
}

// On delete, deleted_at equals updated_at. An edit keeps deleted_at, the note stays out of the
// default list, and a second delete moves deleted_at later.
TEST_F(Study, DeletedNotesStayChangeableAndUnknownIds) {
  const std::string id = ok("create_note", {{"title", "T"}})["id"];
  ASSERT_TRUE(ok("delete_note", {{"id", id}}).is_null());
  auto first = ok("get_notes", {{"includeDeleted", true}})[0];
  EXPECT_EQ(first["deleted_at"], first["updated_at"]);
  const json changed = ok("update_note", {{"id", id}, {"title", "still here"}});
  EXPECT_EQ(changed["title"], "still here");
  EXPECT_EQ(changed["deleted_at"], first["deleted_at"]);
  EXPECT_EQ(call(app, "get_notes").text, "[]");
  ok("delete_note", {{"id", id}});
  auto second = ok("get_notes", {{"includeDeleted", true}})[0];
  EXPECT_GT(second["deleted_at"].get<std::string>(), first["deleted_at"].get<std::string>());
  EXPECT_EQ(second["deleted_at"], second["updated_at"]);

  // An unknown note fails the update's read-back, while deleting it succeeds, and the single note
  // remains.
  auto unknown = call(app, "update_note", {{"id", "no-such-note"}, {"title", "x"}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Query returned no rows");
  EXPECT_TRUE(call(app, "delete_note", {{"id", "no-such-note"}}).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 1);
}

}  // namespace
}  // namespace torvane
