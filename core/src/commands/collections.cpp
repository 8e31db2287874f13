// Collections: the user's folders of PDFs, nested to any depth. The parent links form a forest;
// no command makes a cycle, and the walks below also stop at one should a damaged file hold it.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {
namespace {

// One past the last position of a level (NULL: the top level); 0 for an empty level. A failing
// query is no reason to refuse the change, so it counts as an empty level.
std::int64_t next_position(db::Connection& db, const std::optional<std::string>& parent_id) {
  auto r = db.query_int("SELECT COALESCE(MAX(order_index) + 1, 0) FROM folders WHERE parent_id IS ?1", parent_id);
  if (!r || !*r) return 0;
  return **r;
}

// The ids of a folder's direct children; rows that cannot be read are left out, and a failure
// while stepping keeps the children read so far.
std::vector<std::string> collect_child_folder_ids(db::Connection& db, const std::string& id, Result<Unit>& failed) {
  std::vector<std::string> out;
  auto st = db.prepare("SELECT id FROM folders WHERE parent_id = ?1");
  if (!st) {
    failed = std::move(st).take_error();
    return out;
  }
  if (auto b = st->bind(1, id); !b) {
    failed = std::move(b).take_error();
    return out;
  }
  for (;;) {
    auto has = st->step();
    if (!has || !*has) break;
    if (auto child = st->row().text(0)) out.push_back(std::move(*child));
  }
  return out;
}

// "?,?,?" for three ids.
std::string folder_id_placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('?');
  }
  return out;
}

Result<Unit> run_with_ids(db::Connection& db, const std::string& sql, const std::vector<std::string>& ids) {
  auto st = db.prepare(sql);
  if (!st) return std::move(st).take_error();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (auto b = st->bind(static_cast<int>(i + 1), ids[i]); !b) return b;
  }
  return st->run();
}

}  // namespace

Result<std::string> get_folders(App& app) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::list_json<Folder>(*db, "ORDER BY parent_id, order_index ASC");
}

Result<std::string> create_folder(App& app, std::string name, std::optional<std::string> parent_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  Folder folder;
  folder.id = db::new_id();
  folder.name = std::move(name);
  folder.parent_id = std::move(parent_id);
  folder.created_at = db::now();
  folder.order_index = next_position(*db, folder.parent_id);
  auto r = db->execute("INSERT INTO folders (id, name, parent_id, order_index, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                       folder.id, folder.name, folder.parent_id, folder.order_index, folder.created_at);
  if (!r) return std::move(r).take_error();
  return db::to_json(folder);
}

Result<Unit> rename_folder(App& app, std::string id, std::string name) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE folders SET name = ?1 WHERE id = ?2", name, id);
}

Result<Unit> set_folder_pinned(App& app, std::string folder_id, bool pinned) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db->execute("UPDATE folders SET is_pinned = ?1 WHERE id = ?2", static_cast<std::int64_t>(pinned ? 1 : 0),
                     folder_id);
}

Result<Unit> reorder_folders(App& app, std::vector<std::string> ordered_ids) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto st = db->prepare("UPDATE folders SET order_index = ?1 WHERE id = ?2");
  if (!st) return std::move(st).take_error();
  for (std::size_t i = 0; i < ordered_ids.size(); ++i) {
    st->reset();
    if (auto b = st->bind_all(static_cast<std::int64_t>(i), ordered_ids[i]); !b) return b;
    if (auto r = st->run(); !r) return r;
  }
  return Unit{};
}

Result<Unit> move_folder_to_parent(App& app, std::string folder_id, std::optional<std::string> parent_id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();

  // Walk up from the new parent: meeting the moved folder means the move would make a cycle.
  std::optional<std::string> ancestor = parent_id;
  std::unordered_set<std::string> seen;
  while (ancestor) {
    if (*ancestor == folder_id) return Error{"cannot move a folder into its own descendant"};
    if (!seen.insert(*ancestor).second) break;  // a loop of a damaged file; the folder is not on it
    auto up = db->query_text("SELECT parent_id FROM folders WHERE id = ?1", *ancestor);
    if (!up || !*up) break;  // top level reached, a missing folder, or a failed step: the walk ends
    ancestor = std::move(**up);
  }

  const std::int64_t position = next_position(*db, parent_id);
  return db->execute("UPDATE folders SET parent_id = ?1, order_index = ?2 WHERE id = ?3", parent_id, position,
                     folder_id);
}

Result<Unit> delete_folder(App& app, std::string id) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();

  // The folder first, then its descendants level by level.
  std::vector<std::string> collected{id};
  std::unordered_set<std::string> seen{id};
  std::vector<std::string> level{id};
  while (!level.empty()) {
    std::vector<std::string> next;
    for (const std::string& folder : level) {
      Result<Unit> failed = Unit{};
      for (std::string& child : collect_child_folder_ids(*db, folder, failed)) {
        if (seen.insert(child).second) next.push_back(std::move(child));
      }
      if (!failed) return failed;
    }
    collected.insert(collected.end(), next.begin(), next.end());
    level = std::move(next);
  }

  const std::string placeholders = folder_id_placeholders(collected.size());
  // PDFs of the removed folders stay in the library, at the top level.
  if (auto r = run_with_ids(*db, "UPDATE pdfs SET folder_id = NULL WHERE folder_id IN (" + placeholders + ")", collected);
      !r) {
    return r;
  }
  return run_with_ids(*db, "DELETE FROM folders WHERE id IN (" + placeholders + ")", collected);
}

}  // namespace torvane::commands
