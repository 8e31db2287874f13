// Native dialogs as command bodies use them. Calls block the calling (command) thread; the
// desktop implementation runs each dialog on the main thread and waits for the user's choice.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvane {

struct FileFilter {
  std::string name;                     // "PDF"
  std::vector<std::string> extensions;  // {"pdf"}, without dots
};

struct MessageOptions {
  std::string title;
  std::string message;
  std::string kind = "info";  // "info", "warning" or "error"
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;  // set: a question with two buttons
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // True when the user chose the ok button.
  virtual bool message(const MessageOptions& options) = 0;
  // The chosen files; empty when cancelled.
  virtual std::vector<std::string> open_files(const std::string& title, const std::vector<FileFilter>& filters,
                                              bool multiple) = 0;
  // The chosen path; nullopt when cancelled.
  virtual std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                               const std::vector<FileFilter>& filters) = 0;
};

}  // namespace torvane
