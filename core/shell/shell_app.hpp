// The App of a running program (window or development server): the desktop services made at
// start-up by the facility factories, and the program's event sink.
#pragma once

#include <memory>

#include "shell/facilities.hpp"
#include "src/lib/app.hpp"
#include "src/lib/dialogs.hpp"
#include "src/lib/events.hpp"
#include "src/lib/secrets.hpp"

namespace torvane {

class ShellApp : public App {
 public:
  explicit ShellApp(ShellKind kind) : kind_(kind) {}

  // Makes the services in their order; call once, before any command is served.
  void make_services() {
    secrets_ = make_secret_protector(*this, kind_);
    dialogs_ = make_dialog_service(*this, kind_);
    facilities_ = make_facility_host(*this, kind_);
  }
  // The sink stays owned by the transport; it must outlive every command.
  void set_events(EventSink* sink) { events_ = sink; }

  ShellKind kind() const { return kind_; }
  DialogService* dialogs() override { return dialogs_.get(); }
  EventSink* events() override { return events_; }
  SecretProtector* secrets() override { return secrets_.get(); }
  FacilityHost* facilities() { return facilities_.get(); }

 private:
  ShellKind kind_;
  std::unique_ptr<SecretProtector> secrets_;
  std::unique_ptr<DialogService> dialogs_;
  std::unique_ptr<FacilityHost> facilities_;
  EventSink* events_ = nullptr;
};

}  // namespace torvane
