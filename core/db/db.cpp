/*
 * Finds the database file under the application-data folder, opens it, and makes the two generated
 * values that records carry: a UTC timestamp as text and a random hyphenated identifier. An error
 * from the data folder is passed on unchanged, so open never tries a connection without a path.
 */
#include "db/db.hpp"

#include <sys/random.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include "src/lib/app.hpp"

namespace torvane::db {

Result<std::filesystem::path> db_path(const App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::move(dir).take_error();
  return *dir / "torvane.db";
}

Result<Connection> open(const App& app) {
  auto path = db_path(app);
  if (!path) return std::move(path).take_error();
  return Connection::open(*path);
}

std::string now() {
  using namespace std::chrono;
  const auto t = system_clock::now();
  // The time is split into whole seconds and a remainder so that the fraction keeps the
  // nanoseconds that time_t drops. For example, 12.345678901 s gives secs 12 and nanos 345678901.
  const auto secs = floor<seconds>(t);
  const auto nanos = duration_cast<nanoseconds>(t - secs).count();
  const std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  // gmtime_r fills a tm owned by the caller instead of the shared static buffer that gmtime uses.
  gmtime_r(&tt, &tm);
  // Only digits are formatted, so the locale cannot change the text.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%09lld+00:00", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(nanos));
  return buf;
}

std::string new_id() {
  std::array<unsigned char, 16> b{};
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, so the loop keeps filling from where it
  // stopped. A zero or failing return ends the loop.
  while (got < b.size()) {
    const ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // When the kernel source did not fill all 16 bytes, every byte is redrawn from random_device
  // rather than keeping a partial fill.
  if (got < b.size()) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0xF]);
  }
  return out;
}

}  // namespace torvane::db
