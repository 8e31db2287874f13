/*
 * Reads the text of each page of a PDF through poppler's C++ interface and collapses its white
 * space. extract_page_texts first opens the path itself so that system errors come back in the
 * system's words, silences poppler's diagnostics once per process, then loads the document and
 * walks the pages in order, passing each page's UTF-8 text through normalize_whitespace. A page
 * that fails leaves its text empty instead of failing the whole call.
 */
#include "pdf/text_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "db/utf8.hpp"
#include "src/lib/fs_error.hpp"

namespace torvane::pdf {

namespace {

// Code points with Unicode's White_Space property.
bool is_unicode_space(char32_t c) {
  // Tab through carriage return, space, NEL, no-break space and the other listed separators; the
  // U+2000..U+200A block is taken by the range test in the default branch.
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Assembles a code point from a sequence whose length came from utf8_sequence_length; any length
// other than 1, 2 or 3 is read as four bytes.
char32_t decode(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// poppler reports its parser's complaints on stderr by default; the command logs nothing.
void quiet(const std::string&, void*) {}

// Why the file cannot be read, in the system's words, or nothing when it can.
std::optional<std::string> unreadable(const std::string& path) {
  // A missing or unreadable file reports its errno text here before poppler sees it; a directory
  // opens without error, so fstat catches that case as EISDIR.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error_text(std::error_code(errno, std::generic_category()));
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  ::close(fd);
  if (err != 0) return io_error_text(std::error_code(err, std::generic_category()));
  return std::nullopt;
}

}  // namespace

std::string normalize_whitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A blank is written only before the next non-space piece and only once something is already
  // out, so leading and trailing runs vanish: "  a \t b " gives "a b".
  bool pending_blank = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = db::utf8_sequence_length(s, i);
    if (len == 0) {  // not UTF-8: stands for itself as a replacement character
      if (pending_blank && !out.empty()) out.push_back(' ');
      pending_blank = false;
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (is_unicode_space(decode(s, i, len))) {
      pending_blank = true;
    } else {
      if (pending_blank && !out.empty()) out.push_back(' ');
      pending_blank = false;
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

Result<std::vector<PageText>> extract_page_texts(const std::string& filepath) {
  if (auto why = unreadable(filepath)) return Error{"cannot open PDF file " + filepath + ": " + *why};
  // A function-local static runs the setter once, on the first call, even when several threads
  // call at the same time.
  static const bool silenced = (poppler::set_debug_error_function(quiet, nullptr), true);
  (void)silenced;

  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(filepath));
  if (!doc) return Error{"cannot read PDF file " + filepath + ": not a PDF document or damaged beyond repair"};
  if (doc->is_locked()) return Error{"cannot read PDF file " + filepath + ": the document is password-protected"};

  std::vector<PageText> pages;
  const int count = doc->pages();
  pages.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    PageText entry;
    // Page numbers start at 1 while poppler's indices start at 0.
    entry.page = i + 1;
    try {
      std::unique_ptr<poppler::page> page(doc->create_page(i));
      // A page poppler cannot create leaves the entry with empty text, just as an exception does.
      if (page) {
        const poppler::byte_array utf8 =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        entry.text = normalize_whitespace(std::string_view(utf8.data(), utf8.size()));
      }
    } catch (const std::exception&) {
      entry.text.clear();  // a page that fails gives no text; the others still count
    }
    pages.push_back(std::move(entry));
  }
  return pages;
}

}  // namespace torvane::pdf
