// The SQLite layer, the record writer and the row mappings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <thread>

#include "db/db.hpp"
#include "bridge/bodies.hpp"
#include "db/setup.hpp"
#include "db/utf8.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using db::Connection;

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    conn.emplace(std::move(*c));
  }
  test::TestApp app;
  std::optional<Connection> conn;
};

// ---- connection -------------------------------------------------------------------------------

TEST(Connection, OpenFailureNamesThePath) {
  test::TempDir dir;
  const auto path = dir.path() / "missing" / "torvane.db";
  auto c = Connection::open(path);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "unable to open database file: " + path.string());
}

TEST(Connection, DbPathIsDataFolderJoinedWithFileName) {
  test::TestApp app;
  auto p = db::db_path(app);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, *app.app_data_dir() / "torvane.db");
}

TEST_F(DbTest, ForeignKeysAreEnforcedWithoutPragma) {
  EXPECT_TRUE(conn->foreign_keys());
  auto r = conn->execute(
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at) VALUES ('h', 'no-such-pdf', 1, 'yellow', 't', 0, 0, 1, 1, ?1)",
      db::now());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
}

TEST_F(DbTest, QueryOneWithoutRowsAndListWithoutRows) {
  auto one = db::one<Deck>(*conn, "WHERE id = ?1", std::string("nope"));
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error(), "Query returned no rows");
  auto none = db::maybe_one<Deck>(*conn, "WHERE id = ?1", "nope");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto list = db::list_json<Deck>(*conn, "ORDER BY created_at ASC");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, "[]");
}

TEST_F(DbTest, PrepareErrorIsSqlitesOwnMessage) {
  auto r = conn->execute("SELECT nope FROM decks");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no such column: nope");
}

TEST_F(DbTest, TransactionRollsBackWhenNotCommitted) {
  {
    auto tx = conn->begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->execute("INSERT INTO decks (id, name, created_at, updated_at) VALUES ('d', 'n', 't', 't')"));
  }
  EXPECT_EQ(**conn->query_int("SELECT COUNT(*) FROM decks"), 0);
  {
    auto tx = conn->begin();
    ASSERT_TRUE(conn->execute("INSERT INTO decks (id, name, created_at, updated_at) VALUES ('d', 'n', 't', 't')"));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(**conn->query_int("SELECT COUNT(*) FROM decks"), 1);
}

TEST_F(DbTest, HeldWriteLockRejectsWithDatabaseIsLockedAfterTheBusyWait) {
  ASSERT_TRUE(conn->execute("BEGIN IMMEDIATE"));
  auto other = db::open(app);
  ASSERT_TRUE(other);
  const auto start = std::chrono::steady_clock::now();
  auto r = other->execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('k', 'v')");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "database is locked");
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  ASSERT_TRUE(conn->execute("ROLLBACK"));
}

// A failure while stepping (here a function that fails on the second row, standing in for an
// I/O error or a corrupt page) rejects the list instead of answering part of it.
TEST_F(DbTest, SteppingFailureRejectsTheList) {
  ASSERT_TRUE(conn->execute(
      "INSERT INTO decks (id, name, created_at, updated_at) VALUES ('a', 'A', '1', '1'), ('b', 'B', '2', '2')"));
  auto fail_on_b = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* v = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (v != nullptr && std::string_view(v) == "b") sqlite3_result_error(ctx, "disk I/O error", -1);
    else sqlite3_result_int(ctx, 1);
  };
  ASSERT_EQ(sqlite3_create_function(conn->handle(), "readable", 1, SQLITE_UTF8, nullptr, fail_on_b, nullptr, nullptr),
            SQLITE_OK);
  auto list = db::list_json<Deck>(*conn, "WHERE readable(id) ORDER BY created_at");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "disk I/O error");
  auto vec = db::list<Deck>(*conn, "WHERE readable(id) ORDER BY created_at");
  ASSERT_FALSE(vec);
  auto first = db::one<Deck>(*conn, "WHERE readable(id)");
  ASSERT_TRUE(first);  // a single-row read stops before the failing row
  EXPECT_EQ(first->id, "a");
}

TEST(Helpers, LossyUtf8) {
  EXPECT_EQ(db::utf8_lossy("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(db::utf8_lossy("a\xff" "b\xe2\x82"), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

class OddFolderApp : public App {
 public:
  Result<std::filesystem::path> app_data_dir() const override { return std::filesystem::path("/tmp/x\xff/com.torvane.app"); }
};

TEST(Folders, AppDataDirIsAnsweredAsTextWithoutCreatingIt) {
  OddFolderApp app;
  EXPECT_EQ(*commands::get_app_data_dir(app), "/tmp/x\xef\xbf\xbd/com.torvane.app");
  EXPECT_FALSE(std::filesystem::exists("/tmp/x\xff"));
  test::TempDir dir;
  EXPECT_TRUE(commands::create_dir_if_not_exists((dir.path() / "a" / "b").string()));
  EXPECT_TRUE(commands::create_dir_if_not_exists((dir.path() / "a").string()));
  test::write_file(dir.path() / "f", "x");
  auto r = commands::create_dir_if_not_exists((dir.path() / "f" / "sub").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST(Helpers, NowHasTheNativeTimeForm) {
  const std::string t = db::now();
  EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}\+00:00)"))) << t;
  EXPECT_LE(t, db::now());
}

TEST(Helpers, NewIdIsAVersion4Uuid) {
  const std::string a = db::new_id(), b = db::new_id();
  const std::regex form(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
}

// ---- writer ---------------------------------------------------------------------------------

TEST(Writer, FloatsAndTexts) {
  const std::pair<double, const char*> floats[] = {
      {2, "2.0"},        {0.1, "0.1"},         {14, "14.0"},     {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},   {0.00001, "0.00001"}, {1e-6, "1e-6"},   {-0.5, "-0.5"},
      {0.0, "0.0"},      {-0.0, "-0.0"},       {1.5e-6, "1.5e-6"}, {2.5e20, "2.5e+20"},
      {123.45, "123.45"}, {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [v, text] : floats) EXPECT_EQ(db::to_json(v), text) << v;
  EXPECT_EQ(db::to_json(std::string("\"\\\n\t\x01\x7f\xc3\xa9/\x1b\b\f\r")),
            "\"\\\"\\\\\\n\\t\\u0001\x7f\xc3\xa9/\\u001b\\b\\f\\r\"");
  EXPECT_EQ(db::to_json(std::vector<std::string>{"a", "b"}), "[\"a\",\"b\"]");
  std::vector<std::uint8_t> bytes;
  for (int v = 255; v >= 0; --v) bytes.push_back(static_cast<std::uint8_t>(v));
  EXPECT_EQ(db::to_json(bytes), nlohmann::json(bytes).dump());
  EXPECT_EQ(db::to_json(std::vector<std::uint8_t>{7}), "[7]");
  EXPECT_EQ(db::to_json(std::vector<std::array<std::string, 2>>{{"p", "pink"}}), "[[\"p\",\"pink\"]]");
}

TEST(Writer, RecordsHaveEveryKeyInRecordOrder) {
  Highlight h;
  h.id = "h1";
  h.pdf_id = "p1";
  h.page = 3;
  h.color = "pink";
  h.selected_text = "é";
  h.position_x = 1;
  h.position_y = 2.5;
  h.position_w = 1e16;
  h.position_h = 0.1;
  h.rects = std::vector<HlRect>{{1, 2, 3, 4}, {0.5, -0.0, 1e-6, 14}};
  h.created_at = "t";
  EXPECT_EQ(highlight_to_json(h),
            "{\"id\":\"h1\",\"pdf_id\":\"p1\",\"page\":3,\"color\":\"pink\",\"selected_text\":\"é\","
            "\"position_x\":1.0,\"position_y\":2.5,\"position_w\":1e+16,\"position_h\":0.1,"
            "\"rects\":[{\"x\":1.0,\"y\":2.0,\"w\":3.0,\"h\":4.0},{\"x\":0.5,\"y\":-0.0,\"w\":1e-6,\"h\":14.0}],"
            "\"note\":null,\"created_at\":\"t\",\"updated_at\":null,\"deleted_at\":null}");

  Flashcard f;
  f.id = "f";
  f.front = "q";
  f.back = "a";
  f.deck_id = "d";
  f.created_at = "c";
  f.updated_at = "u";
  EXPECT_EQ(flashcard_to_json(f),
            "{\"id\":\"f\",\"source_highlight_id\":null,\"pdf_id\":null,\"page\":null,\"front\":\"q\",\"back\":\"a\","
            "\"deck_id\":\"d\",\"confidence_level\":0,\"last_reviewed_at\":null,\"created_at\":\"c\","
            "\"updated_at\":\"u\",\"deleted_at\":null}");

  EXPECT_EQ(materialize_result_to_json({}),
            "{\"highlights\":[],\"notes\":[],\"flashcards\":[],\"skipped_flashcards\":0}");
  Chunk c{"c", "p", 2, "x", {0, 0, 128, 63}};
  EXPECT_EQ(db::to_json(c), "{\"id\":\"c\",\"source_id\":\"p\",\"page\":2,\"content\":\"x\",\"embedding\":[0,0,128,63]}");
  Pdf p;
  p.id = "p";
  p.filename = "a.pdf";
  p.filepath = "/a.pdf";
  EXPECT_EQ(db::to_json(std::vector<Pdf>{p}),
            "[{\"id\":\"p\",\"filename\":\"a.pdf\",\"filepath\":\"/a.pdf\",\"folder_id\":null,\"page_count\":null,"
            "\"pages_read\":0,\"chunk_count\":null,\"ingested_at\":null,\"last_opened\":null,\"content_hash\":null,"
            "\"is_pinned\":false,\"deleted_at\":null,\"last_page\":1}]");
}

// ---- row mappings ---------------------------------------------------------------------------

class MappingTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(conn->execute("INSERT INTO pdfs (id, filename, filepath) VALUES ('p', 'a.pdf', '/a.pdf')"));
  }
  void add_highlight(const std::string& id, const std::optional<std::string>& rects) {
    ASSERT_TRUE(conn->execute(
        "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
        "position_h, created_at, rects) VALUES (?1, 'p', 1, 'yellow', 't', 1, 2, 3, 4, ?2, ?3)",
        id, "c-" + id, rects));
  }
  std::optional<std::vector<HlRect>> rects_of(const std::string& id) {
    auto h = db::one<Highlight>(*conn, "WHERE id = ?1", id);
    EXPECT_TRUE(h) << h.error();
    return h ? h->rects : std::nullopt;
  }
};

TEST_F(MappingTest, HighlightRects) {
  add_highlight("null", std::nullopt);
  add_highlight("empty", "[]");
  add_highlight("one", " [{\"x\":1,\"y\":2,\"w\":3,\"h\":4}]\n");
  add_highlight("bad", "not json");
  add_highlight("object", "{\"x\":1,\"y\":2,\"w\":3,\"h\":4}");
  EXPECT_FALSE(rects_of("null"));
  ASSERT_TRUE(rects_of("empty"));
  EXPECT_TRUE(rects_of("empty")->empty());
  ASSERT_TRUE(rects_of("one"));
  EXPECT_EQ(db::to_json(*rects_of("one")), "[{\"x\":1.0,\"y\":2.0,\"w\":3.0,\"h\":4.0}]");
  EXPECT_FALSE(rects_of("bad"));
  EXPECT_FALSE(rects_of("object"));
  auto all = db::list<Highlight>(*conn, "ORDER BY created_at");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 5u);
}

TEST_F(MappingTest, NoteTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"[\"a\",\"b\"]", "[\"a\",\"b\"]"}, {" [ \"a\" , \"b\" ] ", "[\"a\",\"b\"]"}, {"", "[]"},
      {"null", "[]"}, {"[1]", "[]"}, {"a, b", "[]"}, {"[]", "[]"},
  };
  int n = 0;
  for (const auto& [stored, written] : cases) {
    const std::string id = "n" + std::to_string(n++);
    ASSERT_TRUE(conn->execute("INSERT INTO notes (id, tags, created_at, updated_at) VALUES (?1, ?2, 'c', 'u')", id,
                              stored));
    auto note = db::one<Note>(*conn, "WHERE id = ?1", id);
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(db::to_json(note->tags), written) << stored;
  }
}

TEST_F(MappingTest, WrongStorageClassesAndTheirTexts) {
  ASSERT_TRUE(conn->execute(
      "INSERT INTO flashcards (id, front, back, created_at) VALUES ('f1', 'q', 'a', 'c'), ('f2', 'q', 'a', 'c')"));
  ASSERT_TRUE(conn->execute("UPDATE flashcards SET updated_at = 'u' WHERE id = 'f2'"));
  auto card = db::one<Flashcard>(*conn, "WHERE id = 'f1'");
  ASSERT_FALSE(card);
  EXPECT_EQ(card.error(), "Invalid column type Null at index: 9, name: updated_at");
  auto cards = db::list<Flashcard>(*conn, "ORDER BY id");
  ASSERT_TRUE(cards);
  ASSERT_EQ(cards->size(), 1u);
  EXPECT_EQ((*cards)[0].id, "f2");

  // Float columns take integers; integer columns take neither reals nor texts.
  ASSERT_TRUE(conn->execute(
      "INSERT INTO text_boxes (id, pdf_id, page, position_x, position_y, width, height, created_at, updated_at) "
      "VALUES ('t1', 'p', 1, 3, 0.5, 1, 1, 'c', 'u'), ('t2', 'p', 1.5, 3, 0.5, 1, 1, 'c', 'u'), "
      "('t3', 'p', '1x', 3, 0.5, 1, 1, 'c', 'u')"));
  auto boxes = db::list<TextBox>(*conn, "ORDER BY id");
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);
  EXPECT_EQ((*boxes)[0].position_x, 3.0);
  EXPECT_EQ(db::one<TextBox>(*conn, "WHERE id = 't2'").error(), "Invalid column type Real at index: 2, name: page");
  EXPECT_EQ(db::one<TextBox>(*conn, "WHERE id = 't3'").error(), "Invalid column type Text at index: 2, name: page");

  ASSERT_TRUE(conn->execute("UPDATE pdfs SET pages_read = NULL"));
  auto pdfs = db::list_json<Pdf>(*conn, "");
  ASSERT_TRUE(pdfs);
  EXPECT_EQ(*pdfs, "[]");

  ASSERT_TRUE(conn->execute("INSERT INTO decks (id, name, created_at, updated_at) VALUES ('d', CAST(X'FF41' AS TEXT), 'c', 'u')"));
  auto deck = db::one<Deck>(*conn, "WHERE id = 'd'");
  ASSERT_FALSE(deck);
  EXPECT_EQ(deck.error(), "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from index 0");
}

TEST_F(MappingTest, PinsEmbeddingsAndInfinity) {
  ASSERT_TRUE(conn->execute(
      "INSERT INTO folders (id, name, created_at, is_pinned) VALUES ('a', 'a', 'c', 0), ('b', 'b', 'c', 1), "
      "('c', 'c', 'c', 2), ('d', 'd', 'c', -1)"));
  auto folders = db::list<Folder>(*conn, "ORDER BY id");
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 4u);
  EXPECT_FALSE((*folders)[0].is_pinned);
  EXPECT_TRUE((*folders)[1].is_pinned && (*folders)[2].is_pinned && (*folders)[3].is_pinned);

  const std::uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};
  ASSERT_TRUE(conn->execute(
      "INSERT INTO chunks (id, source_id, chunk_index, page, content, embedding, created_at) VALUES "
      "('c1', 'p', 0, 1, 'x', ?1, 't'), ('c2', 'p', 1, 1, 'y', NULL, 't')",
      db::Blob{one}));
  auto chunks = db::list_json<Chunk>(*conn, "WHERE source_id = ?1 ORDER BY chunk_index", "p");
  ASSERT_TRUE(chunks);
  EXPECT_EQ(*chunks,
            "[{\"id\":\"c1\",\"source_id\":\"p\",\"page\":1,\"content\":\"x\",\"embedding\":[0,0,128,63]},"
            "{\"id\":\"c2\",\"source_id\":\"p\",\"page\":1,\"content\":\"y\",\"embedding\":[]}]");

  ASSERT_TRUE(conn->execute(
      "INSERT INTO drawings (id, pdf_id, page, tool_type, color, stroke_width, points, created_at) "
      "VALUES ('d', 'p', 1, 'pen', '#000000', ?1, '[{\"x\":1,\"y\":2}]', 't')",
      std::numeric_limits<double>::infinity()));
  auto drawing = db::one<Drawing>(*conn, "WHERE id = 'd'");
  ASSERT_TRUE(drawing);
  EXPECT_EQ(db::to_json(*drawing),
            "{\"id\":\"d\",\"pdf_id\":\"p\",\"page\":1,\"tool_type\":\"pen\",\"color\":\"#000000\","
            "\"stroke_width\":null,\"points\":\"[{\\\"x\\\":1,\\\"y\\\":2}]\",\"created_at\":\"t\"}");
}

}  // namespace
}  // namespace torvane
