// Deep links (torvane://…): the start-up argument rule, the scheme's registration with the
// desktop, and the hub that holds links until the page listens for them.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

class EventSink;

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The link a start carries: exactly one argument after the program's path, which parses as an
// absolute URL whose scheme is exactly "torvane" (any case). Answers it with the scheme in lower
// case, else nothing.
std::optional<std::string> startup_link(const std::vector<std::string>& args_after_program);

// Registers the scheme for the current user: a desktop entry with x-scheme-handler/torvane in
// $XDG_DATA_HOME/applications (else ~/.local/share/applications) that starts `executable` with
// the link, then update-desktop-database and `xdg-mime default` where they exist. Every result is
// ignored: a desktop without these tools still runs the program.
void register_deep_link_scheme(const std::string& executable);

// Links for the page. A link is recorded as the current one and emitted as the event
// "deep-link://new-url" with a list of one URL text, once; a link offered before the event sink
// exists is emitted when it is set (the transport and the page hold events until the page
// listens). Safe from any thread.
class DeepLinkHub {
 public:
  void set_sink(EventSink* sink);
  void offer(std::string url);
  // Applies the start-up rule to a start's arguments (this process's or a later one's).
  bool offer_arguments(const std::vector<std::string>& args_after_program);
  std::optional<std::string> current();

 private:
  void flush_locked();

  std::mutex mutex_;
  EventSink* sink_ = nullptr;
  std::vector<std::string> pending_;
  std::optional<std::string> current_;
};

// The process's one hub.
DeepLinkHub& deep_link_hub();

}  // namespace torvane
