// Notes: markdown with a title and tags, tied to a PDF page or standalone; soft-deleted.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

// Builds the note in memory, inserts it, then answers with that in-memory record rather than
// re-reading the row. Content starts empty, tags start as "[]" and the folder as NULL. created_at
// and updated_at are both bound to ?5, so they share one timestamp.
Result<std::string> create_note(App& app, std::optional<std::string> title, std::optional<std::string> source_pdf_id,
                                std::optional<std::int64_t> source_page) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Note note;
  note.id = db::new_id();
  // A missing title becomes "Untitled".
  note.title = title ? std::move(*title) : std::string("Untitled");  // an empty title stays empty
  note.source_pdf_id = std::move(source_pdf_id);
  note.source_page = source_page;
  note.created_at = db::now();
  note.updated_at = note.created_at;
  auto r = db->execute(
      "INSERT INTO notes (id, title, content_markdown, folder_id, source_pdf_id, source_page, tags, created_at, "
      "updated_at) VALUES (?1, ?2, '', NULL, ?3, ?4, '[]', ?5, ?5)",
      note.id, note.title, note.source_pdf_id, note.source_page, note.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(note);
}

Result<std::string> get_notes(App& app, std::optional<std::string> pdf_id, std::optional<bool> include_deleted) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // include_deleted defaults to false, so notes with deleted_at set stay hidden unless asked for;
  // every branch sorts by most recent edit first.
  const bool all = include_deleted.value_or(false);
  if (pdf_id) {
    const char* tail = all ? "WHERE source_pdf_id = ?1 ORDER BY updated_at DESC"
                           : "WHERE source_pdf_id = ?1 AND deleted_at IS NULL ORDER BY updated_at DESC";
    return db::list_json<Note>(*db, tail, *pdf_id);
  }
  // Without a pdf_id every note is listed, standalone notes included.
  return db::list_json<Note>(*db, all ? "ORDER BY updated_at DESC" : "WHERE deleted_at IS NULL ORDER BY updated_at DESC");
}

Result<std::string> update_note(App& app, std::string id, std::optional<std::string> title,
                                std::optional<std::string> content_markdown,
                                std::optional<std::vector<std::string>> tags, std::optional<std::string> sketch_data) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Stored compact: ["a","b"], non-ASCII characters as they are.
  std::optional<std::string> tags_text;
  // Tags are bound as JSON text only when given; otherwise tags_text stays empty and binds NULL.
  if (tags) tags_text = db::to_json(*tags);
  // Each absent argument binds NULL and COALESCE keeps the stored column, so only the given fields
  // change. updated_at moves to now on every call, even when no field is given.
  auto r = db->execute(
      "UPDATE notes SET title = COALESCE(?1, title), content_markdown = COALESCE(?2, content_markdown), "
      "tags = COALESCE(?3, tags), sketch_data = COALESCE(?4, sketch_data), updated_at = ?5 WHERE id = ?6",
      title, content_markdown, tags_text, sketch_data, db::now(), id);
  if (!r) return std::move(r).take_error();
  // The row is read back so the answer holds every stored field, including those this call left
  // alone.
  auto note = db::one<Note>(*db, "WHERE id = ?1", id);
  if (!note) return std::move(note).take_error();
  return db::to_json(*note);
}

Result<Unit> delete_note(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Soft delete: the row stays and deleted_at and updated_at get one shared timestamp, so
  // get_notes hides the note unless include_deleted is set.
  return db->execute("UPDATE notes SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2", db::now(), id);
}

}  // namespace torvane::commands
