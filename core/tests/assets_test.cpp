// The embedded asset table: the pack step's blob and the resolver's steps.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/assets.hpp"
#include "support/test_support.hpp"

using namespace torvane;
namespace fs = std::filesystem;

namespace {

// The suite builds a dist folder once, runs the pack tool on it to produce a blob, and keeps the
// blob's bytes. Each test then builds its own table from those bytes.
class Assets : public ::testing::Test {
 protected:
  // Shared state lives in static pointers because suite setup is static and the data must outlive
  // every test; TearDownTestSuite frees both.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const fs::path dist = dir_->path() / "dist";
    test::write_file(dist / "index.html", "<!doctype html><title>Torvane</title>");
    test::write_file(dist / "logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    test::write_file(dist / "eng.traineddata", "trained");
    test::write_file(dist / "assets/index-abc123.js", "export const x = 1;");
    test::write_file(dist / "assets/index-abc123.css", "body{}");
    // The length is passed because the literal holds NUL bytes, which would end a C string early.
    test::write_file(dist / "assets/core.wasm", std::string("\0asm\1\0\0\0", 8));
    test::write_file(dist / "assets/cursor.svg", "<svg/>");
    test::write_file(dist / "assets/KaTeX_Main.woff2", "wOF2rest");
    test::write_file(dist / "assets/é.txt", "accent");
    const fs::path blob = dir_->path() / "assets.bin";
    // Both paths are single-quoted for the shell and the tool's output is discarded; only its exit
    // status is checked.
    const std::string cmd = std::string(TORVANE_PACK_ASSETS) + " '" + dist.string() + "' '" + blob.string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    bytes_ = new std::string(test::read_file(blob));
  }
  static void TearDownTestSuite() {
    delete bytes_;
    delete dir_;
  }
  static AssetTable table() {
    // Each call parses the same shared bytes into a new table.
    auto t = AssetTable::from_blob({reinterpret_cast<const std::uint8_t*>(bytes_->data()), bytes_->size()});
    EXPECT_TRUE(t.ok());
    return std::move(*t);
  }
  static inline test::TempDir* dir_ = nullptr;
  static inline std::string* bytes_ = nullptr;
};

TEST_F(Assets, ResolvesPathsByTheFallbackSteps) {
  const AssetTable t = table();
  EXPECT_EQ(t.size(), 9u);
  struct Case {
    const char* path;
    const char* key;
  };
  // An empty path and "/" give index.html. A trailing slash is dropped and percent escapes are
  // decoded. An unknown file falls back to index.html. "/index" matches once ".html" is appended,
  // and a path without a leading slash still resolves.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/logo.png/", "/logo.png"},
      {"/eng%2Etraineddata", "/eng.traineddata"},
      {"/assets/%C3%A9.txt", "/assets/é.txt"},
      {"/assets/missing-123.js", "/index.html"},
      {"/index", "/index.html"},        // ".html" appended
      {"/assets/..%2F", "/index.html"},  // nothing escapes the table
      {"/%FF", "/index.html"},           // invalid UTF-8 becomes U+FFFD, then no match
      {"logo.png", "/logo.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto a = t.resolve(c.path);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->key, c.key);
  }
  EXPECT_EQ(*t.resolve("/assets/index-abc123.js")->bytes, "export const x = 1;");
}

TEST_F(Assets, ServesContentTypesTheWebViewAccepts) {
  const AssetTable t = table();
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc123.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc123.css", "text/css; charset=utf-8"},
      {"/assets/core.wasm", "application/wasm"},
      {"/assets/cursor.svg", "image/svg+xml"},
      {"/assets/KaTeX_Main.woff2", "font/woff2"},
      {"/eng.traineddata", "application/octet-stream"},
      {"/logo.png", "image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(t.resolve(c.path)->content_type, c.type);
  }
}

TEST_F(Assets, DecompressesOnceAndRefusesDamagedBlobs) {
  const AssetTable t = table();
  auto first = t.resolve("/logo.png");
  auto second = t.resolve("/logo.png/");
  // Both requests get the same shared bytes, which shows the asset is decompressed once and then
  // served from the table's cache.
  EXPECT_EQ(first->bytes.get(), second->bytes.get()) << "second request should come from the cache";

  // A blob cut to 20 bytes and an empty blob must both be refused rather than read.
  std::string cut = bytes_->substr(0, 20);
  EXPECT_FALSE(AssetTable::from_blob({reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()}).ok());
  EXPECT_FALSE(AssetTable::from_blob({}).ok());
}

}  // namespace
