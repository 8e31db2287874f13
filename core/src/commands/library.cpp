// The library's list of PDFs. An entry references a file where the user keeps it: nothing here
// reads, copies, moves or deletes the file itself.
#include "src/commands/library.hpp"

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

std::string file_name_of_path(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last.empty() || last == "..") return "unknown.pdf";
  return std::string(last);
}

Result<std::string> add_pdf(App& app, std::string filepath) {
  const std::string name = file_name_of_path(filepath);
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Pdf pdf;
  pdf.id = db::new_id();
  pdf.filename = name;
  pdf.filepath = filepath;
  pdf.ingested_at = db::now();
  pdf.chunk_count = 0;
  pdf.pages_read = 0;
  pdf.last_page = 1;

  auto inserted = db->execute(
      "INSERT OR IGNORE INTO pdfs\n"
      "  (id, filename, filepath, folder_id, page_count, pages_read, chunk_count, ingested_at, last_opened, last_page)\n"
      "  VALUES (?1, ?2, ?3, NULL, NULL, 0, 0, ?4, NULL, 1)",
      pdf.id, pdf.filename, pdf.filepath, *pdf.ingested_at);
  if (!inserted) return std::move(inserted).take_error();
  if (db->changes() > 0) return db::to_json(pdf);

  // The path is already in the library: the stored row wins (its id, a rename, folder, pin,
  // last page, hash), and re-adding a trashed file brings it back.
  auto stored = db::one<Pdf>(*db, "WHERE filepath = ?1", filepath);
  if (!stored) return std::move(stored).take_error();
  if (stored->deleted_at) {
    if (auto r = db->execute("UPDATE pdfs SET deleted_at = NULL WHERE id = ?1", stored->id); !r) {
      return std::move(r).take_error();
    }
    stored->deleted_at.reset();
  }
  return db::to_json(*stored);
}

Result<std::string> get_pdfs(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<Pdf>(*db, "WHERE deleted_at IS NULL ORDER BY ingested_at DESC");
}

Result<std::string> get_trashed_pdfs(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<Pdf>(*db, "WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC");
}

Result<Unit> trash_pdf(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET deleted_at = ?1 WHERE id = ?2", db::now(), id);
}

Result<Unit> restore_pdf(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET deleted_at = NULL WHERE id = ?1", id);
}

Result<Unit> delete_pdf(App& app, std::string id) {
  // Children first (cards before the highlights they may name), all in one transaction, so a
  // refused delete leaves the document whole instead of half-deleted. Pending remote sets and
  // sync state are keyed by content hash and stay; so does the file.
  static constexpr std::string_view kDeletes[] = {
      "DELETE FROM flashcards WHERE pdf_id = ?1",
      "DELETE FROM highlights WHERE pdf_id = ?1",
      "DELETE FROM chunks WHERE source_id = ?1",
      "DELETE FROM drawings WHERE pdf_id = ?1",
      "DELETE FROM text_boxes WHERE pdf_id = ?1",
      "DELETE FROM outline_items WHERE pdf_id = ?1",
      "DELETE FROM notes WHERE source_pdf_id = ?1",
      "DELETE FROM chat_messages WHERE pdf_id = ?1",
      "DELETE FROM pdfs WHERE id = ?1",
  };
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto tx = db->begin();
  if (!tx) return std::move(tx).take_error();
  for (std::string_view sql : kDeletes) {
    if (auto r = db->execute(sql, id); !r) return r;  // the transaction rolls back as it goes
  }
  return tx->commit();
}

Result<Unit> rename_pdf(App& app, std::string id, std::string filename) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET filename = ?1 WHERE id = ?2", filename, id);
}

Result<Unit> set_pdf_pinned(App& app, std::string pdf_id, bool pinned) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET is_pinned = ?1 WHERE id = ?2", static_cast<std::int64_t>(pinned ? 1 : 0),
                     pdf_id);
}

Result<Unit> move_pdf_to_folder(App& app, std::string pdf_id, std::optional<std::string> folder_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET folder_id = ?1 WHERE id = ?2", folder_id, pdf_id);
}

Result<Unit> update_last_page(App& app, std::string id, std::int64_t page) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET last_page = ?1 WHERE id = ?2", page, id);
}

Result<Unit> update_last_opened(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE pdfs SET last_opened = ?1 WHERE id = ?2", db::now(), id);
}

}  // namespace torvane::commands
