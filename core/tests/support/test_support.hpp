// Shared helpers of the native test programs.
#pragma once

#include <filesystem>
#include <string>

#include "src/lib/app.hpp"

namespace torvane::test {

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An App whose data folder is a temporary folder of its own.
class TestApp : public App {
 public:
  TestApp();
  Result<std::filesystem::path> app_data_dir() const override { return dir_.path() / "com.torvane.app"; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

}  // namespace torvane::test
