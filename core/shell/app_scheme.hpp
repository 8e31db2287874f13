// The app scheme (torvane-app://localhost): the embedded interface by path, and the page's
// transport to the native side — POST /invoke/<command> onto the command thread and
// POST /facility/<facility>/<operation> to the facility host — with the same answers as the
// development server (200 with X-Torvane-Kind, or 400 with the rejection text as a JSON string).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"

namespace torvane {

class AssetTable;
class CommandQueue;
class FacilityHost;

class AppScheme {
 public:
  // Registers the scheme on `context` as secure and CORS-enabled; the object must outlive it.
  AppScheme(WebKitWebContext* context, const AssetTable& assets);
  AppScheme(const AppScheme&) = delete;
  AppScheme& operator=(const AppScheme&) = delete;

  // The only view whose page may reach the native side.
  void set_main_view(WebKitWebView* view) { main_view_ = view; }
  // Calls are refused until start-up has finished its setup hook and set these.
  void serve(CommandQueue* commands, FacilityHost* facilities) {
    commands_ = commands;
    facilities_ = facilities;
  }

  // The address of the page inside the window.
  static std::string page_uri();

 private:
  struct BodyRead;
  void handle(WebKitURISchemeRequest* request);
  void serve_asset(WebKitURISchemeRequest* request, std::string_view path);
  bool from_main_page(WebKitURISchemeRequest* request) const;
  void read_body(WebKitURISchemeRequest* request, std::string route);
  void route_call(WebKitURISchemeRequest* request, const std::string& route, Payload payload);

  const AssetTable& assets_;
  WebKitWebView* main_view_ = nullptr;
  CommandQueue* commands_ = nullptr;
  FacilityHost* facilities_ = nullptr;
};

// Splits "<facility>/<operation>"; false when either part is empty or more parts follow.
bool split_facility_route(std::string_view route, std::string_view& facility, std::string_view& operation);

}  // namespace torvane
