// The library's list of PDFs. An entry references a file where the user keeps it: nothing here
// reads, copies, moves or deletes the file itself.
#include "src/commands/library.hpp"

#include <algorithm>
#include <vector>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/utf8.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {
namespace {

// The Pdf list is the library's largest routine answer, so it is written straight from the row
// views instead of copying every text into a record first. The checks are the Pdf mapping's:
// a row that mapping would refuse is left out here too.
enum class Col { Text, OptText, Int, OptInt };
constexpr Col kPdfColumns[] = {Col::Text,    Col::Text,    Col::Text, Col::OptText, Col::OptInt,
                               Col::Int,     Col::OptInt,  Col::OptText, Col::OptText, Col::OptText,
                               Col::Int,     Col::OptText, Col::Int};

bool pdf_row_maps(const db::Row& row) {
  for (int i = 0; i < static_cast<int>(std::size(kPdfColumns)); ++i) {
    const int type = row.type(i);
    switch (kPdfColumns[i]) {
      case Col::OptText:
        if (type == SQLITE_NULL) break;
        [[fallthrough]];
      case Col::Text:
        if (type != SQLITE_TEXT || db::utf8_fault(row.text_view(i))) return false;
        break;
      case Col::OptInt:
        if (type == SQLITE_NULL) break;
        [[fallthrough]];
      case Col::Int:
        if (type != SQLITE_INTEGER) return false;
        break;
    }
  }
  return true;
}

std::optional<std::string_view> opt_text(const db::Row& row, int i) {
  if (row.is_null(i)) return std::nullopt;
  return row.text_view(i);
}

std::optional<std::int64_t> opt_int(const db::Row& row, int i) {
  if (row.is_null(i)) return std::nullopt;
  return *row.integer(i);  // the type was checked by pdf_row_maps
}

// One list of PDFs, newest first by the text of `sort_column` (ingested_at or deleted_at; NULL
// last, as SQLite orders a descending column). The rows are sorted here rather than by an ORDER
// BY on that column: past its 2 MB cache SQLite's sorter spills the full rows to temporary
// files, which made a large library's list several times slower than reading it. The table is
// read newest row first, which for a library filled over time is already the answer's order;
// only when it is not are the written objects put in order (ties keep the reading order).
Result<std::string> pdf_list_json(App& app, std::string_view where, int sort_column) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  struct Entry {
    std::size_t begin, end;           // the object in `out`
    std::size_t key_begin, key_size;  // the sort text in `keys`
    bool key_null;
  };
  std::string out = "[", keys;
  std::vector<Entry> entries;
  const std::string sql = db::select_sql<Pdf>(std::string(where) + " ORDER BY rowid DESC");
  auto r = db->for_each_row(sql, [&](const db::Row& row) {
    if (!pdf_row_maps(row)) return;
    if (!entries.empty()) out.push_back(',');
    Entry e{out.size(), 0, keys.size(), 0, row.is_null(sort_column)};
    if (!e.key_null) {
      keys.append(row.text_view(sort_column));
      e.key_size = keys.size() - e.key_begin;
    }
    db::ObjectWriter(out)
        .field("id", row.text_view(0))
        .field("filename", row.text_view(1))
        .field("filepath", row.text_view(2))
        .field("folder_id", opt_text(row, 3))
        .field("page_count", opt_int(row, 4))
        .field("pages_read", *opt_int(row, 5))
        .field("chunk_count", opt_int(row, 6))
        .field("ingested_at", opt_text(row, 7))
        .field("last_opened", opt_text(row, 8))
        .field("content_hash", opt_text(row, 9))
        .field("is_pinned", *opt_int(row, 10) != 0)
        .field("deleted_at", opt_text(row, 11))
        .field("last_page", *opt_int(row, 12))
        .end();
    e.end = out.size();
    entries.push_back(e);
  });
  if (!r) return std::move(r).take_error();
  out.push_back(']');

  const std::string_view key_text(keys);
  const auto newer = [&](const Entry& a, const Entry& b) {
    if (a.key_null || b.key_null) return !a.key_null && b.key_null;
    // Byte order, as SQLite's BINARY collation compares texts.
    return key_text.substr(a.key_begin, a.key_size) > key_text.substr(b.key_begin, b.key_size);
  };
  if (std::is_sorted(entries.begin(), entries.end(), newer)) return out;

  std::stable_sort(entries.begin(), entries.end(), newer);
  std::string sorted;
  sorted.reserve(out.size());
  sorted.push_back('[');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) sorted.push_back(',');
    sorted.append(out, entries[i].begin, entries[i].end - entries[i].begin);
  }
  sorted.push_back(']');
  return sorted;
}

}  // namespace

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
  return pdf_list_json(app, "WHERE deleted_at IS NULL", 7);  // ingested_at
}

Result<std::string> get_trashed_pdfs(App& app) {
  return pdf_list_json(app, "WHERE deleted_at IS NOT NULL", 11);  // deleted_at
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
