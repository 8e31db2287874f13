// Shared helpers of the native test programs.
#pragma once

#include <filesystem>
#include <string>

#include "src/lib/app.hpp"
#include "src/lib/secret_box.hpp"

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
  // Sealing with a key file of the test's own (never the desktop's keyring).
  SecretProtector* secrets() override { return &secrets_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path key_file() const { return dir_.path() / "config" / "com.torvane.app" / "secret.key"; }

 private:
  TempDir dir_;
  SealingProtector secrets_{KeySources{key_file(), false}};
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

}  // namespace torvane::test
