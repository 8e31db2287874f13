#include "db/setup.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "db/db.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "src/lib/app.hpp"
#include "src/lib/fs_error.hpp"

namespace torvane {

namespace {

using db::Connection;

// Runs a statement whose failure is expected on files that already have what it adds.
void run_ignoring(Connection& conn, std::string_view sql) { (void)conn.execute(sql); }

// Where source_highlight_id still carries NOT NULL (cards of an earlier release), the table
// is rebuilt with the column nullable so custom cards can be saved. Foreign keys are off for
// the copy: one orphaned card must not make the rebuild fail at every start.
void rebuild_flashcards_if_needed(Connection& conn) {
  auto notnull = conn.query_int(db::schema::kFlashcardsNotNullCheck);
  if (!notnull || !*notnull || **notnull != 1) return;
  if (!conn.set_foreign_keys(false)) return;
  {
    auto tx = conn.begin();
    if (tx) {
      bool ok = true;
      for (auto sql : db::schema::kFlashcardsRebuild) {
        if (!conn.execute(sql)) {
          ok = false;
          break;
        }
      }
      if (ok) (void)tx->commit();  // a failed commit rolls back; the next start tries again
    }
  }
  (void)conn.set_foreign_keys(true);
}

std::vector<std::string> text_column(Connection& conn, std::string_view sql, std::string_view a = {},
                                     std::string_view b = {}) {
  std::vector<std::string> out;
  auto st = conn.prepare(sql);
  if (!st) return out;
  if (!a.empty() && !st->bind(1, a)) return out;
  if (!b.empty() && !st->bind(2, b)) return out;
  for (;;) {
    auto has = st->step();
    if (!has || !*has) break;
    if (auto v = st->row().text(0)) out.push_back(std::move(*v));
  }
  return out;
}

std::vector<std::string> collect_duplicate_filepaths(Connection& conn) {
  return text_column(conn, "SELECT filepath FROM pdfs GROUP BY filepath HAVING COUNT(*) > 1");
}

std::vector<std::string> collect_duplicate_pdf_ids(Connection& conn, std::string_view path, std::string_view kept) {
  return text_column(conn, "SELECT id FROM pdfs WHERE filepath = ?1 AND id != ?2", path, kept);
}

// Moves one duplicate's user work to the kept row and removes the duplicate, all or nothing.
Result<Unit> merge_duplicate(Connection& conn, const std::string& kept, const std::string& dup) {
  auto tx = conn.begin();
  if (!tx) return std::move(tx).take_error();
  static constexpr std::string_view kRepoint[] = {
      "UPDATE highlights SET pdf_id = ?1 WHERE pdf_id = ?2",
      "UPDATE notes SET source_pdf_id = ?1 WHERE source_pdf_id = ?2",
      "UPDATE drawings SET pdf_id = ?1 WHERE pdf_id = ?2",
      "UPDATE text_boxes SET pdf_id = ?1 WHERE pdf_id = ?2",
      "UPDATE flashcards SET pdf_id = ?1 WHERE pdf_id = ?2",
      "UPDATE chat_messages SET pdf_id = ?1 WHERE pdf_id = ?2",
  };
  for (auto sql : kRepoint) {
    if (auto r = conn.execute(sql, kept, dup); !r) return r;
  }
  // One outline per PDF: the duplicate's is kept only when the kept row has none.
  auto kept_items = conn.query_int("SELECT COUNT(*) FROM outline_items WHERE pdf_id = ?1", kept);
  if (!kept_items) return std::move(kept_items).take_error();
  if (kept_items->value_or(0) == 0) {
    if (auto r = conn.execute("UPDATE outline_items SET pdf_id = ?1 WHERE pdf_id = ?2", kept, dup); !r) return r;
  } else if (auto r = conn.execute("DELETE FROM outline_items WHERE pdf_id = ?1", dup); !r) {
    return r;
  }
  // Chunks are rebuilt by the next ingestion of the kept row.
  if (auto r = conn.execute("DELETE FROM chunks WHERE source_id = ?1", dup); !r) return r;
  if (auto r = conn.execute("DELETE FROM pdfs WHERE id = ?1", dup); !r) return r;
  return tx->commit();
}

void repair_duplicates(Connection& conn) {
  for (const auto& path : collect_duplicate_filepaths(conn)) {
    auto kept = conn.query_text("SELECT id FROM pdfs WHERE filepath = ?1 ORDER BY rowid ASC LIMIT 1", path);
    if (!kept || !*kept) continue;
    for (const auto& dup : collect_duplicate_pdf_ids(conn, path, **kept)) {
      (void)merge_duplicate(conn, **kept, dup);  // a failed one stays for the next start
    }
  }
}

}  // namespace

Result<Unit> app_setup(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::move(dir).take_error();
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return Error{io_error_text(ec)};
  // create_directories is content with an existing file of that name only on some paths.
  if (!std::filesystem::is_directory(*dir, ec)) {
    return Error{io_error_text(ec ? ec : std::make_error_code(std::errc::not_a_directory))};
  }

  auto conn = Connection::open(*dir / "torvane.db");
  if (!conn) return std::move(conn).take_error();
  if (auto r = conn->execute_batch(db::schema::kSchemaBatch); !r) return r;

  for (auto sql : db::schema::kReadIndexes) run_ignoring(*conn, sql);
  for (auto sql : db::schema::kDefaultSettings) run_ignoring(*conn, sql);
  (void)db::seal_plain_api_key(*conn, app.secrets());
  for (auto sql : db::schema::kMigrations) run_ignoring(*conn, sql);
  rebuild_flashcards_if_needed(*conn);
  run_ignoring(*conn, db::schema::kContentHashIndex);
  run_ignoring(*conn, db::schema::kLastPageColumn);
  repair_duplicates(*conn);
  run_ignoring(*conn, db::schema::kFilePathIndex);
  return Unit{};
}

}  // namespace torvane
