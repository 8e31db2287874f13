/*
 * Captures the process's own executable path and arguments from /proc, once, in function-local
 * statics. restart_self replaces the process with execv using those saved values.
 */
#include "src/lib/self_exe.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <climits>
#include <fstream>
#include <iterator>

#include "src/lib/deep_link.hpp"

namespace torvane {

const std::string& self_executable() {
  static const std::string path = [] {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the length is used. A failure leaves an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string p(buf, static_cast<std::size_t>(n));
    // The kernel appends " (deleted)" once the running file is removed or replaced; it is stripped
    // so the path names the file at that location.
    constexpr std::string_view kDeleted = " (deleted)";
    if (p.size() > kDeleted.size() && p.compare(p.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      p.resize(p.size() - kDeleted.size());
    }
    return p;
  }();
  return path;
}

const std::vector<std::string>& self_arguments() {
  static const std::vector<std::string> args = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // cmdline is NUL-separated; the first entry is the program path, which is dropped below.
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < all.size()) {
      const auto end = all.find('\0', start);
      out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (!out.empty()) out.erase(out.begin());
    return out;
  }();
  return args;
}

Result<Unit> restart_self() {
  const std::string& exe = self_executable();
  if (exe.empty()) return Error{"cannot find the program's own executable"};
  std::vector<std::string> args;
  args.push_back(exe);
  for (const auto& a : self_arguments()) {
    // Arguments that startup_link recognises are left out of the new start.
    if (!startup_link({a})) args.push_back(a);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  // execv returns only on failure, with errno set.
  return Error{"cannot start the program anew: " + std::string(std::strerror(errno))};
}

}  // namespace torvane
