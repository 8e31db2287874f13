// Drawings: one row per finished stroke or shape. Never soft-deleted and never synced, so a
// delete removes the row. The points text belongs to the page and is passed through unread.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

Result<std::string> add_drawing(App& app, std::string pdf_id, std::int64_t page, std::string tool_type,
                                std::string color, double stroke_width, std::string points) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Drawing d;
  d.id = db::new_id();
  d.pdf_id = std::move(pdf_id);
  d.page = page;
  d.tool_type = std::move(tool_type);
  d.color = std::move(color);
  d.stroke_width = stroke_width;
  d.points = std::move(points);
  d.created_at = db::now();
  auto r = db->execute(
      "INSERT INTO drawings (id, pdf_id, page, tool_type, color, stroke_width, points, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      d.id, d.pdf_id, d.page, d.tool_type, d.color, d.stroke_width, d.points, d.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(d);
}

Result<std::string> get_drawings(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<Drawing>(*db, "WHERE pdf_id = ?1 ORDER BY page ASC, created_at ASC", pdf_id);
}

Result<Unit> update_drawing_points(App& app, std::string id, std::string points) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE drawings SET points = ?1 WHERE id = ?2", points, id);
}

Result<Unit> delete_drawing(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("DELETE FROM drawings WHERE id = ?1", id);
}

}  // namespace torvane::commands
