/*
 * Decides where the web view may go and wires that decision into WebKit. choose_navigation is a
 * pure function of the address and two flags. guard_navigation applies it in the view's
 * decide-policy handler and hands outside addresses to an OutsideOpener stored on the view. It
 * also strips download entries from the context menu and ignores responses WebKit cannot display.
 * refuse_downloads cancels every download a context starts.
 */
#include "shell/navigation.hpp"

#include <cstdio>
#include <string>

#include "shell/opener.hpp"
#include "src/lib/config.hpp"

namespace torvane {

NavigationChoice choose_navigation(std::string_view uri, bool new_window, bool user_action) {
  // The prefixes end with a slash, so an address whose origin merely begins with ours, such as
  // ours followed by ".other/", does not match.
  const std::string ours = std::string(config::kAppOrigin) + "/";
  const std::string our_blobs = "blob:" + ours;
  // New-window requests are never allowed, even to our own pages; they can only open outside or be
  // refused.
  if (!new_window) {
    // Our pages, and frames holding blank documents or objects of the page's own making.
    if (uri.substr(0, ours.size()) == ours || uri.substr(0, our_blobs.size()) == our_blobs) {
      return NavigationChoice::Allow;
    }
    // These are exact matches: "about:blank#x" falls through to the checks below.
    if (uri == "about:blank" || uri == "about:srcdoc") return NavigationChoice::Allow;
  }
  // Without a user action, an outside address is refused rather than handed to the system.
  if (user_action && is_outside_link(uri)) return NavigationChoice::OpenOutside;
  return NavigationChoice::Refuse;
}

void guard_navigation(WebKitWebView* view, OutsideOpener opener) {
  // The default opener only reports failures on stderr; the navigation is ignored either way.
  if (!opener) {
    opener = [](const std::string& uri) {
      if (auto opened = open_with_system(uri); !opened) {
        std::fprintf(stderr, "Opening %s failed: %s\n", uri.c_str(), opened.error().c_str());
      }
    };
  }
  // Stored as object data so it is deleted with the view; the decide-policy handler receives this
  // same pointer.
  auto* owned = new OutsideOpener(std::move(opener));  // lives as long as the view
  g_object_set_data_full(G_OBJECT(view), "torvane-outside-opener", owned,
                         [](gpointer p) { delete static_cast<OutsideOpener*>(p); });
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean {
                     // Walks from the end so that removing an item does not shift positions still
                     // to be visited.
                     for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
                       WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
                       switch (webkit_context_menu_item_get_stock_action(item)) {
                         case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
                         case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
                         case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
                         case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
                           webkit_context_menu_remove(menu, item);
                           break;
                         default:
                           break;
                       }
                     }
                     // FALSE lets WebKit go on and show the trimmed menu.
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer data) -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
          // Nothing is downloaded behind the user's back; saving goes through the save dialogs.
          auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
          // Ignoring a response WebKit cannot display stops the load instead of letting it become
          // a download; displayable responses keep the default.
          if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
          }
          return FALSE;
        }
        // The remaining decision types are navigation and new-window actions, which both carry a
        // navigation action.
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        const bool user_action = webkit_navigation_action_is_user_gesture(action) ||
                                 webkit_navigation_action_get_navigation_type(action) ==
                                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        // A null URI becomes an empty string, which has no prefix, no scheme and so is refused.
        switch (choose_navigation(uri ? uri : "", new_window, user_action)) {
          case NavigationChoice::Allow:
            return FALSE;  // the default: use
          case NavigationChoice::OpenOutside:
            // OpenOutside needs is_outside_link to be true, so uri is non-null here.
            webkit_policy_decision_ignore(decision);
            (*static_cast<OutsideOpener*>(data))(uri);
            return TRUE;
          case NavigationChoice::Refuse:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
      }),
      owned);
}

void refuse_downloads(WebKitWebContext* context) {
  // Every download this context starts is cancelled at once, whatever started it.
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
  }), nullptr);
}

}  // namespace torvane
