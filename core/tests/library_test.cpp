// The PDF library commands over a temporary data folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "src/commands/library.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    conn.emplace(std::move(*c));
  }

  // Adds a PDF and answers its parsed record.
  json add(const std::string& path) {
    auto r = commands::add_pdf(app, path);
    EXPECT_TRUE(r) << r.error();
    return r ? json::parse(*r) : json();
  }
  json pdfs() {
    auto r = commands::get_pdfs(app);
    EXPECT_TRUE(r) << r.error();
    return json::parse(*r);
  }
  json trashed() {
    auto r = commands::get_trashed_pdfs(app);
    EXPECT_TRUE(r) << r.error();
    return json::parse(*r);
  }
  std::int64_t count(const std::string& sql) {
    auto r = conn->query_int(sql);
    EXPECT_TRUE(r) << r.error();
    return r && *r ? **r : -1;
  }
  template <class... A>
  std::string text(const std::string& sql, const A&... args) {
    auto r = conn->query_text(sql, args...);
    EXPECT_TRUE(r) << r.error();
    return r && *r ? **r : std::string("<none>");
  }
  // Every column of every PDF row, to show that a command changed nothing.
  std::string dump_pdfs() {
    std::string out;
    auto r = conn->for_each_row("SELECT quote(id), quote(filename), quote(filepath), quote(folder_id), "
                                "quote(pages_read), quote(ingested_at), quote(last_opened), quote(content_hash), "
                                "quote(is_pinned), quote(deleted_at), quote(last_page) FROM pdfs ORDER BY id",
                                [&](const db::Row& row) {
                                  for (int i = 0; i < row.column_count(); ++i) out.append(row.text_view(i)).push_back('|');
                                  out.push_back('\n');
                                });
    EXPECT_TRUE(r);
    return out;
  }
  Reply call(const char* name, const char* args) {
    auto p = parse_payload(args, false);
    EXPECT_TRUE(p);
    return dispatch(app, name, *p);
  }

  test::TestApp app;
  std::optional<db::Connection> conn;
};

TEST(FileName, LastNormalComponentOfALinuxPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/papers/attention.pdf", "attention.pdf"},
      {"relative/notes.PDF", "notes.PDF"},
      {"plain.pdf", "plain.pdf"},
      {"/home/ann/papers/", "papers"},
      {"/home/ann/papers//", "papers"},
      {"/home/ann/./paper.pdf/.", "paper.pdf"},
      {"C:\\Users\\ann\\a.pdf", "C:\\Users\\ann\\a.pdf"},  // a backslash is an ordinary character
      {"/tmp/back\\slash.pdf", "back\\slash.pdf"},
      {"../up.pdf", "up.pdf"},
      {"/tmp/..", "unknown.pdf"},
      {"..", "unknown.pdf"},
      {"/", "unknown.pdf"},
      {"///", "unknown.pdf"},
      {".", "unknown.pdf"},
      {"", "unknown.pdf"},
      {"/tmp/é ü.pdf", "é ü.pdf"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(commands::file_name_of_path(path), name) << path;
}

TEST_F(LibraryTest, NewPathAnswersTheRecordBuiltFromWhatWasWritten) {
  auto r = commands::add_pdf(app, "/papers/a.pdf");
  ASSERT_TRUE(r) << r.error();
  const json pdf = json::parse(*r);
  const std::string id = pdf["id"], at = pdf["ingested_at"];
  EXPECT_EQ(*r, "{\"id\":\"" + id + "\",\"filename\":\"a.pdf\",\"filepath\":\"/papers/a.pdf\",\"folder_id\":null,"
                "\"page_count\":null,\"pages_read\":0,\"chunk_count\":0,\"ingested_at\":\"" + at +
                "\",\"last_opened\":null,\"content_hash\":null,\"is_pinned\":false,\"deleted_at\":null,"
                "\"last_page\":1}");
  EXPECT_EQ(id.size(), 36u);
  // What the list reads back from the row is byte for byte the answer built from memory.
  auto list = commands::get_pdfs(app);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, "[" + *r + "]");
}

TEST_F(LibraryTest, ReAddingAnswersTheStoredRowAndBringsItOutOfTheTrash) {
  const json first = add("/papers/a.pdf");
  const std::string id = first["id"];
  ASSERT_TRUE(commands::rename_pdf(app, id, "My paper"));
  ASSERT_TRUE(conn->execute("INSERT INTO folders (id, name, created_at) VALUES ('f1', 'F', 't')"));
  ASSERT_TRUE(commands::move_pdf_to_folder(app, id, "f1"));
  ASSERT_TRUE(commands::set_pdf_pinned(app, id, true));
  ASSERT_TRUE(commands::update_last_page(app, id, 42));
  ASSERT_TRUE(conn->execute(
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at) VALUES ('h1', ?1, 1, 'yellow', 't', 0, 0, 1, 1, 't')",
      id));
  ASSERT_TRUE(commands::trash_pdf(app, id));
  ASSERT_EQ(trashed().size(), 1u);

  const json again = add("/papers/a.pdf");
  EXPECT_EQ(again["id"], id);
  EXPECT_EQ(again["filename"], "My paper");
  EXPECT_EQ(again["folder_id"], "f1");
  EXPECT_EQ(again["is_pinned"], true);
  EXPECT_EQ(again["last_page"], 42);
  EXPECT_EQ(again["ingested_at"], first["ingested_at"]);
  EXPECT_TRUE(again["deleted_at"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM pdfs"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), 1);
  EXPECT_EQ(trashed().size(), 0u);
  ASSERT_EQ(pdfs().size(), 1u);
  EXPECT_EQ(pdfs()[0], again);

  // Re-adding a live one answers it unchanged as well.
  EXPECT_EQ(add("/papers/a.pdf"), again);
}

TEST_F(LibraryTest, PathsDifferingInLetterCaseAreTwoEntries) {
  const json a = add("/papers/a.pdf");
  const json b = add("/papers/A.pdf");
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pdfs"), 2);
}

TEST_F(LibraryTest, ListsOrderLiveByIngestionAndTrashByTrashingNewestFirst) {
  EXPECT_EQ(*commands::get_pdfs(app), "[]");
  EXPECT_EQ(*commands::get_trashed_pdfs(app), "[]");
  for (const char* p : {"/a.pdf", "/b.pdf", "/c.pdf", "/d.pdf"}) add(p);
  // Fixed times so the order does not hang on the clock's resolution.
  ASSERT_TRUE(conn->execute("UPDATE pdfs SET ingested_at = CASE filepath WHEN '/a.pdf' THEN '2025-01-02' "
                            "WHEN '/b.pdf' THEN '2025-01-04' WHEN '/c.pdf' THEN '2025-01-01' ELSE '2025-01-03' END"));
  std::vector<std::string> names;
  for (const auto& p : pdfs()) names.push_back(p["filename"]);
  EXPECT_EQ(names, (std::vector<std::string>{"b.pdf", "d.pdf", "a.pdf", "c.pdf"}));

  const std::string a = text("SELECT id FROM pdfs WHERE filepath = '/a.pdf'");
  const std::string c = text("SELECT id FROM pdfs WHERE filepath = '/c.pdf'");
  ASSERT_TRUE(commands::trash_pdf(app, c));
  ASSERT_TRUE(commands::trash_pdf(app, a));
  names.clear();
  for (const auto& p : trashed()) names.push_back(p["filename"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a.pdf", "c.pdf"}));
  EXPECT_EQ(pdfs().size(), 2u);
  for (const auto& p : trashed()) EXPECT_TRUE(p["deleted_at"].is_string());

  // Trashing again stamps a new time; restoring makes it live with everything else kept.
  const std::string before = text("SELECT deleted_at FROM pdfs WHERE id = ?1", c);
  ASSERT_TRUE(commands::trash_pdf(app, c));
  EXPECT_GT(text("SELECT deleted_at FROM pdfs WHERE id = ?1", c), before);
  ASSERT_TRUE(commands::restore_pdf(app, c));
  EXPECT_EQ(pdfs().size(), 3u);
  EXPECT_EQ(trashed().size(), 1u);
}

TEST_F(LibraryTest, RowsThatDoNotMapAreLeftOutOfTheList) {
  add("/a.pdf");
  add("/b.pdf");
  ASSERT_TRUE(conn->execute("UPDATE pdfs SET pages_read = NULL WHERE filepath = '/a.pdf'"));
  const json list = pdfs();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["filepath"], "/b.pdf");
}

// The lists are written from row views and sorted in memory; they must answer exactly what the
// Pdf mapping and an ORDER BY would.
TEST_F(LibraryTest, ListsAnswerWhatTheRecordMappingAndOrderByWould) {
  const char* rows[] = {
      "('a', 'a.pdf', '/a', NULL, NULL, 0, 0, '2025-01-02', NULL, NULL, 0, NULL, 1)",
      "('b', 'b \"q\".pdf', '/b', NULL, 12, 3, NULL, '2025-01-03', 'x', 'h', 5, NULL, 7)",
      "('c', 'c.pdf', '/c', NULL, NULL, 0, 0, NULL, NULL, NULL, 0, NULL, 1)",            // no time: last
      "('d', 'd.pdf', '/d', NULL, NULL, 0, 0, '2025-01-01T00:00:00.5+00:00', NULL, NULL, -1, NULL, 1)",
      "('e', 'e.pdf', '/e', NULL, NULL, NULL, 0, '2025-01-05', NULL, NULL, 0, NULL, 1)",  // pages_read NULL
      "('f', CAST(X'FF41' AS TEXT), '/f', NULL, NULL, 0, 0, '2025-01-06', NULL, NULL, 0, NULL, 1)",  // bad UTF-8
      "('g', 'g.pdf', '/g', NULL, 2.5, 0, 0, '2025-01-07', NULL, NULL, 0, NULL, 1)",     // REAL page_count
      "('h', 'h.pdf', '/h', NULL, NULL, 0, 0, 20250108, NULL, NULL, 0, NULL, 1)",        // stored as the text 20250108
      "('i', 'i.pdf', '/i', NULL, NULL, 0, 0, '2025-01-04', NULL, NULL, 0, '2025-02-01', 1)",
      "('j', 'j.pdf', '/j', NULL, NULL, 0, 0, '2025-01-09', NULL, NULL, 0, '2025-02-03', 1)",
      "('k', 'k\u00e9.pdf', '/k', NULL, NULL, 0, 0, '2025-01-10', NULL, NULL, 0, '2025-02-02', 1)",
      "('l', 'l.pdf', '/l', NULL, NULL, 0, 0, '2025-01-10b', NULL, NULL, 0, NULL, 1)",
  };
  for (const char* r : rows) {
    ASSERT_TRUE(conn->execute(std::string("INSERT INTO pdfs (id, filename, filepath, folder_id, page_count, "
                                          "pages_read, chunk_count, ingested_at, last_opened, content_hash, "
                                          "is_pinned, deleted_at, last_page) VALUES ") + r))
        << r;
  }
  const auto live = db::list_json<Pdf>(*conn, "WHERE deleted_at IS NULL ORDER BY ingested_at DESC");
  const auto gone = db::list_json<Pdf>(*conn, "WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC");
  ASSERT_TRUE(live && gone);
  EXPECT_EQ(*commands::get_pdfs(app), *live);
  EXPECT_EQ(*commands::get_trashed_pdfs(app), *gone);
  std::vector<std::string> ids;
  for (const auto& p : pdfs()) ids.push_back(p["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"h", "l", "b", "a", "d", "c"}));
}

TEST_F(LibraryTest, ALibraryInAddingOrderIsAnsweredNewestFirst) {
  for (int i = 0; i < 5; ++i) add("/p" + std::to_string(i) + ".pdf");
  ASSERT_TRUE(conn->execute("UPDATE pdfs SET ingested_at = '2025-01-0' || substr(filepath, 3, 1)"));
  const auto expected = db::list_json<Pdf>(*conn, "WHERE deleted_at IS NULL ORDER BY ingested_at DESC");
  ASSERT_TRUE(expected);
  EXPECT_EQ(*commands::get_pdfs(app), *expected);
  EXPECT_EQ(pdfs()[0]["filepath"], "/p4.pdf");
  EXPECT_EQ(pdfs()[4]["filepath"], "/p0.pdf");
}

TEST_F(LibraryTest, ChangesAreStoredAsGiven) {
  const std::string id = add("/a.pdf")["id"];
  ASSERT_TRUE(conn->execute("INSERT INTO folders (id, name, created_at) VALUES ('f1', 'F', 't')"));

  EXPECT_TRUE(commands::rename_pdf(app, id, "  spaced  "));
  EXPECT_EQ(pdfs()[0]["filename"], "  spaced  ");
  EXPECT_EQ(pdfs()[0]["filepath"], "/a.pdf");
  EXPECT_TRUE(commands::rename_pdf(app, id, ""));
  EXPECT_EQ(pdfs()[0]["filename"], "");

  EXPECT_TRUE(commands::set_pdf_pinned(app, id, true));
  EXPECT_EQ(count("SELECT is_pinned FROM pdfs"), 1);
  EXPECT_EQ(pdfs()[0]["is_pinned"], true);
  EXPECT_TRUE(commands::set_pdf_pinned(app, id, false));
  EXPECT_EQ(count("SELECT is_pinned FROM pdfs"), 0);

  EXPECT_TRUE(commands::update_last_page(app, id, -7));
  EXPECT_EQ(pdfs()[0]["last_page"], -7);

  EXPECT_TRUE(commands::update_last_opened(app, id));
  const std::string opened = pdfs()[0]["last_opened"];
  EXPECT_TRUE(opened.ends_with("+00:00")) << opened;

  // Through the bridge: folderId absent and null both un-file.
  const std::pair<const char*, json> moves[] = {
      {R"({"pdfId":"ID","folderId":"f1"})", "f1"},
      {R"({"pdfId":"ID"})", nullptr},
      {R"({"pdfId":"ID","folderId":"f1"})", "f1"},
      {R"({"pdfId":"ID","folderId":null})", nullptr},
  };
  for (const auto& [args, folder] : moves) {
    std::string text = args;
    text.replace(text.find("ID"), 2, id);
    const Reply r = call("move_pdf_to_folder", text.c_str());
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(pdfs()[0]["folder_id"], folder) << text;
  }
}

TEST_F(LibraryTest, FilingIntoAMissingFolderFailsAndKeepsTheFolder) {
  const std::string id = add("/a.pdf")["id"];
  ASSERT_TRUE(conn->execute("INSERT INTO folders (id, name, created_at) VALUES ('f1', 'F', 't')"));
  ASSERT_TRUE(commands::move_pdf_to_folder(app, id, "f1"));
  auto r = commands::move_pdf_to_folder(app, id, "nope");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(pdfs()[0]["folder_id"], "f1");
}

TEST_F(LibraryTest, UnknownIdsChangeNothingAndAreNoError) {
  add("/a.pdf");
  ASSERT_TRUE(commands::trash_pdf(app, text("SELECT id FROM pdfs")));
  add("/b.pdf");
  const std::string before = dump_pdfs();
  const std::string ghost = "00000000-0000-4000-8000-000000000000";
  EXPECT_TRUE(commands::trash_pdf(app, ghost));
  EXPECT_TRUE(commands::restore_pdf(app, ghost));
  EXPECT_TRUE(commands::rename_pdf(app, ghost, "x"));
  EXPECT_TRUE(commands::set_pdf_pinned(app, ghost, true));
  EXPECT_TRUE(commands::move_pdf_to_folder(app, ghost, std::nullopt));
  EXPECT_TRUE(commands::update_last_page(app, ghost, 9));
  EXPECT_TRUE(commands::update_last_opened(app, ghost));
  EXPECT_TRUE(commands::delete_pdf(app, ghost));
  EXPECT_EQ(dump_pdfs(), before);
}

// Rows of every kind for one PDF; `tag` keeps ids apart between PDFs.
void fill_children(db::Connection& c, const std::string& pdf, const std::string& tag) {
  const std::string stmts[] = {
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at) VALUES ('h" + tag + "', ?1, 1, 'yellow', 't', 0, 0, 1, 1, 't')",
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, created_at, deleted_at) VALUES ('hd" + tag + "', ?1, 1, 'pink', 't', 0, 0, 1, 1, 't', 't')",
      "INSERT INTO flashcards (id, source_highlight_id, pdf_id, page, front, back, created_at, updated_at) "
      "VALUES ('c" + tag + "', 'h" + tag + "', ?1, 1, 'f', 'b', 't', 't')",
      "INSERT INTO flashcards (id, pdf_id, front, back, created_at, updated_at, deleted_at) "
      "VALUES ('cd" + tag + "', ?1, 'f', 'b', 't', 't', 't')",
      "INSERT INTO chunks (id, source_id, chunk_index, page, content, created_at) VALUES ('k" + tag + "', ?1, 0, 1, 'x', 't')",
      "INSERT INTO drawings (id, pdf_id, page, tool_type, color, points, created_at) VALUES ('d" + tag +
          "', ?1, 1, 'pen', 'red', '[]', 't')",
      "INSERT INTO text_boxes (id, pdf_id, page, position_x, position_y, width, height, created_at, updated_at) "
      "VALUES ('t" + tag + "', ?1, 1, 0, 0, 1, 1, 't', 't')",
      "INSERT INTO outline_items (id, pdf_id, title, page, order_index, source, created_at) VALUES ('o" + tag +
          "', ?1, 'T', 1, 0, 'embedded', 't')",
      "INSERT INTO notes (id, source_pdf_id, created_at, updated_at) VALUES ('n" + tag + "', ?1, 't', 't')",
      "INSERT INTO chat_messages (id, pdf_id, role, content, created_at) VALUES ('m" + tag + "', ?1, 'user', 'q', 't')",
  };
  for (const std::string& s : stmts) ASSERT_TRUE(c.execute(s, pdf)) << s;
}

constexpr const char* kChildCounts =
    "SELECT (SELECT COUNT(*) FROM highlights) || ',' || (SELECT COUNT(*) FROM flashcards) || ',' || "
    "(SELECT COUNT(*) FROM chunks) || ',' || (SELECT COUNT(*) FROM drawings) || ',' || "
    "(SELECT COUNT(*) FROM text_boxes) || ',' || (SELECT COUNT(*) FROM outline_items) || ',' || "
    "(SELECT COUNT(*) FROM notes) || ',' || (SELECT COUNT(*) FROM chat_messages) || ',' || (SELECT COUNT(*) FROM pdfs)";

TEST_F(LibraryTest, DeleteRemovesThePdfWithEverythingStoredForIt) {
  test::write_file(app.root() / "a.pdf", "%PDF-1.4 bytes");
  const json a = add((app.root() / "a.pdf").string());
  const json b = add("/b.pdf");
  fill_children(*conn, a["id"], "a");
  fill_children(*conn, b["id"], "b");
  ASSERT_TRUE(conn->execute("UPDATE pdfs SET content_hash = 'abc'"));
  ASSERT_TRUE(conn->execute("INSERT INTO pending_pdf_annotations (content_hash, pdf_display_name, fetched_at) "
                            "VALUES ('abc', 'a.pdf', 't')"));
  ASSERT_TRUE(conn->execute("INSERT INTO sync_state (entity_type, local_id) VALUES ('highlight', 'ha')"));
  ASSERT_TRUE(commands::trash_pdf(app, a["id"]));  // trashed PDFs are deleted alike

  ASSERT_TRUE(commands::delete_pdf(app, a["id"]));
  EXPECT_EQ(text(kChildCounts), "2,2,1,1,1,1,1,1,1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM highlights WHERE id LIKE '%a'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_pdf_annotations"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_state"), 1);
  EXPECT_EQ(test::read_file(app.root() / "a.pdf"), "%PDF-1.4 bytes");
  EXPECT_EQ(trashed().size(), 0u);
  ASSERT_EQ(pdfs().size(), 1u);
  EXPECT_EQ(pdfs()[0]["id"], b["id"]);
}

TEST_F(LibraryTest, ARefusedDeleteLeavesTheDocumentWhole) {
  const json a = add("/a.pdf");
  const json b = add("/b.pdf");
  fill_children(*conn, a["id"], "a");
  // A card of another PDF that names one of this PDF's highlights blocks the highlight delete.
  ASSERT_TRUE(conn->execute("INSERT INTO flashcards (id, source_highlight_id, pdf_id, front, back, created_at, "
                            "updated_at) VALUES ('foreign', 'ha', ?1, 'f', 'b', 't', 't')",
                            b["id"].get<std::string>()));
  const std::string before = text(kChildCounts);

  auto r = commands::delete_pdf(app, a["id"]);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");
  // The cards deleted before the failing statement are back too.
  EXPECT_EQ(text(kChildCounts), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM flashcards WHERE pdf_id = '" + a["id"].get<std::string>() + "'"), 2);

  // Once the blocking card is gone, the delete goes through.
  ASSERT_TRUE(conn->execute("DELETE FROM flashcards WHERE id = 'foreign'"));
  ASSERT_TRUE(commands::delete_pdf(app, a["id"]));
  EXPECT_EQ(text(kChildCounts), "0,0,0,0,0,0,0,0,1");
}

TEST_F(LibraryTest, AMissingDataFolderFailsWithTheDatabasePath) {
  std::filesystem::remove_all(*app.app_data_dir());
  const std::string path = (*app.app_data_dir() / "torvane.db").string();
  for (auto r : {commands::add_pdf(app, "/a.pdf"), commands::get_pdfs(app)}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unable to open database file: " + path);
  }
  auto t = commands::trash_pdf(app, "x");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "unable to open database file: " + path);
}

TEST_F(LibraryTest, BridgeKeysReachTheBodies) {
  const Reply added = call("add_pdf", R"({"filepath":"/x/y.pdf"})");
  ASSERT_TRUE(added.ok) << added.body;
  EXPECT_EQ(added.kind, ReplyKind::Json);
  const std::string id = json::parse(json::parse(added.body).get<std::string>())["id"];
  const std::string pin = R"({"pdfId":")" + id + R"(","pinned":true})";
  EXPECT_TRUE(call("set_pdf_pinned", pin.c_str()).ok);
  const std::string page = R"({"id":")" + id + R"(","page":12})";
  EXPECT_TRUE(call("update_last_page", page.c_str()).ok);
  const json list = json::parse(json::parse(call("get_pdfs", "{}").body).get<std::string>());
  EXPECT_EQ(list[0]["is_pinned"], true);
  EXPECT_EQ(list[0]["last_page"], 12);
  EXPECT_FALSE(call("update_last_page", (R"({"id":")" + id + R"(","page":1.5})").c_str()).ok);
}

}  // namespace
}  // namespace torvane
