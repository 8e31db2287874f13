// UTF-8 validation with a description of the first fault and its byte position.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::db {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// Nothing for valid UTF-8; otherwise e.g. "invalid utf-8 sequence of 1 bytes from index 3"
// or "incomplete utf-8 byte sequence from index 3".
std::optional<std::string> utf8_fault(std::string_view s);

// The text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

}  // namespace torvane::db
