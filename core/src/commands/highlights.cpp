// Highlights: one row per highlight, soft-deleted with deleted_at so sync can carry the removal.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

// The insert writes no updated_at or deleted_at and starts note as NULL. The answer is the record
// built here, not the stored row.
Result<std::string> add_highlight(App& app, std::string pdf_id, std::int64_t page, std::string color,
                                  std::string selected_text, double x, double y, double w, double h,
                                  std::optional<std::string> rects) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Highlight hl;
  hl.id = db::new_id();
  hl.pdf_id = std::move(pdf_id);
  hl.page = page;
  hl.color = std::move(color);
  hl.selected_text = std::move(selected_text);
  hl.position_x = x;
  hl.position_y = y;
  hl.position_w = w;
  hl.position_h = h;
  hl.created_at = db::now();
  // rects is bound as the caller's text, so the column holds exactly what was sent, whether or not
  // it parses.
  auto r = db->execute(
      "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
      "position_h, note, created_at, rects) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, ?10, ?11)",
      hl.id, hl.pdf_id, hl.page, hl.color, hl.selected_text, hl.position_x, hl.position_y, hl.position_w,
      hl.position_h, hl.created_at, rects);
  if (!r) return std::move(r).take_error();
  // The text is stored as sent; the answer shows it read as rectangles, or null.
  if (rects) hl.rects = parse_highlight_rects(*rects);
  return db::to_json(hl);
}

Result<std::string> get_highlights(App& app, std::string pdf_id, std::optional<bool> include_deleted) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // An absent include_deleted counts as false. Within a page, a larger position_y comes first.
  const char* tail = include_deleted.value_or(false)
                         ? "WHERE pdf_id = ?1 ORDER BY page ASC, position_y DESC"
                         : "WHERE pdf_id = ?1 AND deleted_at IS NULL ORDER BY page ASC, position_y DESC";
  return db::list_json<Highlight>(*db, tail, pdf_id);
}

Result<std::string> get_all_highlights(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Every live highlight of the library, grouped by PDF id and then by page.
  return db::list_json<Highlight>(*db, "WHERE deleted_at IS NULL ORDER BY pdf_id, page ASC, position_y DESC");
}

Result<std::string> get_highlights_by_color(App& app, std::string color) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // The colour is compared as exact text, so only highlights stored with that same string match.
  return db::list_json<Highlight>(*db, "WHERE color = ?1 AND deleted_at IS NULL ORDER BY pdf_id, page ASC", color);
}

Result<std::string> get_highlight_colors_by_pdf(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // The answer is written by hand as an array of [pdf_id, color] pairs. With two colours on one
  // PDF it reads [["p","yellow"],["p","red"]], and with no live highlights it is [].
  std::string out = "[";
  bool first = true;
  // DISTINCT yields each PDF and colour pair once, however many highlights share it. The pairs
  // come in no fixed order, since the query has no ORDER BY.
  auto r = db->for_each_row("SELECT DISTINCT pdf_id, color FROM highlights WHERE deleted_at IS NULL",
                            [&](const db::Row& row) {
                              auto pdf = row.text(0);
                              auto color = row.text(1);
                              // A row where either column does not read as text is left out, and
                              // first keeps its value so no stray comma is written.
                              if (!pdf || !color) return;
                              if (!first) out.push_back(',');
                              first = false;
                              out.push_back('[');
                              json::append_quoted(out, *pdf);
                              out.push_back(',');
                              json::append_quoted(out, *color);
                              out.push_back(']');
                            });
  if (!r) return std::move(r).take_error();
  out.push_back(']');
  return out;
}

Result<std::string> update_highlight(App& app, std::string id, std::optional<std::int64_t> page,
                                     std::optional<std::string> color, std::optional<std::string> selected_text,
                                     std::optional<double> x, std::optional<double> y, std::optional<double> w,
                                     std::optional<double> h, std::optional<std::string> note,
                                     std::optional<std::string> rects) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // COALESCE keeps each field whose argument is absent, so only the fields sent change, and none
  // of them, note included, can be cleared to NULL here. updated_at is not touched.
  auto r = db->execute(
      "UPDATE highlights SET page = COALESCE(?1, page), color = COALESCE(?2, color), "
      "selected_text = COALESCE(?3, selected_text), position_x = COALESCE(?4, position_x), "
      "position_y = COALESCE(?5, position_y), position_w = COALESCE(?6, position_w), "
      "position_h = COALESCE(?7, position_h), note = COALESCE(?8, note), rects = COALESCE(?9, rects) "
      "WHERE id = ?10",
      page, color, selected_text, x, y, w, h, note, rects, id);
  if (!r) return std::move(r).take_error();
  // The UPDATE succeeds on an unknown id, so that case fails here, when the row is read back.
  auto hl = db::one<Highlight>(*db, "WHERE id = ?1", id);
  if (!hl) return std::move(hl).take_error();
  return db::to_json(*hl);
}

Result<Unit> delete_highlight(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // A soft delete with deleted_at and updated_at set to one timestamp. The list queries skip the
  // row from then on unless include_deleted asks for it.
  return db->execute("UPDATE highlights SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2", db::now(), id);
}

}  // namespace torvane::commands
