/*
 * Backs the shared test helpers. TempDir creates a unique folder with mkdtemp and removes it
 * recursively when destroyed, and TestApp creates its data subfolder inside that folder at
 * construction. The two file helpers read or write whole files as raw bytes.
 */
#include "support/test_support.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace torvane::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "torvane-test-XXXXXX").string();
  // mkdtemp fills in XXXXXX in place, so afterwards tmpl holds the path of the folder it created.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

TestApp::TestApp() { std::filesystem::create_directories(dir_.path() / "com.torvane.app"); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  // Missing parent folders are created first, and any existing file is truncated.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace torvane::test
