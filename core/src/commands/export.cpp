// The annotated-PDF export: a copy of a library PDF with its highlights, drawings and text
// boxes written into the file, placed with the save dialog.
#include <string>
#include <utility>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "pdf/annotated_export.hpp"
#include "src/lib/file_names.hpp"
#include "src/lib/save_dialog.hpp"

namespace torvane::commands {

namespace {

struct PdfFile {
  std::string filepath;
  std::string filename;
};

Result<PdfFile> map_pdf_file(const db::Row& row) {
  auto path = row.text(0);
  if (!path) return std::move(path).take_error();
  auto name = row.text(1);
  if (!name) return std::move(name).take_error();
  return PdfFile{std::move(*path), std::move(*name)};
}

// The rows of one marking list: a statement that cannot be prepared fails the export; rows that
// do not map are skipped, and a failure while stepping ends the list with what was read.
template <class Rec>
Result<std::vector<Rec>> read_marks(db::Connection& conn, const char* tail, const std::string& pdf_id) {
  auto st = conn.prepare(db::select_sql<Rec>(tail));
  if (!st) return std::move(st).take_error();
  if (auto b = st->bind_all(pdf_id); !b) return std::move(b).take_error();
  std::vector<Rec> out;
  for (;;) {
    auto has = st->step();
    if (!has || !*has) break;
    if (auto rec = RecordTable<Rec>::map(st->row())) out.push_back(std::move(*rec));
  }
  return out;
}

}  // namespace

Result<std::string> export_annotated_pdf(App& app, std::string pdfId, bool includeHighlights, bool includeDrawings,
                                         bool includeTextBoxes) {
  auto conn = db::open(app);
  if (!conn) return std::move(conn).take_error();
  auto file = conn->query_one<PdfFile>("SELECT filepath, filename FROM pdfs WHERE id = ?1", map_pdf_file, pdfId);
  if (!file) return std::move(file).take_error();

  auto chosen = ask_save_path(app, stem_file_name(file->filename, "-annotated.pdf"), FileFilter{"PDF Files", {"pdf"}});
  if (!chosen) return std::move(chosen).take_error();
  if (!*chosen) return std::string();
  std::string target = std::move(**chosen);

  pdf::ExportMarks marks;
  if (includeHighlights) {
    auto r = read_marks<Highlight>(*conn, "WHERE pdf_id = ?1 AND deleted_at IS NULL", pdfId);
    if (!r) return std::move(r).take_error();
    marks.highlights = std::move(*r);
  }
  if (includeDrawings) {
    auto r = read_marks<Drawing>(*conn, "WHERE pdf_id = ?1", pdfId);
    if (!r) return std::move(r).take_error();
    marks.drawings = std::move(*r);
  }
  if (includeTextBoxes) {
    auto r = read_marks<TextBox>(*conn, "WHERE pdf_id = ?1", pdfId);
    if (!r) return std::move(r).take_error();
    marks.text_boxes = std::move(*r);
  }

  if (auto w = pdf::export_annotated(file->filepath, target, marks); !w) return std::move(w).take_error();
  return target;
}

}  // namespace torvane::commands
