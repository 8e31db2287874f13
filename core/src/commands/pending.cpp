// Annotation sets waiting for a document: one row per content hash, written by the sync client,
// imported into a local PDF or dismissed by the user.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/readers.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

Result<Unit> upsert_pending_pdf_annotation(App& app, std::string content_hash, std::string pdf_display_name,
                                           std::int64_t highlight_count, std::int64_t note_count,
                                           std::int64_t flashcard_count, std::optional<std::string> payload_json) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Keyed by content_hash. A new hash inserts a row; a known hash has every other column
  // overwritten with the new values and fetched_at reset to now. A null payload_json is stored as
  // NULL, over an older payload too.
  return db->execute(
      "INSERT INTO pending_pdf_annotations (content_hash, pdf_display_name, highlight_count, note_count, "
      "flashcard_count, fetched_at, payload_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(content_hash) DO UPDATE SET pdf_display_name = excluded.pdf_display_name, "
      "highlight_count = excluded.highlight_count, note_count = excluded.note_count, "
      "flashcard_count = excluded.flashcard_count, fetched_at = excluded.fetched_at, "
      "payload_json = excluded.payload_json",
      content_hash, pdf_display_name, highlight_count, note_count, flashcard_count, db::now(), payload_json);
}

Result<std::string> get_pending_pdf_annotation(App& app, std::string content_hash) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto row = db::maybe_one<PendingAnnotation>(*db, "WHERE content_hash = ?1", content_hash);
  if (!row) return std::move(row).take_error();
  // A hash with no row is answered with the JSON literal null rather than an error; a failed read
  // still returns its error.
  if (!*row) return std::string("null");
  return db::to_json(**row);
}

// Unlike the other lists, a row that does not map fails the whole answer.
Result<std::string> get_all_pending_pdf_annotations(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // The array is built by hand. A comma goes before every record except the first, which is
  // detected by out still holding only "[". With no rows the answer is "[]".
  std::string out = "[";
  std::optional<Error> failed;
  auto r = db->for_each_row(RecordTable<PendingAnnotation>::select, [&](const db::Row& row) {
    // The callback returns nothing and cannot stop the walk, so after the first mapping failure
    // the remaining rows are passed over and only that first error is kept.
    if (failed) return;
    auto rec = map_pending_annotation_row(row);
    if (!rec) {
      failed = std::move(rec).take_error();
      return;
    }
    if (out.size() > 1) out.push_back(',');
    db::write_value(out, *rec);
  });
  // A failure of the query itself is reported ahead of a mapping failure.
  if (!r) return std::move(r).take_error();
  if (failed) return std::move(*failed);
  out.push_back(']');
  return out;
}

Result<Unit> delete_pending_pdf_annotation(App& app, std::string content_hash) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Dismissing only removes the waiting row; nothing from the set reaches the library.
  return db->execute("DELETE FROM pending_pdf_annotations WHERE content_hash = ?1", content_hash);
}

namespace {

// A prepared statement run once per item.
template <class... A>
Result<Unit> run_again(db::Statement& st, const A&... args) {
  // Reset comes first so a statement stepped for the previous item can be bound and run again.
  st.reset();
  if (auto b = st.bind_all(args...); !b) return b;
  return st.run();
}

// Inserts the set's highlights, then its notes, then its flashcards under the given pdf_id, and
// collects each record for the answer. Items with deleted_at are skipped, and items without
// updated_at are stamped with now. INSERT OR IGNORE leaves an existing row with the same id
// untouched, yet the record built from the payload still goes into the answer.
Result<MaterializeResult> import_payload(db::Connection& db, const MaterializePayload& payload,
                                         const std::string& pdf_id) {
  MaterializeResult out;
  {
    auto st = db.prepare(
        "INSERT OR IGNORE INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, "
        "position_w, position_h, note, created_at, rects) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    if (!st) return std::move(st).take_error();
    for (const MaterializeHighlight& h : payload.highlights) {
      if (h.deleted_at) continue;
      // The payload's updated_at becomes the stored created_at.
      const std::string time = h.updated_at ? *h.updated_at : db::now();
      if (auto r = run_again(*st, h.id, pdf_id, h.page, h.color, h.selected_text, h.position_x, h.position_y,
                             h.position_w, h.position_h, h.note, time, h.rects_json);
          !r) {
        return std::move(r).take_error();
      }
      Highlight rec;
      rec.id = h.id;
      // pdf_id comes from the chosen document, not from the payload, so the whole set lands on
      // that PDF.
      rec.pdf_id = pdf_id;
      rec.page = h.page;
      rec.color = h.color;
      rec.selected_text = h.selected_text;
      rec.position_x = h.position_x;
      rec.position_y = h.position_y;
      rec.position_w = h.position_w;
      rec.position_h = h.position_h;
      // Rects are parsed only when the payload carries them; otherwise rec.rects keeps its
      // default.
      if (h.rects_json) rec.rects = parse_highlight_rects(*h.rects_json);
      rec.note = h.note;
      rec.created_at = time;
      out.highlights.push_back(std::move(rec));
    }
  }
  {
    auto st = db.prepare(
        "INSERT OR IGNORE INTO notes (id, title, content_markdown, folder_id, source_pdf_id, source_page, tags, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, ?7, ?8)");
    if (!st) return std::move(st).take_error();
    for (const MaterializeNote& n : payload.notes) {
      if (n.deleted_at) continue;
      const std::string time = n.updated_at ? *n.updated_at : db::now();
      Note rec;
      rec.id = n.id;
      // A missing title becomes "Untitled" and missing content becomes empty, as for a note
      // created locally.
      rec.title = n.title.value_or("Untitled");
      rec.content_markdown = n.content_markdown.value_or("");
      rec.source_pdf_id = pdf_id;
      rec.source_page = n.source_page;
      rec.tags = materialize_note_tags(n.tags);
      rec.created_at = time;
      rec.updated_at = time;
      // Tags are serialized from rec.tags after materialize_note_tags, so the row and the answer
      // hold the same tags.
      if (auto r = run_again(*st, rec.id, rec.title, rec.content_markdown, pdf_id, rec.source_page,
                             db::to_json(rec.tags), time, time);
          !r) {
        return std::move(r).take_error();
      }
      out.notes.push_back(std::move(rec));
    }
  }
  {
    auto source_known = db.prepare("SELECT 1 FROM highlights WHERE id = ?1");
    if (!source_known) return std::move(source_known).take_error();
    auto st = db.prepare(
        "INSERT OR IGNORE INTO flashcards (id, source_highlight_id, pdf_id, page, front, back, confidence_level, "
        "last_reviewed_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!st) return std::move(st).take_error();
    for (const MaterializeFlashcard& f : payload.flashcards) {
      if (f.deleted_at) continue;
      // The set's own highlights are stored by now, so one look at the table covers both.
      source_known->reset();
      if (auto b = source_known->bind_all(f.source_highlight_id); !b) return std::move(b).take_error();
      auto known = source_known->step();
      if (!known) return std::move(known).take_error();
      // A card whose source highlight is in no row, neither stored before nor imported above, is
      // not inserted and is only counted in skipped_flashcards.
      if (!*known) {
        ++out.skipped_flashcards;
        continue;
      }
      const std::string time = f.updated_at ? *f.updated_at : db::now();
      if (auto r = run_again(*st, f.id, f.source_highlight_id, pdf_id, f.page, f.front, f.back, f.confidence_level,
                             f.last_reviewed_at, time, time);
          !r) {
        return std::move(r).take_error();
      }
      Flashcard rec;
      rec.id = f.id;
      rec.source_highlight_id = f.source_highlight_id;
      rec.pdf_id = pdf_id;
      rec.page = f.page;
      rec.front = f.front;
      rec.back = f.back;
      rec.confidence_level = f.confidence_level;
      rec.last_reviewed_at = f.last_reviewed_at;
      rec.created_at = time;
      rec.updated_at = time;
      out.flashcards.push_back(std::move(rec));
    }
  }
  return out;
}

}  // namespace

// All or nothing: the records of the set and the removal of its row commit together, so a
// failed import leaves the set waiting and no half of it in the library.
Result<std::string> materialize_pending_pdf_annotations(App& app, std::string content_hash, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Every read and write below runs inside this one transaction, and only the commit at the end
  // makes them visible.
  auto tx = db->begin();
  if (!tx) return std::move(tx).take_error();

  std::optional<std::string> payload_text;
  {
    auto st = db->prepare("SELECT payload_json FROM pending_pdf_annotations WHERE content_hash = ?1");
    if (!st) return std::move(st).take_error();
    if (auto b = st->bind_all(content_hash); !b) return std::move(b).take_error();
    auto has = st->step();
    if (!has) return std::move(has).take_error();
    // With no row for the hash, or a row whose payload is NULL (opt_text), payload_text stays
    // empty.
    if (*has) {
      auto text = st->row().opt_text(0);
      if (!text) return std::move(text).take_error();
      payload_text = std::move(*text);
    }
  }

  MaterializeResult result;
  // Without a payload there is nothing to import. The answer is a default MaterializeResult, and
  // any row for the hash is still removed below.
  if (payload_text) {
    auto payload = read_materialize_payload(*payload_text);
    if (!payload) return std::move(payload).take_error();
    auto imported = import_payload(*db, *payload, pdf_id);
    if (!imported) return std::move(imported).take_error();
    result = std::move(*imported);
  }
  // Removing the waiting row in the same transaction as the import keeps the set from being
  // imported twice.
  if (auto r = db->execute("DELETE FROM pending_pdf_annotations WHERE content_hash = ?1", content_hash); !r) {
    return std::move(r).take_error();
  }
  if (auto r = tx->commit(); !r) return std::move(r).take_error();
  return db::to_json(result);
}

}  // namespace torvane::commands
