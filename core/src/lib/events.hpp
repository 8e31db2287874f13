// Events from the native side to the page ("deep-link://new-url", the drag-and-drop events).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace torvane {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Safe to call from any thread; delivered to the page's listeners of `name` in order.
  virtual void emit(std::string_view name, const nlohmann::json& payload) = 0;
};

}  // namespace torvane
