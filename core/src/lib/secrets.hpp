// Protection of secrets at rest (session tokens, the AI provider key) for the current user.
#pragma once

#include <string>
#include <string_view>

#include "bridge/result.hpp"

namespace torvane {

class SecretProtector {
 public:
  virtual ~SecretProtector() = default;
  // A stored form of `plain` that only this user on this machine can open.
  virtual Result<std::string> seal(std::string_view plain) = 0;
  // The plain value of a stored form; a value that was never sealed (an older file) comes back as it is.
  virtual Result<std::string> open(std::string_view stored) = 0;
  // Whether `stored` is a sealed form (as opposed to an older plain value).
  virtual bool is_sealed(std::string_view stored) const = 0;
};

}  // namespace torvane
