// get_setting / set_setting, and the provider key kept sealed at rest.
#include <gtest/gtest.h>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "src/lib/secrets.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

// Seals by turning every byte into two hex digits of its complement behind a marker, so a
// sealed value never holds the plain bytes.
class FakeProtector : public SecretProtector {
 public:
  // Each byte becomes two lowercase hex digits of its complement, written after "sealed:". For
  // example, 'a' (0x61) complements to 0x9e, so "a" seals to "sealed:9e".
  Result<std::string> seal(std::string_view plain) override {
    if (fail_seal) return Error{"secret store unavailable"};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "sealed:";
    for (unsigned char c : plain) {
      const unsigned char x = static_cast<unsigned char>(~c);
      out.push_back(kHex[x >> 4]);
      out.push_back(kHex[x & 0xF]);
    }
    return out;
  }
  // Text without the marker is returned unchanged, which lets plain values from older files still
  // be read. Decoding starts after the seven-character marker.
  Result<std::string> open(std::string_view stored) override {
    if (!is_sealed(stored)) return std::string(stored);
    if (fail_open) return Error{"the key that sealed this value is gone"};
    std::string out;
    for (std::size_t i = 7; i + 1 < stored.size(); i += 2) {
      out.push_back(static_cast<char>(~std::stoi(std::string(stored.substr(i, 2)), nullptr, 16)));
    }
    return out;
  }
  bool is_sealed(std::string_view stored) const override { return stored.starts_with("sealed:"); }

  bool fail_seal = false;
  bool fail_open = false;
};

class ProtectedApp : public test::TestApp {
 public:
  // Clearing with_protector makes the app report no protector at all.
  SecretProtector* secrets() override { return with_protector ? &protector : nullptr; }
  FakeProtector protector;
  bool with_protector = true;
};

// Reads the raw stored text through a connection of its own, bypassing get_setting; "<null>" marks
// a missing row.
std::string stored_value(const App& app, const std::string& key) {
  auto c = db::open(app);
  return c->query_text("SELECT value FROM settings WHERE key = ?1", key)->value_or("<null>");
}

// The bytes of the database file and of any journal next to it.
std::string file_bytes(const App& app) {
  // Concatenates every file in the data folder, so a key that reached any of them in plain form is
  // found.
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(*app.app_data_dir())) all += test::read_file(e.path());
  return all;
}

TEST(Settings, PlainKeysRoundTrip) {
  ProtectedApp app;
  ASSERT_TRUE(app_setup(app));
  // An unknown key reads as an empty string, not as an error.
  EXPECT_EQ(*commands::get_setting(app, "no_such_key"), "");
  EXPECT_EQ(*commands::get_setting(app, "ai_model"), "llama3.2");
  ASSERT_TRUE(commands::set_setting(app, "ai_model", ""));
  EXPECT_EQ(*commands::get_setting(app, "ai_model"), "");
  ASSERT_TRUE(commands::set_setting(app, "editor_font_size", "15"));
  EXPECT_EQ(*commands::get_setting(app, "editor_font_size"), "15");
  EXPECT_EQ(stored_value(app, "editor_font_size"), "15");
  // A second start inserts defaults without replacing stored values, so the emptied ai_model stays
  // empty.
  ASSERT_TRUE(app_setup(app));
  EXPECT_EQ(*commands::get_setting(app, "ai_model"), "");  // the default insert keeps a changed value
}

TEST(Settings, ApiKeyIsSealedAtRest) {
  ProtectedApp app;
  ASSERT_TRUE(app_setup(app));
  const std::string key = "sk-live-4f9a8b7c6d5e";
  ASSERT_TRUE(commands::set_setting(app, "ai_api_key", key));
  EXPECT_EQ(*commands::get_setting(app, "ai_api_key"), key);
  // get_setting returns the opened value, while the stored text carries the marker.
  EXPECT_TRUE(app.protector.is_sealed(stored_value(app, "ai_api_key")));
  EXPECT_EQ(file_bytes(app).find(key), std::string::npos);

  // Cleared again: the empty text needs no sealing.
  ASSERT_TRUE(commands::set_setting(app, "ai_api_key", ""));
  EXPECT_EQ(*commands::get_setting(app, "ai_api_key"), "");
}

TEST(Settings, PlainKeyOfAnEarlierFileIsReadAndSealedAtStart) {
  ProtectedApp app;
  app.with_protector = false;
  ASSERT_TRUE(app_setup(app));
  const std::string key = "sk-old-plain-0123456789";
  // Without a protector the key is stored unsealed. Once the protector is back, get_setting passes
  // that plain text through open, and the next start seals it.
  ASSERT_TRUE(commands::set_setting(app, "ai_api_key", key));  // no protector: the older plain form
  EXPECT_EQ(stored_value(app, "ai_api_key"), key);
  EXPECT_EQ(*commands::get_setting(app, "ai_api_key"), key);

  app.with_protector = true;
  EXPECT_EQ(*commands::get_setting(app, "ai_api_key"), key);
  ASSERT_TRUE(app_setup(app));
  EXPECT_TRUE(app.protector.is_sealed(stored_value(app, "ai_api_key")));
  EXPECT_EQ(*commands::get_setting(app, "ai_api_key"), key);
  EXPECT_EQ(file_bytes(app).find(key), std::string::npos);
}

TEST(Settings, UnreadableSealedKeyRejectsInsteadOfAnsweringEmpty) {
  ProtectedApp app;
  ASSERT_TRUE(app_setup(app));
  ASSERT_TRUE(commands::set_setting(app, "ai_api_key", "sk-123"));
  app.protector.fail_open = true;
  auto r = commands::get_setting(app, "ai_api_key");
  ASSERT_FALSE(r);
  // A failed open is reported with the setting named, instead of reading as an unset key.
  EXPECT_EQ(r.error(), "the saved AI provider key cannot be unlocked: the key that sealed this value is gone");

  app.protector.fail_seal = true;
  auto w = commands::set_setting(app, "ai_api_key", "sk-456");
  ASSERT_FALSE(w);
  // A failed seal stops the write before anything is stored, so the earlier key survives.
  EXPECT_EQ(w.error(), "secret store unavailable");
  app.protector.fail_open = false;
  EXPECT_EQ(*commands::get_setting(app, "ai_api_key"), "sk-123");  // the stored key is untouched
}

TEST(Settings, DatabaseErrorsReject) {
  ProtectedApp app;  // no start-up: the file has no settings table
  auto r = commands::get_setting(app, "ai_model");
  ASSERT_FALSE(r);
  // Without start-up the file exists, but the query finds no settings table.
  EXPECT_EQ(r.error(), "no such table: settings");
  // Once the data folder is removed the database file cannot be opened, and the error names its
  // path.
  std::filesystem::remove_all(*app.app_data_dir());
  auto w = commands::set_setting(app, "k", "v");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "unable to open database file: " + (*app.app_data_dir() / "torvane.db").string());
}

}  // namespace
}  // namespace torvane
