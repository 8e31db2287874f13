/*
 * Implements the dialog service without a person, using a script file of answers. Each dialog
 * method fills a DialogRequest and hands it to next_answer, then turns the JSON answer into its
 * own result. next_answer logs the request, records it for requests(), and takes the next unused
 * answer line from the script. used_ counts answer lines already consumed across all dialogs, and
 * mutex_ serialises that count, the request list and the log writes.
 */
#include "src/lib/scripted_dialogs.hpp"

#include <cstdlib>
#include <fstream>

namespace torvane {

// Message requests carry the text and button labels, with null for a label that is absent; open
// and save requests carry the filters plus the name or the multiple flag.
nlohmann::json DialogRequest::to_json() const {
  nlohmann::json j = {{"kind", kind}, {"title", title}};
  if (kind == "message") {
    j["message"] = message;
    j["okLabel"] = ok_label ? nlohmann::json(*ok_label) : nlohmann::json();
    j["cancelLabel"] = cancel_label ? nlohmann::json(*cancel_label) : nlohmann::json();
  } else {
    nlohmann::json fs = nlohmann::json::array();
    for (const auto& f : filters) fs.push_back({{"name", f.name}, {"extensions", f.extensions}});
    j["filters"] = fs;
    if (kind == "save") j["defaultName"] = default_name;
    if (kind == "open") j["multiple"] = multiple;
  }
  return j;
}

ScriptedDialogs::ScriptedDialogs(std::optional<std::filesystem::path> script, std::optional<std::filesystem::path> log)
    : script_(std::move(script)), log_(std::move(log)) {}

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::from_environment() {
  auto path = [](const char* name) -> std::optional<std::filesystem::path> {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] == '\0') return std::nullopt;
    return std::filesystem::path(v);
  };
  return std::make_unique<ScriptedDialogs>(path("TORVANE_DIALOG_SCRIPT"), path("TORVANE_DIALOG_LOG"));
}

std::vector<DialogRequest> ScriptedDialogs::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The request is logged and recorded before the script is checked, so requests() lists every
// dialog, answered or not. The file is reread on every call, and the first used_ answer lines are
// skipped. Example: lines A, "# note", B, C with used_ == 2 give C, and used_ becomes 3. A line
// that is not valid JSON, or holds an answer for another kind, is still consumed and cancels the
// dialog. When no line is left, used_ stays as it is, so an answer appended later goes to the next
// dialog.
nlohmann::json ScriptedDialogs::next_answer(DialogRequest request) {
  std::lock_guard lock(mutex_);
  if (log_) {
    std::ofstream out(*log_, std::ios::app);
    out << request.to_json().dump() << '\n';
  }
  const std::string kind = request.kind;
  requests_.push_back(std::move(request));
  if (!script_) return nullptr;
  std::ifstream in(*script_);
  std::string line;
  std::size_t index = 0;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (index++ < used_) continue;
    ++used_;
    nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    if (!answer.is_object() || answer.contains("cancel") || !answer.contains(kind)) return nullptr;
    return answer[kind];
  }
  return nullptr;
}

bool ScriptedDialogs::message(const MessageOptions& options) {
  DialogRequest r;
  r.kind = "message";
  r.title = options.title;
  r.message = options.message;
  r.ok_label = options.ok_label;
  r.cancel_label = options.cancel_label;
  // Without a custom label, a text answer must equal "Ok" to count as pressing ok.
  const auto ok_label = options.ok_label.value_or("Ok");
  auto answer = next_answer(std::move(r));
  if (answer.is_boolean()) return answer.get<bool>();
  if (answer.is_string()) return answer.get<std::string>() == ok_label;
  return false;
}

std::vector<std::string> ScriptedDialogs::open_files(const std::string& title, const std::vector<FileFilter>& filters,
                                                     bool multiple) {
  DialogRequest r;
  r.kind = "open";
  r.title = title;
  r.filters = filters;
  r.multiple = multiple;
  auto answer = next_answer(std::move(r));
  std::vector<std::string> paths;
  // A single string is treated as a one-item list, and entries that are not strings are dropped.
  // When multiple is off, only the first path is kept.
  if (answer.is_string()) answer = nlohmann::json::array({answer});
  if (!answer.is_array()) return paths;
  for (const auto& p : answer) {
    if (p.is_string()) paths.push_back(p.get<std::string>());
  }
  if (!multiple && paths.size() > 1) paths.resize(1);
  return paths;
}

std::optional<std::string> ScriptedDialogs::save_file(const std::string& title, const std::string& default_name,
                                                      const std::vector<FileFilter>& filters) {
  DialogRequest r;
  r.kind = "save";
  r.title = title;
  r.default_name = default_name;
  r.filters = filters;
  auto answer = next_answer(std::move(r));
  // An empty path counts as a cancel.
  if (answer.is_string() && !answer.get<std::string>().empty()) return answer.get<std::string>();
  return std::nullopt;
}

}  // namespace torvane
