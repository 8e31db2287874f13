// A save dialog that answers as the test says and records what it was asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/lib/dialogs.hpp"
#include "support/test_support.hpp"

namespace torvane::test {

// Only save_file does real work: it appends its arguments to calls and returns answer, which stays
// empty until a test sets it. message always returns false, and open_files always returns no
// paths.
class FakeDialogs : public DialogService {
 public:
  struct Call {
    std::string title, name;
    std::vector<FileFilter> filters;
  };
  std::optional<std::string> answer;
  std::vector<Call> calls;

  bool message(const MessageOptions&) override { return false; }
  std::vector<std::string> open_files(const std::string&, const std::vector<FileFilter>&, bool) override { return {}; }
  std::optional<std::string> save_file(const std::string& title, const std::string& name,
                                       const std::vector<FileFilter>& filters) override {
    calls.push_back({title, name, filters});
    return answer;
  }
};

// dialogs() hands out the address of fake, so a test sets fake.answer before a command runs and
// reads fake.calls after it.
class DialogApp : public TestApp {
 public:
  DialogService* dialogs() override { return &fake; }
  FakeDialogs fake;
};

}  // namespace torvane::test
