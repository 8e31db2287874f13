// Events from the native side to the page in the window: window.__torvaneEmit(name, payload)
// on the main loop. Events wait while no page listens (before the first load, during a
// reload), so none is lost; the page says it listens through the "torvaneEvents" message.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <string>

#include "src/lib/events.hpp"

namespace torvane {

class WindowEvents : public EventSink {
 public:
  // Registers the page's "torvaneEvents" message handler on `content`.
  explicit WindowEvents(WebKitUserContentManager* content);
  ~WindowEvents() override;
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // Any thread.
  void emit(std::string_view name, const nlohmann::json& payload) override;

  // Main loop only: the view the events go to; a new load makes them wait again.
  void attach(WebKitWebView* view);

  // Main loop only: the page is about to be replaced (a reload or load of ours); events wait for
  // the next page instead of going to the departing one.
  void page_leaving() { listening_ = false; }

  // The script that hands one event to the page.
  static std::string emit_script(std::string_view name, const nlohmann::json& payload);

 private:
  void detach();
  void deliver(std::string script);
  void flush();

  WebKitUserContentManager* content_;
  WebKitWebView* view_ = nullptr;
  bool listening_ = false;
  std::deque<std::string> held_;
  gulong message_handler_ = 0;
  gulong load_handler_ = 0;
};

}  // namespace torvane
