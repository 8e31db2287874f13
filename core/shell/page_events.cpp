#include "shell/page_events.hpp"

#include <memory>
#include <utility>

namespace torvane {
namespace {

// Far more than any start-up produces; only a page that never listens reaches it.
constexpr std::size_t kMaxHeld = 10000;

std::string json_text(const nlohmann::json& value) {
  // Paths need not be UTF-8; the page gets replacement characters rather than no event.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

WindowEvents::WindowEvents(WebKitUserContentManager* content) : content_(content) {
  g_object_ref(content_);
  webkit_user_content_manager_register_script_message_handler(content_, "torvaneEvents");
  message_handler_ = g_signal_connect(
      content_, "script-message-received::torvaneEvents",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer self) {
        auto* events = static_cast<WindowEvents*>(self);
        events->listening_ = true;
        events->flush();
      }),
      this);
}

WindowEvents::~WindowEvents() {
  g_signal_handler_disconnect(content_, message_handler_);
  detach();
  g_object_unref(content_);
}

std::string WindowEvents::emit_script(std::string_view name, const nlohmann::json& payload) {
  return "window.__torvaneEmit(" + json_text(nlohmann::json(name)) + "," + json_text(payload) + ");";
}

void WindowEvents::emit(std::string_view name, const nlohmann::json& payload) {
  auto* job = new std::pair<WindowEvents*, std::string>(this, emit_script(name, payload));  // freed below
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<std::pair<WindowEvents*, std::string>*>(data);
        j->first->deliver(std::move(j->second));
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::pair<WindowEvents*, std::string>*>(data); });
}

void WindowEvents::detach() {
  if (view_ == nullptr) return;
  g_signal_handler_disconnect(view_, load_handler_);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  view_ = nullptr;
}

void WindowEvents::attach(WebKitWebView* view) {
  detach();
  view_ = view;
  // Cleared when the window goes, so nothing is sent to a destroyed view.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  listening_ = false;
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document has no listeners until its page says so.
    if (event == WEBKIT_LOAD_STARTED) static_cast<WindowEvents*>(self)->listening_ = false;
  }), this);
}

void WindowEvents::deliver(std::string script) {
  if (held_.size() == kMaxHeld) held_.pop_front();
  held_.push_back(std::move(script));
  flush();
}

void WindowEvents::flush() {
  if (!listening_ || view_ == nullptr) return;
  while (!held_.empty()) {
    const std::string& script = held_.front();
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    held_.pop_front();
  }
}

}  // namespace torvane
