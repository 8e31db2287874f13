// Stored outlines: a PDF's table of contents, worked out once by the interface and kept so later
// openings show it at once.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

Result<std::string> get_outline(App& app, std::string pdf_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<OutlineItem>(*db, "WHERE pdf_id = ?1 ORDER BY order_index ASC", pdf_id);
}

Result<Unit> store_outline(App& app, std::string pdf_id, std::vector<OutlineItemInput> items) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  const std::string created_at = db::now();

  // All or nothing: readers see the old entries or the complete new set, never a mix.
  auto tx = db->begin();
  if (!tx) return std::move(tx).take_error();
  if (auto r = db->execute("DELETE FROM outline_items WHERE pdf_id = ?1", pdf_id); !r) return r;
  auto insert = db->prepare(
      "INSERT INTO outline_items (id, pdf_id, parent_id, title, page, order_index, source, created_at)\n"
      "       VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!insert) return std::move(insert).take_error();
  for (const OutlineItemInput& item : items) {
    insert->reset();
    // Each entry keeps its own pdf_id, as the caller gave it.
    if (auto b = insert->bind_all(item.id, item.pdf_id, item.parent_id, item.title, item.page, item.order_index,
                                  item.source, created_at);
        !b) {
      return b;
    }
    if (auto r = insert->run(); !r) return r;
  }
  return tx->commit();
}

}  // namespace torvane::commands
