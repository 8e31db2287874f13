// Names offered in the save dialog's file-name box.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

// A suggested name as the dialog may show it: only its last path component (after the last "/"
// or "\"), without control characters; "." and ".." give the empty name.
std::string preset_file_name(std::string_view name);

// The file stem of a library name (its last component without the final extension; a leading
// dot does not start an extension), or "document" when there is none, followed by `suffix`:
// "Lecture 3.pdf" gives "Lecture 3-annotated.pdf".
std::string stem_file_name(std::string_view name, std::string_view suffix);

}  // namespace torvane
