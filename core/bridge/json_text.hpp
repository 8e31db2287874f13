// Primitives of the program's compact JSON form: quoted texts, integers and floats written
// locale-free with std::to_chars, and the value descriptions used in decoding errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace torvane::json {

// Appends `text` between quotation marks, escaping as the record writer does.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

void append_int(std::string& out, std::int64_t value);

// Shortest round-trip digits, at least one decimal in plain notation, scientific notation
// outside 1e-5..1e15 (1e+16, 1.5e-6), non-finite values as null.
void append_float(std::string& out, double value);
std::string float_text(double value);

// "null", "boolean `true`", "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe(const nlohmann::json& value);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

}  // namespace torvane::json
