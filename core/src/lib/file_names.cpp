/*
 * Builds save-dialog name suggestions. preset_file_name keeps the last path component and removes
 * C0, DEL and UTF-8 C1 control characters. stem_file_name uses it and then swaps the extension for
 * a suffix.
 */
#include "src/lib/file_names.hpp"

namespace torvane {

std::string preset_file_name(std::string_view name) {
  // Both separators count: "a/b\\c.pdf" becomes "c.pdf".
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) continue;
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  // Checked after filtering, so "\x01." also ends up empty.
  if (out == "." || out == "..") out.clear();
  return out;
}

std::string stem_file_name(std::string_view name, std::string_view suffix) {
  std::string component = preset_file_name(name);
  std::string stem = component;
  const auto dot = component.rfind('.');
  // dot 0 keeps ".pdf" whole, so it gives ".pdf-annotated"; an empty name gives "document" plus
  // the suffix.
  if (dot != std::string::npos && dot != 0) stem = component.substr(0, dot);
  if (stem.empty()) stem = "document";
  stem.append(suffix);
  return stem;
}

}  // namespace torvane
