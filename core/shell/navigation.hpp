// The window's page never leaves our origin: navigations elsewhere are refused, and outside
// links the user follows (plain or target=_blank) open with the system's handler instead.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace torvane {

enum class NavigationChoice { Allow, OpenOutside, Refuse };

// `user_action`: a link click or another navigation the user started.
NavigationChoice choose_navigation(std::string_view uri, bool new_window, bool user_action);

// Hands an outside address to the system; the default is open_with_system.
using OutsideOpener = std::function<void(const std::string& uri)>;

// Connects the policy to `view`; its context menu loses the download entries.
void guard_navigation(WebKitWebView* view, OutsideOpener opener = {});

// Nothing is downloaded behind the user's back: files are saved through the save dialogs.
void refuse_downloads(WebKitWebContext* context);

}  // namespace torvane
