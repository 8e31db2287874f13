// Records the page sends as list arguments: chunks to store and outline entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/result.hpp"

namespace torvane {

struct ChunkInput {
  std::string id;
  std::string source_id;
  std::int64_t chunk_index = 0;
  std::int64_t page = 0;
  std::string content;
  std::vector<float> embedding;
};

struct OutlineItemInput {
  std::string id;
  std::string pdf_id;
  std::optional<std::string> parent_id;
  std::string title;
  std::int64_t page = 0;
  std::int64_t order_index = 0;
  std::string source;
};

Result<ChunkInput> chunk_input_from_map(const nlohmann::json& object);
Result<ChunkInput> chunk_input_from_seq(const nlohmann::json& array);
Result<OutlineItemInput> outline_item_input_from_map(const nlohmann::json& object);
Result<OutlineItemInput> outline_item_input_from_seq(const nlohmann::json& array);

// One list element: an object by key, an array by position, anything else refused.
Result<ChunkInput> chunk_input_from_json(const nlohmann::json& value);
Result<OutlineItemInput> outline_item_input_from_json(const nlohmann::json& value);

}  // namespace torvane
