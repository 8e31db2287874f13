// Text boxes: placed empty, then changed field by field as the user types, moves or resizes.
// Like drawings they are deleted outright and not synced.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

// Builds the box in memory and inserts it with empty content. created_at and updated_at share one
// time (both ?10), and the answer is the in-memory record, not a re-read row. Coordinates, sizes
// and font size are stored as given, with no range check.
Result<std::string> add_text_box(App& app, std::string pdf_id, std::int64_t page, double x, double y, double width,
                                 double height, double font_size, std::string color) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  TextBox tb;
  tb.id = db::new_id();
  tb.pdf_id = std::move(pdf_id);
  tb.page = page;
  tb.position_x = x;
  tb.position_y = y;
  tb.width = width;
  tb.height = height;
  tb.font_size = font_size;
  tb.color = std::move(color);
  tb.created_at = db::now();
  tb.updated_at = tb.created_at;
  auto r = db->execute(
      "INSERT INTO text_boxes (id, pdf_id, page, content, position_x, position_y, width, height, font_size, color, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, '', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
      tb.id, tb.pdf_id, tb.page, tb.position_x, tb.position_y, tb.width, tb.height, tb.font_size, tb.color,
      tb.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(tb);
}

Result<std::string> get_text_boxes(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Ordered by page, then creation time, so boxes on one page come back in the order they were
  // placed.
  return db::list_json<TextBox>(*db, "WHERE pdf_id = ?1 ORDER BY page ASC, created_at ASC", pdf_id);
}

Result<std::string> update_text_box(App& app, std::string id, std::optional<std::string> content,
                                    std::optional<double> x, std::optional<double> y, std::optional<double> width,
                                    std::optional<double> height, std::optional<double> font_size,
                                    std::optional<std::string> color) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // A field left out binds NULL and COALESCE keeps the stored value, so a move or a keystroke
  // sends only what changed. updated_at moves on every call.
  auto r = db->execute(
      "UPDATE text_boxes SET content = COALESCE(?1, content), position_x = COALESCE(?2, position_x), "
      "position_y = COALESCE(?3, position_y), width = COALESCE(?4, width), height = COALESCE(?5, height), "
      "font_size = COALESCE(?6, font_size), color = COALESCE(?7, color), updated_at = ?8 WHERE id = ?9",
      content, x, y, width, height, font_size, color, db::now(), id);
  if (!r) return std::move(r).take_error();
  // The box is read back so the answer shows every field as stored, not just the ones this call
  // sent.
  auto tb = db::one<TextBox>(*db, "WHERE id = ?1", id);
  if (!tb) return std::move(tb).take_error();
  return db::to_json(*tb);
}

Result<Unit> delete_text_box(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  // Hard delete: the row is removed outright, unlike a note's deleted_at.
  return db->execute("DELETE FROM text_boxes WHERE id = ?1", id);
}

}  // namespace torvane::commands
