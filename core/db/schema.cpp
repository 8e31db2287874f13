/*
 * Holds the SQL that start-up runs against the database, as constants and as spans over file-local
 * arrays. The table batch creates each table only where it is missing, so on an existing file it
 * changes nothing. Newer columns reach older files through the migration list, whose statements
 * are expected to fail where the column or change is already there. The flashcards check and
 * rebuild relax a NOT NULL column by copying the table. The last three single statements must
 * follow the migrations and the duplicate repair, because they depend on the columns or the
 * uniqueness those steps create.
 */
#include "db/schema.hpp"

namespace torvane::db::schema {

// Fresh files get the current shape of each table from this text. Several columns of pdfs,
// highlights, notes and flashcards (sync_version, deleted_at, server_id and others) are not listed
// here and are added only by the migrations, which therefore run on fresh files too. Statements
// run in order, so each index is created after its table.
const std::string_view kSchemaBatch = R"SQL(
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id TEXT,
  order_index INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pdfs (
  id TEXT PRIMARY KEY,
  filename TEXT NOT NULL,
  filepath TEXT NOT NULL UNIQUE,
  folder_id TEXT REFERENCES folders(id),
  page_count INTEGER,
  pages_read INTEGER DEFAULT 0,
  ingested_at TEXT,
  last_opened TEXT
);
CREATE TABLE IF NOT EXISTS highlights (
  id TEXT PRIMARY KEY,
  pdf_id TEXT NOT NULL REFERENCES pdfs(id),
  page INTEGER NOT NULL,
  color TEXT NOT NULL,
  selected_text TEXT NOT NULL,
  position_x REAL NOT NULL,
  position_y REAL NOT NULL,
  position_w REAL NOT NULL,
  position_h REAL NOT NULL,
  note TEXT,
  created_at TEXT NOT NULL,
  rects TEXT
);
CREATE TABLE IF NOT EXISTS notes (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL DEFAULT 'Untitled',
  content_markdown TEXT NOT NULL DEFAULT '',
  folder_id TEXT REFERENCES folders(id),
  source_pdf_id TEXT REFERENCES pdfs(id),
  source_page INTEGER,
  tags TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chunks (
  id TEXT PRIMARY KEY,
  source_type TEXT NOT NULL DEFAULT 'pdf',
  source_id TEXT NOT NULL,
  chunk_index INTEGER NOT NULL,
  page INTEGER NOT NULL,
  content TEXT NOT NULL,
  embedding BLOB,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chunks_source ON chunks(source_id);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS drawings (
  id TEXT PRIMARY KEY,
  pdf_id TEXT NOT NULL REFERENCES pdfs(id),
  page INTEGER NOT NULL,
  tool_type TEXT NOT NULL,
  color TEXT NOT NULL,
  stroke_width REAL NOT NULL DEFAULT 2.0,
  points TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_drawings_pdf ON drawings(pdf_id, page);
CREATE TABLE IF NOT EXISTS text_boxes (
  id TEXT PRIMARY KEY,
  pdf_id TEXT NOT NULL REFERENCES pdfs(id),
  page INTEGER NOT NULL,
  content TEXT NOT NULL DEFAULT '',
  position_x REAL NOT NULL,
  position_y REAL NOT NULL,
  width REAL NOT NULL,
  height REAL NOT NULL,
  font_size REAL NOT NULL DEFAULT 14,
  color TEXT NOT NULL DEFAULT '#eee0d2',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_text_boxes_pdf ON text_boxes(pdf_id, page);
CREATE TABLE IF NOT EXISTS decks (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS flashcards (
  id TEXT PRIMARY KEY,
  source_highlight_id TEXT,
  pdf_id TEXT,
  page INTEGER,
  front TEXT NOT NULL,
  back TEXT NOT NULL,
  deck_id TEXT,
  confidence_level INTEGER NOT NULL DEFAULT 0,
  last_reviewed_at TEXT,
  created_at TEXT NOT NULL,
  FOREIGN KEY (pdf_id) REFERENCES pdfs(id),
  FOREIGN KEY (source_highlight_id) REFERENCES highlights(id),
  FOREIGN KEY (deck_id) REFERENCES decks(id)
);
CREATE INDEX IF NOT EXISTS idx_flashcards_pdf ON flashcards(pdf_id);
CREATE TABLE IF NOT EXISTS outline_items (
  id TEXT PRIMARY KEY,
  pdf_id TEXT NOT NULL REFERENCES pdfs(id),
  parent_id TEXT,
  title TEXT NOT NULL,
  page INTEGER NOT NULL,
  order_index INTEGER NOT NULL,
  source TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_outline_pdf ON outline_items(pdf_id);
CREATE TABLE IF NOT EXISTS sync_state (
  entity_type TEXT NOT NULL,
  local_id TEXT NOT NULL,
  last_synced_version INTEGER NOT NULL DEFAULT 0,
  last_synced_at TEXT,
  PRIMARY KEY (entity_type, local_id)
);
CREATE TABLE IF NOT EXISTS chat_messages (
  id TEXT PRIMARY KEY,
  pdf_id TEXT NOT NULL REFERENCES pdfs(id),
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chat_messages_pdf ON chat_messages(pdf_id, created_at);
CREATE TABLE IF NOT EXISTS pending_pdf_annotations (
  content_hash TEXT PRIMARY KEY,
  pdf_display_name TEXT NOT NULL,
  highlight_count INTEGER NOT NULL DEFAULT 0,
  note_count INTEGER NOT NULL DEFAULT 0,
  flashcard_count INTEGER NOT NULL DEFAULT 0,
  fetched_at TEXT NOT NULL,
  payload_json TEXT
);
)SQL";

namespace {

// Run one by one outside the batch, so a failure of either index leaves the other and the rest of
// start-up untouched.
constexpr std::string_view kReadIndexList[] = {
    "CREATE INDEX IF NOT EXISTS idx_highlights_pdf ON highlights(pdf_id)",
    "CREATE INDEX IF NOT EXISTS idx_notes_source_pdf ON notes(source_pdf_id)",
};

// key is the primary key of settings, so INSERT OR IGNORE only fills missing rows and never
// replaces a value the user saved.
constexpr std::string_view kDefaultSettingList[] = {
    "INSERT OR IGNORE INTO settings (key, value) VALUES ('ai_provider', 'ollama')",
    "INSERT OR IGNORE INTO settings (key, value) VALUES ('ai_model', 'llama3.2')",
    "INSERT OR IGNORE INTO settings (key, value) VALUES ('ai_base_url', 'http://localhost:11434/v1')",
    "INSERT OR IGNORE INTO settings (key, value) VALUES ('ai_api_key', '')",
    "INSERT OR IGNORE INTO settings (key, value) VALUES ('ai_use_custom_provider', 'false')",
};

// Order matters: the confidence_level backfill reads repetitions before that column is dropped,
// mapping 5 repetitions to 3, 2 to 2 and 0 to 0. Once repetitions is gone, the backfill fails on
// every later start and is ignored.
constexpr std::string_view kMigrationList[] = {
    "ALTER TABLE highlights ADD COLUMN rects TEXT",
    "ALTER TABLE pdfs ADD COLUMN chunk_count INTEGER DEFAULT 0",
    "ALTER TABLE pdfs ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE folders ADD COLUMN order_index INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE folders ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE pdfs ADD COLUMN content_hash TEXT",
    "ALTER TABLE pdfs ADD COLUMN deleted_at TEXT",
    "ALTER TABLE highlights ADD COLUMN sync_version INTEGER DEFAULT 0",
    "ALTER TABLE highlights ADD COLUMN deleted_at TEXT",
    "ALTER TABLE highlights ADD COLUMN server_id TEXT",
    "ALTER TABLE highlights ADD COLUMN updated_at TEXT",
    "ALTER TABLE notes ADD COLUMN sync_version INTEGER DEFAULT 0",
    "ALTER TABLE notes ADD COLUMN deleted_at TEXT",
    "ALTER TABLE notes ADD COLUMN server_id TEXT",
    "ALTER TABLE notes ADD COLUMN sketch_data TEXT",
    "ALTER TABLE flashcards ADD COLUMN sync_version INTEGER DEFAULT 0",
    "ALTER TABLE flashcards ADD COLUMN deleted_at TEXT",
    "ALTER TABLE flashcards ADD COLUMN server_id TEXT",
    "ALTER TABLE flashcards ADD COLUMN updated_at TEXT",
    "UPDATE flashcards SET updated_at = created_at WHERE updated_at IS NULL",
    "ALTER TABLE flashcards ADD COLUMN confidence_level INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE flashcards ADD COLUMN last_reviewed_at TEXT",
    "UPDATE flashcards SET confidence_level = CASE WHEN repetitions >= 3 THEN 3 WHEN repetitions >= 1 THEN 2 ELSE 0 END",
    "DROP INDEX IF EXISTS idx_flashcards_review",
    "ALTER TABLE flashcards DROP COLUMN interval",
    "ALTER TABLE flashcards DROP COLUMN ease_factor",
    "ALTER TABLE flashcards DROP COLUMN repetitions",
    "ALTER TABLE flashcards DROP COLUMN next_review",
    "ALTER TABLE flashcards ADD COLUMN deck_id TEXT",
};

// SQLite cannot drop a NOT NULL constraint in place, hence the copy. The INSERT names
// sync_version, deleted_at, server_id and updated_at, which exist only after the migrations, so
// this list must run after them. Dropping the old table drops its index, so the last statement
// re-creates it.
constexpr std::string_view kFlashcardsRebuildList[] = {
    R"SQL(CREATE TABLE flashcards_new (
  id TEXT PRIMARY KEY,
  source_highlight_id TEXT,
  pdf_id TEXT,
  page INTEGER,
  front TEXT NOT NULL,
  back TEXT NOT NULL,
  deck_id TEXT,
  confidence_level INTEGER NOT NULL DEFAULT 0,
  last_reviewed_at TEXT,
  created_at TEXT NOT NULL,
  sync_version INTEGER DEFAULT 0,
  deleted_at TEXT,
  server_id TEXT,
  updated_at TEXT,
  FOREIGN KEY (pdf_id) REFERENCES pdfs(id),
  FOREIGN KEY (source_highlight_id) REFERENCES highlights(id),
  FOREIGN KEY (deck_id) REFERENCES decks(id)
))SQL",
    "INSERT INTO flashcards_new (id, source_highlight_id, pdf_id, page, front, back, deck_id, confidence_level, "
    "last_reviewed_at, created_at, sync_version, deleted_at, server_id, updated_at) "
    "SELECT id, source_highlight_id, pdf_id, page, front, back, deck_id, confidence_level, last_reviewed_at, "
    "created_at, sync_version, deleted_at, server_id, updated_at FROM flashcards",
    "DROP TABLE flashcards",
    "ALTER TABLE flashcards_new RENAME TO flashcards",
    "CREATE INDEX IF NOT EXISTS idx_flashcards_pdf ON flashcards(pdf_id)",
};

}  // namespace

// Each span views a file-local array of static storage, so it stays valid for the whole run while
// the header exposes only the span.
const std::span<const std::string_view> kReadIndexes = kReadIndexList;
const std::span<const std::string_view> kDefaultSettings = kDefaultSettingList;
const std::span<const std::string_view> kMigrations = kMigrationList;

// notnull is quoted because NOTNULL is an SQL keyword in SQLite. The query yields 1 while the
// constraint remains, 0 once relaxed, and no row if the column is missing.
const std::string_view kFlashcardsNotNullCheck =
    "SELECT \"notnull\" FROM pragma_table_info('flashcards') WHERE name = 'source_highlight_id'";
const std::span<const std::string_view> kFlashcardsRebuild = kFlashcardsRebuildList;

// Needs the content_hash column that a migration adds, so it runs after kMigrations.
const std::string_view kContentHashIndex = "CREATE INDEX IF NOT EXISTS idx_pdfs_content_hash ON pdfs(content_hash)";
// SQLite adds a NOT NULL column only with a non-NULL default; existing rows read 1. The statement
// fails harmlessly once last_page exists.
const std::string_view kLastPageColumn = "ALTER TABLE pdfs ADD COLUMN last_page INTEGER NOT NULL DEFAULT 1";
// A unique index cannot be created while any filepath appears in two rows, which is why start-up
// merges duplicate rows before this.
const std::string_view kFilePathIndex = "CREATE UNIQUE INDEX IF NOT EXISTS idx_pdfs_filepath ON pdfs(filepath)";

}  // namespace torvane::db::schema
