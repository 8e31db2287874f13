// One blocking HTTP exchange over libcurl, with certificate checking left on. Used by the update
// check and the crash-report transport; the page's own requests use the web view's fetch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/result.hpp"

namespace torvane {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long timeout_ms = 0;            // whole exchange; 0: none
  long connect_timeout_ms = 10000;
  std::size_t max_bytes = 1 << 20;  // a longer answer fails
  // Abort a transfer slower than 1 KiB/s for this long (large downloads); 0: off.
  long low_speed_seconds = 0;
  // Proxy to use; nullopt: libcurl's own reading of the environment.
  std::optional<std::string> proxy;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

Result<HttpResponse> http_request(const HttpRequest& request);

// http and https are both accepted for loopback hosts (tests, a local server); elsewhere only https.
bool is_https_or_loopback(const std::string& url);

}  // namespace torvane
