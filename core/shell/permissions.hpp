// The window's grant: which facility operations the page of window "main" may call. Nothing
// outside this table reaches a facility; the program's own commands are not listed here.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

bool facility_permitted(std::string_view window, std::string_view facility, std::string_view operation);

}  // namespace torvane
