// The library's work on files: the content hash, handing a PDF's bytes to the viewer, and the
// picker that adds PDFs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "src/lib/file_descriptor.hpp"
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/utf8.hpp"
#include "pdf/content_hash.hpp"
#include "src/lib/app.hpp"
#include "src/lib/dialogs.hpp"
#include "src/lib/fs_error.hpp"

namespace torvane::commands {
namespace {

Error errno_error() { return Error{io_error_text(std::error_code(errno, std::system_category()))}; }

// The whole file in one buffer; the type is checked on the opened file, so a path swapped for
// something else between the check and the read cannot slip through.
Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return errno_error();
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno_error();
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file: " + path};
  // Blocking reads from here on (the descriptor was opened non-blocking only so that a FIFO
  // could not hold the open).
  (void)::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew meanwhile
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// Whether the bytes carry a PDF file header ("%PDF-" within the first 1,024 bytes, where readers
// look for it).
bool has_pdf_header(const std::vector<std::uint8_t>& bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024));
  return head.find("%PDF-") != std::string_view::npos;
}

}  // namespace

Result<std::string> update_pdf_content_hash(App& app, std::string id, std::string filepath) {
  // The hash keys sync, so it is only ever taken of the file the PDF's own row names.
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto stored = db->query_text("SELECT filepath FROM pdfs WHERE id = ?1", id);
  if (!stored) {
    if (stored.error() == "Query returned no rows") return Error{"no PDF with id " + id};
    return std::move(stored).take_error();
  }
  if (!*stored || **stored != filepath) return Error{"the path is not the stored file of PDF " + id};

  auto hash = pdf::content_hash_of_file(filepath);
  if (!hash) return hash;
  if (auto r = db->execute("UPDATE pdfs SET content_hash = ?1 WHERE id = ?2", *hash, id); !r) {
    return std::move(r).take_error();
  }
  return hash;
}

Result<std::vector<std::uint8_t>> read_file(App& app, std::string path) {
  // Only PDF files of the library are served: the page shows outside text (AI answers, synced
  // notes), and no script in it may read arbitrary files through this door.
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  auto known = db->query_int("SELECT COUNT(*) FROM pdfs WHERE filepath = ?1", path);
  if (!known) return std::move(known).take_error();
  if (!*known || **known == 0) return Error{"not a file of the library: " + path};
  auto bytes = read_regular_file(path);
  if (!bytes) return bytes;
  // Any path can be added to the library, so being in it alone does not keep the page from
  // reading private files (keys, the database): only PDFs are handed out. An empty file holds
  // nothing to keep.
  if (!bytes->empty() && !has_pdf_header(*bytes)) return Error{"not a PDF file: " + path};
  return bytes;
}

Result<std::vector<std::string>> open_file_dialog(App& app) {
  DialogService* dialogs = app.dialogs();
  if (dialogs == nullptr) return std::vector<std::string>{};
  std::vector<std::string> chosen = dialogs->open_files("", {FileFilter{"PDF Files", {"pdf"}}}, true);
  // A file name may hold bytes that are no UTF-8; each becomes U+FFFD.
  for (std::string& path : chosen) path = db::utf8_lossy(path);
  return chosen;
}

}  // namespace torvane::commands
