// Page texts of a PDF file, read natively with poppler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"
#include "db/records.hpp"

namespace torvane::pdf {

// Every page in page order, numbered from 1, with its text cut at white space and joined by
// single blanks. A page whose text cannot be extracted gives the empty text. A file that cannot
// be opened, or is not a PDF poppler reads, fails with a text that names the file.
Result<std::vector<PageText>> extract_page_texts(const std::string& filepath);

// Splits at every run of Unicode white space, drops the empty pieces and joins the rest with
// one blank. Bytes that are not UTF-8 become U+FFFD, so the answer is always valid text.
std::string normalize_whitespace(std::string_view utf8);

}  // namespace torvane::pdf
