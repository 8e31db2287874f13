// Replacing a user's file in one step: the new content goes into a temporary file beside the
// target and is renamed over it only once it is complete and flushed to disk, so a failure
// halfway leaves the old file as it was, and a writer may still be reading the old file (an
// export saved onto its own source).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "bridge/result.hpp"

namespace torvane {

// Fills the temporary file through `fill` (a stream opened for binary writing), then renames it
// over `target`. A target that is a symbolic link is replaced where the link points; an existing
// target keeps its permission bits. On any failure the temporary file is removed and the target is
// untouched; the error is the system's text (io_error_text) or the text `fill` answered.
Result<Unit> replace_file_atomically(const std::filesystem::path& target,
                                     const std::function<Result<Unit>(std::FILE*)>& fill);

// The same for a block of bytes.
Result<Unit> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace torvane
