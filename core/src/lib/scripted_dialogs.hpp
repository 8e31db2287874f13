// Dialogs answered from a script instead of a person: the development server and tests use it.
//
// The script is a file of JSON lines, one answer per dialog in the order the dialogs open:
//   {"open": ["/home/u/a.pdf", "/home/u/b.pdf"]}   open dialog: the chosen files
//   {"save": "/home/u/notes.md"}                     save dialog: the chosen path
//   {"message": true}                                message box: ok (false: cancel); a text
//                                                    counts as the label of the pressed button
//   {"cancel": true}                                 whatever dialog opens is cancelled
// Empty lines and lines starting with '#' are skipped. The file is read again at every dialog,
// so a test may append answers while the program runs. A dialog with no answer left, or whose
// answer is for another kind of dialog, is cancelled. Without a script every dialog is cancelled.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/dialogs.hpp"

namespace torvane {

// What one dialog was asked to show.
struct DialogRequest {
  std::string kind;  // "message", "open" or "save"
  std::string title;
  std::string message;
  std::string default_name;
  std::vector<FileFilter> filters;
  bool multiple = false;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
  nlohmann::json to_json() const;
};

class ScriptedDialogs final : public DialogService {
 public:
  // `script`: the answers (none: all cancelled); `log`: where each request is appended as a JSON
  // line, for tests that run the program in another process.
  explicit ScriptedDialogs(std::optional<std::filesystem::path> script,
                           std::optional<std::filesystem::path> log = std::nullopt);
  // TORVANE_DIALOG_SCRIPT and TORVANE_DIALOG_LOG.
  static std::unique_ptr<ScriptedDialogs> from_environment();

  bool message(const MessageOptions& options) override;
  std::vector<std::string> open_files(const std::string& title, const std::vector<FileFilter>& filters,
                                      bool multiple) override;
  std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                       const std::vector<FileFilter>& filters) override;

  std::vector<DialogRequest> requests();

 private:
  // The next answer for a dialog of `kind`, or null when it is cancelled.
  nlohmann::json next_answer(DialogRequest request);

  std::optional<std::filesystem::path> script_;
  std::optional<std::filesystem::path> log_;
  std::mutex mutex_;
  std::size_t used_ = 0;
  std::vector<DialogRequest> requests_;
};

}  // namespace torvane
