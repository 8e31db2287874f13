// The key-value store facility and the data protection under it: bare names, atomic 0600
// writes, the session sealed on disk, older plain values read, tampered values refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "src/lib/kv_store.hpp"
#include "src/lib/secret_box.hpp"
#include "support/test_support.hpp"

using namespace torvane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Masks with 0777 so only the permission bits are compared, and file-type bits do not matter. A
// failed stat is recorded as a test failure, and the zeroed struct then yields 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The token and email texts here are later searched for in the raw file, so finding any of them on
// disk means the session was written unsealed.
const json kSession = {{"access_token", "eyJhbGciOi.access-secret-123"},
                       {"refresh_token", "refresh-secret-456"},
                       {"user_id", "u-1"},
                       {"email", "ada@example.com"}};

// Each test gets a fresh TestApp. Every stores() call builds a new KeyValueStores with no
// in-memory state, so a second call acts like a later page reading what the first one saved.
struct StoreFixture : ::testing::Test {
  test::TestApp app;
  fs::path dir() { return *app.app_data_dir(); }
  KeyValueStores stores() {
    // The data directory is passed as a callback, so it is looked up when the store needs it
    // rather than fixed at construction.
    return KeyValueStores([this] { return app.app_data_dir(); }, app.secrets());
  }
  // Records a failure with the operation name and error text, then returns the result, or a null
  // json on failure so the test can continue.
  json ok(KeyValueStores& s, const char* op, json args) {
    auto r = s.call(op, args);
    EXPECT_TRUE(r.ok()) << op << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? *r : json();
  }
};

// The table covers traversal, slash and backslash separators, absolute paths, leading dots,
// doubled dots inside the name, spaces, other extensions, no extension and empty input. Only plain
// names ending in ".json" with single dots pass, such as "a.b.json" but not "a..b.json".
TEST(StoreNames, OnlyBareJsonFileNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"auth.json", true},       {"settings-2_b.json", true}, {"a.b.json", true},
      {"../auth.json", false},   {"sub/auth.json", false},    {"/etc/passwd.json", false},
      {"..json", false},         {".json", false},            {".hidden.json", false},
      {"auth.txt", false},       {"auth", false},             {"au th.json", false},
      {"a\\b.json", false},      {"a..b.json", false},        {"", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(valid_store_name(name), ok) << name;
}

// Each refused name must fail with the "invalid store file name" error; the last check shows that
// loading "../auth.json" created no auth.json directly under the app root.
TEST_F(StoreFixture, RefusesPathsAndTouchesNothingOutside) {
  auto s = stores();
  for (const char* name : {"../auth.json", "x/auth.json", "..", "auth"}) {
    auto r = s.call("load", {{"path", name}});
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().find("invalid store file name"), std::string::npos) << r.error();
  }
  EXPECT_FALSE(fs::exists(app.root() / "auth.json"));
}

// The inner block ends the first facility before the file is read, so the checks see only what
// reached disk.
TEST_F(StoreFixture, SessionNeverStandsInTheFileInTheClear) {
  {
    auto s = stores();
    ok(s, "load", {{"path", "auth.json"}});
    ok(s, "set", {{"path", "auth.json"}, {"key", "session"}, {"value", kSession}});
    ok(s, "set", {{"path", "auth.json"}, {"key", "theme"}, {"value", "dark"}});
    ok(s, "save", {{"path", "auth.json"}});
  }
  const auto file = dir() / "auth.json";
  // This is a raw text search, so a secret found anywhere in the file, nested or not, fails the
  // test.
  const std::string text = test::read_file(file);
  EXPECT_EQ(text.find("access-secret-123"), std::string::npos) << text;
  EXPECT_EQ(text.find("refresh-secret-456"), std::string::npos) << text;
  EXPECT_EQ(text.find("ada@example.com"), std::string::npos) << text;
  const json on_disk = json::parse(text);
  EXPECT_EQ(on_disk["theme"], "dark");  // unprotected keys stay readable
  ASSERT_TRUE(on_disk["session"].is_string());
  // rfind at position 0 is a starts-with test: the stored session must be one string beginning
  // with kSealedPrefix.
  EXPECT_EQ(on_disk["session"].get<std::string>().rfind(std::string(kSealedPrefix), 0), 0u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(app.key_file()), 0600u);
  EXPECT_FALSE(fs::exists(dir() / "secret.key"));  // the key lives apart from the data

  // A later page (a new facility) reads the session back in plain form.
  auto again = stores();
  // The new facility has no cache, so this proves the sealed text on disk opens back into the
  // exact original object.
  EXPECT_EQ(ok(again, "get", {{"path", "auth.json"}, {"key", "session"}}), kSession);
  EXPECT_EQ(ok(again, "keys", {{"path", "auth.json"}}), json::array({"session", "theme"}));
}

// The older file holds the session as a plain object. Reading it changes nothing on disk, and the
// token is still found in the file. Only the next save seals it, and get still returns the plain
// object after that.
TEST_F(StoreFixture, PlainSessionOfAnOlderFileIsReadAndSealedAtTheNextSave) {
  test::write_file(dir() / "auth.json", json{{"session", kSession}}.dump());
  auto s = stores();
  EXPECT_EQ(ok(s, "get", {{"path", "auth.json"}, {"key", "session"}}), kSession);
  EXPECT_NE(test::read_file(dir() / "auth.json").find("refresh-secret-456"), std::string::npos);
  ok(s, "save", {{"path", "auth.json"}});
  EXPECT_EQ(test::read_file(dir() / "auth.json").find("refresh-secret-456"), std::string::npos);
  EXPECT_EQ(ok(s, "get", {{"path", "auth.json"}, {"key", "session"}}), kSession);
}

TEST_F(StoreFixture, OperationsOfTheGrantedSet) {
  auto s = stores();
  const json f = {{"path", "prefs.json"}};
  // get_store tells whether this facility has loaded the file: false before load, true after it.
  EXPECT_EQ(ok(s, "get_store", f), false);
  ok(s, "load", f);
  EXPECT_EQ(ok(s, "get_store", f), true);
  ok(s, "set", {{"path", "prefs.json"}, {"key", "a"}, {"value", 1}});
  ok(s, "set", {{"path", "prefs.json"}, {"key", "b"}, {"value", json{{"x", true}}}});
  EXPECT_EQ(ok(s, "length", f), 2);
  EXPECT_EQ(ok(s, "has", {{"path", "prefs.json"}, {"key", "a"}}), true);
  // values and entries follow key order, a then b, so b's object comes second.
  EXPECT_EQ(ok(s, "values", f), json::array({1, {{"x", true}}}));
  EXPECT_EQ(ok(s, "entries", f), json::array({json::array({"a", 1}), json::array({"b", {{"x", true}}})}));
  // delete answers true only when the key existed, so repeating it answers false. A missing key
  // then reads as null.
  EXPECT_EQ(ok(s, "delete", {{"path", "prefs.json"}, {"key", "a"}}), true);
  EXPECT_EQ(ok(s, "delete", {{"path", "prefs.json"}, {"key", "a"}}), false);
  EXPECT_EQ(ok(s, "get", {{"path", "prefs.json"}, {"key", "a"}}), json());
  // Nothing is written before save; reload throws unsaved changes away.
  EXPECT_FALSE(fs::exists(dir() / "prefs.json"));
  ok(s, "save", f);
  // The save wrote only b. clear empties memory alone, and reload rereads the file and brings b
  // back.
  ok(s, "clear", f);
  EXPECT_EQ(ok(s, "length", f), 0);
  ok(s, "reload", f);
  EXPECT_EQ(ok(s, "keys", f), json::array({"b"}));
  // reset followed by save writes an empty JSON object to the file.
  ok(s, "reset", f);
  ok(s, "save", f);
  EXPECT_EQ(json::parse(test::read_file(dir() / "prefs.json")), json::object());
}

// Five saves must leave auth.json as the only entry in the directory, so no temporary file
// survives a save, and the file holds the last value, 4.
TEST_F(StoreFixture, SaveReplacesAtomicallyAndLeavesNoTemporaryFiles) {
  auto s = stores();
  for (int i = 0; i < 5; ++i) {
    ok(s, "set", {{"path", "auth.json"}, {"key", "n"}, {"value", i}});
    ok(s, "save", {{"path", "auth.json"}});
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"auth.json"});
  EXPECT_EQ(json::parse(test::read_file(dir() / "auth.json"))["n"], 4);

  // A folder that cannot be written: the save fails clearly and the old file stays whole.
  if (::geteuid() != 0) {
    // With read and execute only, the existing file stays readable but no new file can be created
    // in the folder.
    fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
    ok(s, "set", {{"path", "auth.json"}, {"key", "n"}, {"value", 99}});
    auto r = s.call("save", {{"path", "auth.json"}});
    // Write permission is restored right after the call, before any check, so the folder is
    // writable again whatever the outcome.
    fs::permissions(dir(), fs::perms::owner_all);
    EXPECT_FALSE(r.ok());
    // The failed save left the earlier content whole: n is still 4, not 99.
    EXPECT_EQ(json::parse(test::read_file(dir() / "auth.json"))["n"], 4);
  }
}

// Unparseable content loads as an empty store. Its bytes are kept in a file whose name starts with
// "auth.json.damaged-". Any suffix is accepted, but the copy must match exactly.
TEST_F(StoreFixture, DamagedFileIsSetAsideNotLost) {
  test::write_file(dir() / "auth.json", "{ not json");
  auto s = stores();
  EXPECT_EQ(ok(s, "keys", {{"path", "auth.json"}}), json::array());
  bool kept = false;
  for (const auto& e : fs::directory_iterator(dir())) {
    if (e.path().filename().string().rfind("auth.json.damaged-", 0) == 0) kept = test::read_file(e.path()) == "{ not json";
  }
  EXPECT_TRUE(kept);
}

TEST_F(StoreFixture, SessionSealedWithAnUnavailableKeyIsKeptNotDestroyed) {
  {
    auto s = stores();
    ok(s, "set", {{"path", "auth.json"}, {"key", "session"}, {"value", kSession}});
    ok(s, "save", {{"path", "auth.json"}});
  }
  const std::string sealed = json::parse(test::read_file(dir() / "auth.json"))["session"];
  test::TempDir other;
  // This protector's key file lives in another temporary directory, so it cannot open the value
  // sealed with the app's key.
  SealingProtector stranger(KeySources{other.path() / "secret.key", false});
  KeyValueStores s([this] { return app.app_data_dir(); }, &stranger);
  // A sealed value that cannot be opened reads as absent.
  EXPECT_EQ(ok(s, "has", {{"path", "auth.json"}, {"key", "session"}}), false);
  ok(s, "set", {{"path", "auth.json"}, {"key", "other"}, {"value", 1}});
  // Saving a change to another key must write the unopenable sealed text back unchanged instead of
  // dropping it.
  ok(s, "save", {{"path", "auth.json"}});
  EXPECT_EQ(json::parse(test::read_file(dir() / "auth.json"))["session"], sealed);
}

// ---- the protector on its own ------------------------------------------------------------

TEST(Protector, SealsOpensAndReadsPlainValues) {
  test::TempDir d;
  // The cfg folder does not exist yet, so the protector creates it. The checks at the end expect
  // the folder at 0700 and the key at 0600.
  SealingProtector p(KeySources{d.path() / "cfg" / "secret.key", false});
  // The inputs are empty, short, 5000 bytes, and a four-byte string built with an explicit length
  // so its embedded NUL is kept.
  for (std::string plain : {std::string(), std::string("sk-live-abc"), std::string(5000, 'x'), std::string("\0\x01ü", 4)}) {
    auto sealed = p.seal(plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    EXPECT_TRUE(p.is_sealed(*sealed));
    // The sealed text must not contain the plain text. Every string contains the empty string, so
    // a one-character probe is searched for instead in that case.
    EXPECT_EQ(sealed->find(plain.empty() ? "\x7f" : plain), std::string::npos);
    auto opened = p.open(*sealed);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, plain);
  }
  // Two seals of one value differ (fresh nonce).
  EXPECT_NE(*p.seal("same"), *p.seal("same"));
  // An older plain value comes back as it is.
  EXPECT_FALSE(p.is_sealed("sk-plain"));
  // A value without the sealed prefix is treated as an older plain value and returned as it is.
  EXPECT_EQ(*p.open("sk-plain"), "sk-plain");
  EXPECT_EQ(p.key_origin(), "file");
  EXPECT_EQ(mode_of(d.path() / "cfg" / "secret.key"), 0600u);
  EXPECT_EQ(mode_of(d.path() / "cfg"), 0700u);
}

TEST(Protector, TamperedOrForeignValuesAreRefused) {
  test::TempDir d;
  SealingProtector p(KeySources{d.path() / "secret.key", false});
  const std::string sealed = *p.seal("refresh-token-value");
  // Every seventh character after the prefix is toggled between 'A' and 'B', so it always changes.
  // Opening must then fail or at least not yield the original text.
  for (std::size_t i = kSealedPrefix.size(); i < sealed.size(); i += 7) {
    std::string bad = sealed;
    bad[i] = bad[i] == 'A' ? 'B' : 'A';
    auto r = p.open(bad);
    EXPECT_FALSE(r.ok() && *r == "refresh-token-value") << "position " << i;
  }
  // Cutting three characters off the end must fail, and so must a prefix followed by "!!".
  EXPECT_FALSE(p.open(sealed.substr(0, sealed.size() - 3)).ok());
  EXPECT_FALSE(p.open(std::string(kSealedPrefix) + "!!").ok());

  // A second key file in the same directory holds a different key. Opening fails with an error
  // that mentions "not available".
  SealingProtector other(KeySources{d.path() / "other.key", false});
  auto r = other.open(sealed);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("not available"), std::string::npos);

  // The same key file opens it again in a later process.
  SealingProtector later(KeySources{d.path() / "secret.key", false});
  EXPECT_EQ(*later.open(sealed), "refresh-token-value");
}

// The first protector creates the key file, which is then loosened to 0644. A new protector using
// that file must leave it at 0600 again by the time seal returns.
TEST(Protector, LooseKeyFileIsTightened) {
  test::TempDir d;
  { SealingProtector p(KeySources{d.path() / "secret.key", false}); ASSERT_TRUE(p.seal("x").ok()); }
  ::chmod((d.path() / "secret.key").c_str(), 0644);
  SealingProtector p(KeySources{d.path() / "secret.key", false});
  ASSERT_TRUE(p.seal("x").ok());
  EXPECT_EQ(mode_of(d.path() / "secret.key"), 0600u);
}

}  // namespace
