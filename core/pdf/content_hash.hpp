// The content hash of a PDF: SHA-256 of the file's bytes as 64 lower-case hex digits. It names a
// document independently of its path and machine, so annotation sync keys documents by it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "bridge/result.hpp"

namespace torvane::pdf {

// Bytes are read in pieces of this size through one buffer, so memory does not grow with the file.
inline constexpr std::size_t kHashReadSize = 65536;

// The hash of the file's bytes as they are on disk now. A file that cannot be opened or read
// gives the file-system error text ("No such file or directory (os error 2)"). The file is
// closed on every path.
Result<std::string> content_hash_of_file(const std::filesystem::path& path);

// Lower-case hex, two digits per byte, high digit first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace torvane::pdf
