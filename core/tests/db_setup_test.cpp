// Start-up upgrade: fresh files, files of earlier releases, repeated starts, duplicate repair.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/db.hpp"
#include "db/setup.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using db::Connection;

// Opens the app's database file and records a test failure if that fails; callers get the moved
// connection.
Connection open_file(const test::TestApp& app) {
  auto c = db::open(app);
  EXPECT_TRUE(c) << c.error();
  return std::move(*c);
}

// Runs a query and renders each row as its columns joined by '|', writing NULL for null columns,
// so that whole results compare as lists of strings.
std::vector<std::string> texts(Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  auto r = c.for_each_row(sql, [&](const db::Row& row) {
    std::string line;
    for (int i = 0; i < row.column_count(); ++i) {
      if (i) line += "|";
      line += row.is_null(i) ? std::string("NULL") : std::string(row.text_view(i));
    }
    out.push_back(line);
  });
  EXPECT_TRUE(r) << r.error();
  return out;
}

// Returns the query's integer, or -1 when it yields no value.
std::int64_t count(Connection& c, const std::string& sql) { return c.query_int(sql)->value_or(-1); }

// Everything a statement of the program can depend on: per table the columns (name, type,
// NOT NULL, default, key; not their order, which differs for columns added later), foreign
// keys and indexes.
std::map<std::string, std::set<std::string>> shape(Connection& c) {
  std::map<std::string, std::set<std::string>> out;
  for (const auto& table : texts(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    auto& s = out[table];
    // Each column entry holds name, type, NOT NULL flag, default and key position; the set ignores
    // the order in which columns were added.
    for (auto& col : texts(c, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')"))
      s.insert("col " + col);
    for (auto& fk : texts(c, "SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list('" + table + "')"))
      s.insert("fk " + fk);
    for (auto& ix : texts(c, "SELECT name, \"unique\" FROM pragma_index_list('" + table + "')")) {
      // The index name is the text before the first '|' of its row.
      const std::string name = ix.substr(0, ix.find('|'));
      std::string cols;
      for (auto& col : texts(c, "SELECT name FROM pragma_index_info('" + name + "')")) cols += col + ",";
      // A UNIQUE column constraint and a unique index on the column guard the same thing.
      const bool unique = ix.ends_with("|1");
      if (unique) s.insert("unique " + cols);
      // Automatic indexes behind UNIQUE constraints have generated names, so they add only the
      // "unique cols" entry. Named indexes also record their name and uniqueness.
      if (!name.starts_with("sqlite_autoindex")) s.insert("index " + name + (unique ? " unique " : " ") + cols);
    }
  }
  return out;
}

std::vector<std::string> schema_text(Connection& c) {
  // Unlike shape, this compares the exact CREATE text of every object, so any rebuild on a second
  // start shows up.
  return texts(c, "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY type, name");
}

// Every row of every table, for "a second start changes nothing".
std::vector<std::string> all_rows(Connection& c) {
  std::vector<std::string> out;
  for (const auto& table : texts(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    // Rows are ordered by rowid so that two snapshots list them in the same order.
    for (auto& row : texts(c, "SELECT * FROM " + table + " ORDER BY rowid")) out.push_back(table + ": " + row);
  }
  return out;
}

TEST(Setup, FreshFileHasTheWholeSchemaAndTheDefaults) {
  test::TestApp app;
  // With the data folder removed, setup must create the folder as well as the file.
  std::filesystem::remove_all(*app.app_data_dir());
  ASSERT_TRUE(app_setup(app));
  auto c = open_file(app);
  EXPECT_EQ(texts(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"chat_messages", "chunks", "decks", "drawings", "flashcards", "folders",
                                      "highlights", "notes", "outline_items", "pdfs", "pending_pdf_annotations",
                                      "settings", "sync_state", "text_boxes"}));
  // The sql IS NOT NULL filter drops the automatic indexes of UNIQUE and PRIMARY KEY constraints,
  // which have no CREATE text.
  EXPECT_EQ(texts(c, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"idx_chat_messages_pdf", "idx_chunks_source", "idx_drawings_pdf",
                                      "idx_flashcards_pdf", "idx_highlights_pdf", "idx_notes_source_pdf",
                                      "idx_outline_pdf", "idx_pdfs_content_hash", "idx_pdfs_filepath",
                                      "idx_text_boxes_pdf"}));
  // Setup seeds these default rows, and the provider key starts out empty.
  EXPECT_EQ(texts(c, "SELECT key, value FROM settings ORDER BY key"),
            (std::vector<std::string>{"ai_api_key|", "ai_base_url|http://localhost:11434/v1", "ai_model|llama3.2",
                                      "ai_provider|ollama", "ai_use_custom_provider|false"}));
  // Columns in the order a fresh file lists them.
  EXPECT_EQ(texts(c, "SELECT group_concat(name, ',') FROM pragma_table_info('pdfs')")[0],
            "id,filename,filepath,folder_id,page_count,pages_read,ingested_at,last_opened,chunk_count,is_pinned,"
            "content_hash,deleted_at,last_page");
  EXPECT_EQ(texts(c, "SELECT group_concat(name, ',') FROM pragma_table_info('flashcards')")[0],
            "id,source_highlight_id,pdf_id,page,front,back,deck_id,confidence_level,last_reviewed_at,created_at,"
            "sync_version,deleted_at,server_id,updated_at");
  // source_highlight_id accepts NULL so that a card can exist without a highlight.
  EXPECT_EQ(count(c, "SELECT \"notnull\" FROM pragma_table_info('flashcards') WHERE name = 'source_highlight_id'"), 0);
}

TEST(Setup, SecondStartChangesNothingAndKeepsChangedSettings) {
  test::TestApp app;
  ASSERT_TRUE(app_setup(app));
  {
    auto c = open_file(app);
    // This changed default must survive the next start.
    ASSERT_TRUE(c.execute("UPDATE settings SET value = 'mistral' WHERE key = 'ai_model'"));
  }
  // Each snapshot is taken inside its own scope, so its connection is closed before setup runs
  // again.
  std::vector<std::string> schema, rows;
  {
    auto c = open_file(app);
    schema = schema_text(c);
    rows = all_rows(c);
  }
  ASSERT_TRUE(app_setup(app));
  auto c = open_file(app);
  EXPECT_EQ(schema_text(c), schema);
  EXPECT_EQ(all_rows(c), rows);
  EXPECT_EQ(*c.query_text("SELECT value FROM settings WHERE key = 'ai_model'"), "mistral");
}

TEST(Setup, FatalSteps) {
  test::TestApp app;
  std::filesystem::remove_all(*app.app_data_dir());
  // A plain file at the folder's path makes creating the data folder fail, and the error carries
  // the operating system's code in "(os error N)" form.
  test::write_file(*app.app_data_dir(), "a file where the folder should be");
  auto r = app_setup(app);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

TEST(Setup, LockedFileFailsTheSchemaBatch) {
  test::TestApp app;
  // holder keeps an exclusive transaction open for the rest of the test, so setup cannot apply its
  // schema and reports the lock error.
  auto holder = open_file(app);
  ASSERT_TRUE(holder.execute("BEGIN EXCLUSIVE"));
  auto r = app_setup(app);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "database is locked");
}

// ---- files of earlier releases ----------------------------------------------------------------

// The first release's tables: no collections order, no rects, pdfs without the later columns
// and without the unique path, flashcards with the old scheduling columns.
constexpr std::string_view kFirstRelease = R"SQL(
CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT NOT NULL, parent_id TEXT, created_at TEXT NOT NULL);
CREATE TABLE pdfs (id TEXT PRIMARY KEY, filename TEXT NOT NULL, filepath TEXT NOT NULL,
  folder_id TEXT REFERENCES folders(id), page_count INTEGER, pages_read INTEGER DEFAULT 0, ingested_at TEXT,
  last_opened TEXT);
CREATE TABLE highlights (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), page INTEGER NOT NULL,
  color TEXT NOT NULL, selected_text TEXT NOT NULL, position_x REAL NOT NULL, position_y REAL NOT NULL,
  position_w REAL NOT NULL, position_h REAL NOT NULL, note TEXT, created_at TEXT NOT NULL);
CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT 'Untitled',
  content_markdown TEXT NOT NULL DEFAULT '', folder_id TEXT REFERENCES folders(id),
  source_pdf_id TEXT REFERENCES pdfs(id), source_page INTEGER, tags TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE chunks (id TEXT PRIMARY KEY, source_type TEXT NOT NULL DEFAULT 'pdf', source_id TEXT NOT NULL,
  chunk_index INTEGER NOT NULL, page INTEGER NOT NULL, content TEXT NOT NULL, embedding BLOB,
  created_at TEXT NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE drawings (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), page INTEGER NOT NULL,
  tool_type TEXT NOT NULL, color TEXT NOT NULL, stroke_width REAL NOT NULL DEFAULT 2.0, points TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE text_boxes (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), page INTEGER NOT NULL,
  content TEXT NOT NULL DEFAULT '', position_x REAL NOT NULL, position_y REAL NOT NULL, width REAL NOT NULL,
  height REAL NOT NULL, font_size REAL NOT NULL DEFAULT 14, color TEXT NOT NULL DEFAULT '#eee0d2',
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE flashcards (id TEXT PRIMARY KEY, source_highlight_id TEXT NOT NULL REFERENCES highlights(id),
  pdf_id TEXT REFERENCES pdfs(id), page INTEGER, front TEXT NOT NULL, back TEXT NOT NULL,
  interval INTEGER NOT NULL DEFAULT 0, ease_factor REAL NOT NULL DEFAULT 2.5, repetitions INTEGER NOT NULL DEFAULT 0,
  next_review TEXT, created_at TEXT NOT NULL);
CREATE INDEX idx_flashcards_review ON flashcards(next_review);
CREATE TABLE chat_messages (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), role TEXT NOT NULL,
  content TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE outline_items (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), parent_id TEXT,
  title TEXT NOT NULL, page INTEGER NOT NULL, order_index INTEGER NOT NULL, source TEXT NOT NULL,
  created_at TEXT NOT NULL);
INSERT INTO settings VALUES ('ai_model', 'phi3');
INSERT INTO folders VALUES ('f1', 'Reading', NULL, '2024-01-01T00:00:00+00:00');
INSERT INTO pdfs (id, filename, filepath, folder_id, ingested_at) VALUES
  ('p1', 'a.pdf', '/docs/a.pdf', 'f1', '2024-01-01T00:00:01+00:00'),
  ('p2', 'a copy.pdf', '/docs/a.pdf', NULL, '2024-01-02T00:00:01+00:00'),
  ('p3', 'a again.pdf', '/docs/a.pdf', NULL, '2024-01-03T00:00:01+00:00'),
  ('q1', 'b.pdf', '/docs/b.pdf', NULL, '2024-01-04T00:00:01+00:00');
INSERT INTO highlights VALUES
  ('h1', 'p1', 1, 'yellow', 'one', 1, 2, 3, 4, NULL, '2024-02-01T00:00:00+00:00'),
  ('h2', 'p2', 2, 'pink', 'two', 1, 2, 3, 4, 'n', '2024-02-02T00:00:00+00:00'),
  ('h3', 'p3', 3, 'blue', 'three', 1, 2, 3, 4, NULL, '2024-02-03T00:00:00+00:00');
INSERT INTO notes (id, title, source_pdf_id, created_at, updated_at) VALUES
  ('n1', 'on copy', 'p2', 'c', 'u'), ('n2', 'standalone', NULL, 'c', 'u');
INSERT INTO flashcards (id, source_highlight_id, pdf_id, page, front, back, repetitions, created_at) VALUES
  ('c0', 'h1', 'p1', 1, 'q0', 'a0', 0, '2024-03-01T00:00:00+00:00'),
  ('c2', 'h2', 'p2', 2, 'q2', 'a2', 2, '2024-03-02T00:00:00+00:00'),
  ('c5', 'h3', 'p3', 3, 'q5', 'a5', 5, '2024-03-03T00:00:00+00:00');
INSERT INTO drawings VALUES ('d2', 'p2', 1, 'pen', '#000000', 2, '[]', 't'), ('d3', 'p3', 1, 'arrow', '#000000', 2, '[]', 't');
INSERT INTO text_boxes (id, pdf_id, page, position_x, position_y, width, height, created_at, updated_at)
  VALUES ('t3', 'p3', 1, 0, 0, 10, 10, 'c', 'u');
INSERT INTO chunks VALUES ('k1', 'pdf', 'p1', 0, 1, 'kept text', NULL, 't'), ('k2', 'pdf', 'p2', 0, 1, 'dup text', NULL, 't');
INSERT INTO chat_messages VALUES ('m2', 'p2', 'user', 'hi', 't'), ('m3', 'p3', 'assistant', 'hello', 't');
INSERT INTO outline_items VALUES ('o2', 'p2', NULL, 'Chapter', 1, 0, 'embedded', 't'),
  ('o3', 'p3', NULL, 'Other', 1, 0, 'ai-generated', 't');
)SQL";

void write_old_file(const test::TestApp& app, std::string_view sql) {
  // Writes straight to the path that setup uses, so setup finds an old file there.
  auto c = Connection::open(*app.app_data_dir() / "torvane.db");
  ASSERT_TRUE(c) << c.error();
  // With foreign keys off, an old file can hold rows that point at missing parents, such as the
  // orphaned card.
  ASSERT_TRUE(c->set_foreign_keys(false));  // old files were not always consistent
  auto r = c->execute_batch(sql);
  ASSERT_TRUE(r) << r.error();
}

std::map<std::string, std::set<std::string>> fresh_shape() {
  // Builds the target shape from a separate app set up from nothing, so each upgraded file is
  // compared with what a fresh start creates.
  test::TestApp fresh;
  EXPECT_TRUE(app_setup(fresh));
  auto c = open_file(fresh);
  return shape(c);
}

TEST(Setup, FirstReleaseFileIsUpgradedWithoutLosingWork) {
  test::TestApp app;
  write_old_file(app, kFirstRelease);
  ASSERT_TRUE(app_setup(app));
  auto c = open_file(app);

  // Equal shapes mean the upgrade reaches the fresh schema in columns, foreign keys and indexes,
  // though column order may differ.
  EXPECT_EQ(shape(c), fresh_shape());
  // The old repetitions count becomes confidence_level: 0 and 2 carry over, while 5 comes out as
  // 3. updated_at is filled from created_at, and no deck is set.
  EXPECT_EQ(texts(c, "SELECT id, confidence_level, updated_at = created_at, deck_id IS NULL FROM flashcards ORDER BY id"),
            (std::vector<std::string>{"c0|0|1|1", "c2|2|1|1", "c5|3|1|1"}));
  // The old review index is gone along with the old scheduling columns.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_flashcards_review'"), 0);
  // The stored value wins over the default.
  EXPECT_EQ(*c.query_text("SELECT value FROM settings WHERE key = 'ai_model'"), "phi3");

  // Duplicates: the earliest row stays with its own values; the work of the others follows it.
  EXPECT_EQ(texts(c, "SELECT id, filename, folder_id, last_page FROM pdfs ORDER BY id"),
            (std::vector<std::string>{"p1|a.pdf|f1|1", "q1|b.pdf|NULL|1"}));
  // Highlights, notes, cards, drawings, text boxes and chat messages of p2 and p3 are repointed to
  // p1. The standalone note still has no source.
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM highlights ORDER BY id"),
            (std::vector<std::string>{"h1|p1", "h2|p1", "h3|p1"}));
  EXPECT_EQ(texts(c, "SELECT id, source_pdf_id FROM notes ORDER BY id"),
            (std::vector<std::string>{"n1|p1", "n2|NULL"}));
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM flashcards ORDER BY id"),
            (std::vector<std::string>{"c0|p1", "c2|p1", "c5|p1"}));
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM drawings ORDER BY id"), (std::vector<std::string>{"d2|p1", "d3|p1"}));
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM text_boxes"), (std::vector<std::string>{"t3|p1"}));
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM chat_messages ORDER BY id"), (std::vector<std::string>{"m2|p1", "m3|p1"}));
  // The kept row had no outline, so the first duplicate's moved over and the second's went.
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM outline_items"), (std::vector<std::string>{"o2|p1"}));
  // The duplicates' chunks are dropped rather than moved, so only p1's chunk is left.
  EXPECT_EQ(texts(c, "SELECT id FROM chunks"), (std::vector<std::string>{"k1"}));
  // The foreign key check is empty, so no row points at a removed duplicate.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

  // The unique path now holds.
  auto dup = c.execute("INSERT INTO pdfs (id, filename, filepath) VALUES ('p4', 'x', '/docs/a.pdf')");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "UNIQUE constraint failed: pdfs.filepath");

  // And a custom card (no highlight) can be saved.
  EXPECT_TRUE(c.execute("INSERT INTO flashcards (id, front, back, created_at, updated_at) VALUES ('x', 'q', 'a', 't', 't')"));

  // An upgraded file run through setup again, including the card added above, must keep identical
  // schema text and rows.
  const auto schema = schema_text(c), rows = all_rows(c);
  ASSERT_TRUE(app_setup(app));
  auto again = open_file(app);
  EXPECT_EQ(schema_text(again), schema);
  EXPECT_EQ(all_rows(again), rows);
}

TEST(Setup, OrphanedCardDoesNotBlockTheFlashcardsRebuild) {
  test::TestApp app;
  // Adds a card whose highlight 'gone' does not exist, which the first release's schema let in
  // while foreign keys were off.
  write_old_file(app, std::string(kFirstRelease) +
                          "INSERT INTO flashcards (id, source_highlight_id, front, back, created_at) "
                          "VALUES ('orphan', 'gone', 'q', 'a', 't');");
  // Dropping NOT NULL means rebuilding flashcards into a table with a foreign key, and the orphan
  // must not stop that.
  ASSERT_TRUE(app_setup(app));
  auto c = open_file(app);
  EXPECT_EQ(count(c, "SELECT \"notnull\" FROM pragma_table_info('flashcards') WHERE name = 'source_highlight_id'"), 0);
  // All four cards survive: the three from the first release and the orphan.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM flashcards"), 4);
  // A connection opened after the upgrade enforces foreign keys.
  EXPECT_TRUE(c.foreign_keys());
}

// A later release: flashcards already nullable with decks and confidence, but highlights
// without rects and pdfs without the unique path; the duplicate's kept row has an outline.
constexpr std::string_view kLaterRelease = R"SQL(
CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT NOT NULL, parent_id TEXT, order_index INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL, is_pinned INTEGER NOT NULL DEFAULT 0);
CREATE TABLE pdfs (id TEXT PRIMARY KEY, filename TEXT NOT NULL, filepath TEXT NOT NULL,
  folder_id TEXT REFERENCES folders(id), page_count INTEGER, pages_read INTEGER DEFAULT 0, ingested_at TEXT,
  last_opened TEXT, chunk_count INTEGER DEFAULT 0, is_pinned INTEGER NOT NULL DEFAULT 0, content_hash TEXT,
  deleted_at TEXT);
CREATE TABLE highlights (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), page INTEGER NOT NULL,
  color TEXT NOT NULL, selected_text TEXT NOT NULL, position_x REAL NOT NULL, position_y REAL NOT NULL,
  position_w REAL NOT NULL, position_h REAL NOT NULL, note TEXT, created_at TEXT NOT NULL);
CREATE TABLE decks (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE flashcards (id TEXT PRIMARY KEY, source_highlight_id TEXT REFERENCES highlights(id),
  pdf_id TEXT REFERENCES pdfs(id), page INTEGER, front TEXT NOT NULL, back TEXT NOT NULL,
  deck_id TEXT REFERENCES decks(id), confidence_level INTEGER NOT NULL DEFAULT 0, last_reviewed_at TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE outline_items (id TEXT PRIMARY KEY, pdf_id TEXT NOT NULL REFERENCES pdfs(id), parent_id TEXT,
  title TEXT NOT NULL, page INTEGER NOT NULL, order_index INTEGER NOT NULL, source TEXT NOT NULL,
  created_at TEXT NOT NULL);
INSERT INTO pdfs (id, filename, filepath, content_hash) VALUES ('a', 'x.pdf', '/x.pdf', 'hash-a'),
  ('b', 'x2.pdf', '/x.pdf', 'hash-b');
INSERT INTO outline_items VALUES ('oa', 'a', NULL, 'Kept', 1, 0, 'embedded', 't'), ('ob', 'b', NULL, 'Dropped', 1, 0, 'embedded', 't');
INSERT INTO highlights VALUES ('hb', 'b', 1, 'green', 'x', 0, 0, 1, 1, NULL, 't');
INSERT INTO decks VALUES ('d', 'Deck', 't', 't');
INSERT INTO flashcards (id, pdf_id, front, back, deck_id, confidence_level, created_at)
  VALUES ('custom', NULL, 'q', 'a', 'd', 1, 't');
)SQL";

TEST(Setup, LaterReleaseFileIsUpgraded) {
  test::TestApp app;
  // This file lacks tables such as notes, settings and chunks, so setup must create them as well
  // as add rects and the unique path.
  write_old_file(app, kLaterRelease);
  ASSERT_TRUE(app_setup(app));
  auto c = open_file(app);
  EXPECT_EQ(shape(c), fresh_shape());
  // Of the two rows sharing /x.pdf only a remains, keeping its own content hash.
  EXPECT_EQ(texts(c, "SELECT id, content_hash, last_page FROM pdfs"), (std::vector<std::string>{"a|hash-a|1"}));
  // The kept row already has an outline, so the duplicate's outline is dropped rather than moved.
  EXPECT_EQ(texts(c, "SELECT id, pdf_id FROM outline_items"), (std::vector<std::string>{"oa|a"}));
  // hb moves to a, and the new rects column is NULL for existing highlights.
  EXPECT_EQ(texts(c, "SELECT id, pdf_id, rects FROM highlights"), (std::vector<std::string>{"hb|a|NULL"}));
  // updated_at, absent before, is filled from created_at 't', while the deck and confidence keep
  // their values.
  EXPECT_EQ(texts(c, "SELECT id, deck_id, confidence_level, updated_at FROM flashcards"),
            (std::vector<std::string>{"custom|d|1|t"}));
}

}  // namespace
}  // namespace torvane
