// A build without the desktop facilities: no secret protection, no dialogs, every facility
// operation refused.
#include <memory>
#include <string>

#include "shell/facilities.hpp"
#include "src/lib/dialogs.hpp"
#include "src/lib/secrets.hpp"

namespace torvane {
namespace {

// Answers every call at once, on the caller's thread, with the permission refusal; the arguments
// are never looked at.
class RefusingFacilityHost : public FacilityHost {
 public:
  void call(std::string_view facility, std::string_view operation, Payload, Done done) override {
    done(Reply{false, ReplyKind::Null, facility_not_allowed_text(facility, operation)});
  }
};

}  // namespace

// Builds `<facility>.<operation>` followed by a fixed sentence, e.g. facility "store" and
// operation "get" give "store.get not allowed: …"; the permission check in facility_host.cpp uses
// the same text.
std::string facility_not_allowed_text(std::string_view facility, std::string_view operation) {
  std::string text(facility);
  text += '.';
  text += operation;
  text += " not allowed: the permission table of window main grants no such operation";
  return text;
}

// Null means the App gets no protector; callers must check, as the dialog facility does for
// dialogs.
__attribute__((weak)) std::unique_ptr<SecretProtector> make_secret_protector(App&, ShellKind) { return nullptr; }

__attribute__((weak)) std::unique_ptr<DialogService> make_dialog_service(App&, ShellKind) { return nullptr; }

__attribute__((weak)) std::unique_ptr<FacilityHost> make_facility_host(App&, ShellKind) {
  return std::make_unique<RefusingFacilityHost>();
}

// Offers no arguments to the deep-link hub, so no deep link is ever seen.
__attribute__((weak)) void handle_command_line(App&, const std::vector<std::string>&, bool) {}

}  // namespace torvane
