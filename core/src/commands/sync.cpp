// Writing records pulled from the account service: insert a new id, or overwrite the content of
// a stored row while keeping its creation time, its soft delete and its deck or folder. A pulled
// record only rewrites a row of the same document; a row of another PDF is left as it is and
// answered unchanged, so an id clash between documents cannot move annotations across them.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

namespace {

// The stored creation time of `id`, or `fallback` for a new row.
Result<std::string> creation_time(db::Connection& db, std::string_view sql, const std::string& id,
                                  const std::string& fallback) {
  auto st = db.prepare(sql);
  if (!st) return std::move(st).take_error();
  if (auto b = st->bind_all(id); !b) return std::move(b).take_error();
  auto has = st->step();
  if (!has) return std::move(has).take_error();
  if (!*has) return fallback;
  return st->row().text(0);
}

template <class Rec>
Result<std::string> read_back(db::Connection& db, const std::string& id) {
  auto rec = db::one<Rec>(db, "WHERE id = ?1", id);
  if (!rec) return std::move(rec).take_error();
  return db::to_json(*rec);
}

}  // namespace

Result<std::string> upsert_highlight(App& app, std::string id, std::string pdf_id, std::int64_t page,
                                     std::string color, std::string selected_text, double x, double y, double w,
                                     double h, std::optional<std::string> note, std::optional<std::string> rects,
                                     std::string created_at) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto created = creation_time(*db, "SELECT created_at FROM highlights WHERE id = ?1", id, created_at);
  if (!created) return std::move(created).take_error();
  auto r = db->execute(
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, note, created_at, rects) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
      "ON CONFLICT(id) DO UPDATE SET pdf_id = excluded.pdf_id, page = excluded.page, color = excluded.color, "
      "selected_text = excluded.selected_text, position_x = excluded.position_x, position_y = excluded.position_y, "
      "position_w = excluded.position_w, position_h = excluded.position_h, note = excluded.note, "
      "rects = excluded.rects "
      "WHERE highlights.pdf_id = excluded.pdf_id",
      id, pdf_id, page, color, selected_text, x, y, w, h, note, *created, rects);
  if (!r) return std::move(r).take_error();
  return read_back<Highlight>(*db, id);
}

Result<std::string> upsert_note(App& app, std::string id, std::string title, std::string content_markdown,
                                std::optional<std::string> source_pdf_id, std::optional<std::int64_t> source_page,
                                std::vector<std::string> tags, std::string updated_at) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  const std::string tags_text = db::to_json(tags);
  auto created = creation_time(*db, "SELECT created_at FROM notes WHERE id = ?1", id, updated_at);
  if (!created) return std::move(created).take_error();
  // A stored note without a document (a standalone note) takes the pulled one as it comes.
  auto r = db->execute(
      "INSERT INTO notes (id, title, content_markdown, folder_id, source_pdf_id, source_page, tags, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT(id) DO UPDATE SET title = excluded.title, content_markdown = excluded.content_markdown, "
      "source_pdf_id = excluded.source_pdf_id, source_page = excluded.source_page, tags = excluded.tags, "
      "updated_at = excluded.updated_at "
      "WHERE notes.source_pdf_id IS NULL OR notes.source_pdf_id IS excluded.source_pdf_id",
      id, title, content_markdown, source_pdf_id, source_page, tags_text, *created, updated_at);
  if (!r) return std::move(r).take_error();
  return read_back<Note>(*db, id);
}

Result<std::string> upsert_flashcard(App& app, std::string id, std::string source_highlight_id, std::string pdf_id,
                                     std::int64_t page, std::string front, std::string back,
                                     std::int64_t confidence_level, std::optional<std::string> last_reviewed_at,
                                     std::string created_at, std::string updated_at) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto created = creation_time(*db, "SELECT created_at FROM flashcards WHERE id = ?1", id, created_at);
  if (!created) return std::move(created).take_error();
  // A stored card without a document (a custom card) takes the pulled one as it comes.
  auto r = db->execute(
      "INSERT INTO flashcards (id, source_highlight_id, pdf_id, page, front, back, confidence_level, "
      "last_reviewed_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
      "ON CONFLICT(id) DO UPDATE SET source_highlight_id = excluded.source_highlight_id, pdf_id = excluded.pdf_id, "
      "page = excluded.page, front = excluded.front, back = excluded.back, "
      "confidence_level = excluded.confidence_level, last_reviewed_at = excluded.last_reviewed_at, "
      "updated_at = excluded.updated_at "
      "WHERE flashcards.pdf_id IS NULL OR flashcards.pdf_id = excluded.pdf_id",
      id, source_highlight_id, pdf_id, page, front, back, confidence_level, last_reviewed_at, *created, updated_at);
  if (!r) return std::move(r).take_error();
  return read_back<Flashcard>(*db, id);
}

Result<bool> highlight_exists(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto st = db->prepare("SELECT 1 FROM highlights WHERE id = ?1");
  if (!st) return std::move(st).take_error();
  if (auto b = st->bind_all(id); !b) return std::move(b).take_error();
  return st->step();
}

}  // namespace torvane::commands
