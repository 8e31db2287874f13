// Strict readers of the JSON texts the program stores: a highlight's rectangles, a drawing's
// points, the payload of a pending annotation set and a note's tags. One pass over the text;
// the first fault ends it with a text such as
//   "missing field `color` at line 1 column 57", "invalid type: null, expected a sequence at line 1 column 14".
// Records are read from an object (keys in any order, unknown keys skipped, a key twice
// fails) or from an array of their fields in order; arrays and objects nest at most 127 deep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/result.hpp"
#include "db/records.hpp"

namespace torvane {

struct ExportDrawPoint {
  double x = 0, y = 0;
};

struct MaterializeHighlight {
  std::string id;
  std::int64_t page = 0;
  std::string color;
  std::string selected_text;
  double position_x = 0, position_y = 0, position_w = 0, position_h = 0;
  OptText rects_json;  // carried as text, not read here
  OptText note;
  OptText updated_at;
  OptText deleted_at;
};

struct MaterializeNote {
  std::string id;
  OptText title;
  OptText content_markdown;
  OptInt source_page;
  std::optional<nlohmann::json> tags;  // any JSON value as read; see materialize_note_tags
  OptText updated_at;
  OptText deleted_at;
};

struct MaterializeFlashcard {
  std::string id;
  std::string source_highlight_id;
  std::int64_t page = 0;
  std::string front;
  std::string back;
  std::int64_t confidence_level = 0;
  OptText last_reviewed_at;
  OptText updated_at;
  OptText deleted_at;
};

struct MaterializePayload {
  std::vector<MaterializeHighlight> highlights;
  std::vector<MaterializeNote> notes;
  std::vector<MaterializeFlashcard> flashcards;
};

Result<MaterializePayload> read_materialize_payload(std::string_view text);
Result<std::vector<HlRect>> read_hl_rects(std::string_view text);
Result<std::vector<ExportDrawPoint>> read_export_draw_points(std::string_view text);
// One JSON array of strings (a note's stored tags).
Result<std::vector<std::string>> read_text_list(std::string_view text);

// The tags of an imported note: a JSON list of texts, or a text that holds such a list (the
// form the sync service carries). Anything else gives no tags.
std::vector<std::string> materialize_note_tags(const std::optional<nlohmann::json>& tags);

}  // namespace torvane
