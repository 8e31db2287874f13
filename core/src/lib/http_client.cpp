/*
 * Runs one blocking HTTP exchange with libcurl and checks URLs for https or loopback. http_request
 * sets up an easy handle from HttpRequest, including redirects, timeouts, proxy, method and
 * headers. Each received chunk goes through on_data into a Sink that appends to the response body
 * until max_bytes would be passed. The status code is read only after a successful transfer.
 * global_init runs curl's process-wide setup once before any handle is made. is_https_or_loopback
 * parses with GUri and does not touch the network.
 */
#include "src/lib/http_client.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <memory>
#include <mutex>

#include "src/lib/config.hpp"

namespace torvane {

namespace {

// `out` points at the response body being filled; `too_large` records that the transfer stopped
// because of the size cap.
struct Sink {
  std::string* out;
  std::size_t max;
  bool too_large = false;
};

// Returning fewer bytes than offered makes libcurl abort with a write error. For example, with max
// 1048576 and 1048000 bytes held, a 1000-byte chunk is refused.
std::size_t on_data(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t len = size * n;
  if (sink->out->size() + len > sink->max) {
    sink->too_large = true;
    return 0;
  }
  sink->out->append(data, len);
  return len;
}

// curl_global_init is not thread-safe, so call_once makes it run a single time even with
// concurrent first requests.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool is_https_or_loopback(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const std::string scheme = g_uri_get_scheme(uri);
  const char* h = g_uri_get_host(uri);
  const std::string host = h != nullptr ? h : "";
  g_uri_unref(uri);
  if (host.empty()) return false;
  if (scheme == "https") return true;
  return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]");
}

Result<HttpResponse> http_request(const HttpRequest& req) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Error{"cannot start an HTTP request"};
  HttpResponse res;
  Sink sink{&res.body, req.max_bytes};
  // Zeroed so that an empty buffer after a failure means falling back to curl_easy_strerror.
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for timeouts, which matters when requests run on worker
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // A redirect may not downgrade to plain HTTP.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, req.url.rfind("http://", 0) == 0 ? "http,https" : "https");
  // Only http and https are allowed for the first URL too.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const std::string agent = std::string(config::kPackageName) + "/" + std::string(config::kVersion);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  if (req.timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, req.timeout_ms);
  if (req.connect_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
  if (req.low_speed_seconds > 0) {
    // Together with LOW_SPEED_TIME, this aborts a transfer that stays under 1024 bytes per second
    // for that many seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.low_speed_seconds);
  }
  if (req.proxy) curl_easy_setopt(c, CURLOPT_PROXY, req.proxy->c_str());
  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS; req.body stays alive because the request outlives
    // curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else if (req.method != "GET") {
    // Other methods such as PUT or DELETE go out by name; no body is attached for them.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : req.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  // Owns the list so that it is freed after the transfer on every return.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
  if (headers != nullptr) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  const CURLcode code = curl_easy_perform(c);
  // Checked before `code`, because the refused write also shows up as a curl error, and the size
  // message is the more useful one.
  if (sink.too_large) return Error{"the answer of " + req.url + " is larger than expected"};
  if (code != CURLE_OK) {
    const std::string detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(code);
    return Error{"request to " + req.url + " failed: " + detail};
  }
  // Any HTTP status, including 4xx and 5xx, comes back as success; callers must check `status`.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &res.status);
  return res;
}

}  // namespace torvane
