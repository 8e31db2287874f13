// The update check against a loopback server of the test's own: 204, the same or an older
// version, a newer one with a good signature installed, tampered packages and signatures refused
// with nothing written, and a server that never answers failing within the time-out.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "src/lib/minisign.hpp"
#include "src/lib/updater.hpp"
#include "support/loopback_http.hpp"
#include "support/test_support.hpp"

using namespace torvane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string b64(std::string_view bytes) {
  // sodium_base64_encoded_len counts the terminating NUL, and the resize below drops it so the
  // string holds only the encoded characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A minisign key pair made by the test; signatures in the form the update answer carries.
struct Signer {
  // Ed25519 key pair from libsodium. The 8 random bytes in id stand for the minisign key id that
  // both the public key and each signature carry.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string id;
  Signer() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
    id.resize(8);
    randombytes_buf(id.data(), id.size());
  }
  std::string public_key() const {
    const std::string key = "Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    // Both the key line and the whole two-line public-key file are base64-encoded, so the updater
    // gets its key as one base64 block.
    return b64("untrusted comment: minisign public key " + id + "\n" + b64(key) + "\n");
  }
  // When prehash is set, the Ed25519 signature covers a 64-byte BLAKE2b digest of the data and the
  // algorithm tag is "ED". Otherwise it covers the raw data and the tag is "Ed". A second, global
  // signature covers the first signature followed by the trusted comment.
  std::string sign(std::string_view data, bool prehash = true, std::string comment = "timestamp:1765870000\tfile:torvane") const {
    unsigned char sig[crypto_sign_BYTES];
    if (prehash) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
    }
    const std::string sig_text(reinterpret_cast<const char*>(sig), sizeof sig);
    const std::string global_in = sig_text + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_in.data()), global_in.size(), sk);
    const std::string line = b64(std::string(prehash ? "ED" : "Ed") + id + sig_text);
    return b64("untrusted comment: signature from minisign secret key\n" + line + "\ntrusted comment: " + comment + "\n" +
               b64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
  }
};

// The package starts with the four-byte ELF magic. The script test below shows that a signed
// package without a known header is refused, so this header is needed.
const std::string kPackage = std::string("\x7f" "ELF", 4) + std::string(3000, 'p') + "new torvane";

TEST(Minisign, VerifiesBothFormsAndRefusesChanges) {
  Signer s;
  // Both signature forms must verify. Each must fail when the data gains a byte or when it is
  // checked with a different key, and the error text for the wrong key must mention another key.
  for (bool prehash : {true, false}) {
    const std::string sig = s.sign(kPackage, prehash);
    EXPECT_TRUE(verify_minisign(kPackage, sig, s.public_key()).ok()) << prehash;
    EXPECT_FALSE(verify_minisign(kPackage + "x", sig, s.public_key()).ok());
    Signer other;
    auto r = verify_minisign(kPackage, sig, other.public_key());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("another key"), std::string::npos) << r.error();
  }
  // A changed trusted comment breaks the global signature.
  std::string file;
  {
    unsigned char raw[4096];
    std::size_t len = 0;
    const std::string sig = s.sign(kPackage);
    // The signature is decoded from base64 back to the plain minisign file text so that its
    // trusted comment can be edited.
    sodium_base642bin(raw, sizeof raw, sig.data(), sig.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
    file.assign(reinterpret_cast<char*>(raw), len);
  }
  const auto at = file.find("timestamp:");
  std::string forged = file;
  // "timestamp:" and "timestamp;" are both 10 characters long. Only the trusted comment changes,
  // so the per-file signature still matches the data and only the global signature can catch the
  // change.
  forged.replace(at, 10, "timestamp;");
  EXPECT_FALSE(verify_minisign(kPackage, b64(forged), s.public_key()).ok());
  EXPECT_TRUE(verify_minisign(kPackage, file, s.public_key()).ok());  // the plain file text serves too
  EXPECT_FALSE(verify_minisign(kPackage, "garbage", s.public_key()).ok());
  // An empty public key must refuse even a signature that is otherwise good.
  EXPECT_FALSE(verify_minisign(kPackage, s.sign(kPackage), "").ok());
}

TEST(UpdateVersions, SemanticOrder) {
  // Semantic-version rules are checked here. A leading v is accepted. A pre-release sorts below
  // its release. Numeric identifiers compare as numbers, so alpha.2 < alpha.10. A shorter
  // identifier list with the same start is lower, so alpha < alpha.1. Build metadata after + is
  // ignored.
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"0.1.10", "0.1.10", 0},  {"0.1.11", "0.1.10", 1}, {"0.1.9", "0.1.10", -1}, {"0.2.0", "0.1.10", 1},
      {"1.0.0", "0.99.99", 1},  {"v0.1.11", "0.1.10", 1}, {"0.1.10-beta.1", "0.1.10", -1},
      {"0.1.11-rc.1", "0.1.10", 1}, {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-beta", "1.0.0-alpha.5", 1}, {"0.1.10+build.5", "0.1.10", 0},
  };
  for (const auto& [a, b, want] : cases) EXPECT_EQ(compare_versions(a, b), want) << a << " vs " << b;
  // An empty string, fewer or more than three numbers, a non-numeric part and an empty pre-release
  // after "-" all give no answer rather than an order.
  for (const char* bad : {"", "1", "1.2", "1.2.x", "latest", "1.2.3.4", "1.2.3-"}) {
    EXPECT_FALSE(compare_versions(bad, "0.1.10").has_value()) << bad;
  }
}

TEST(UpdateEndpoint, PlaceholdersInBothForms) {
  EXPECT_EQ(fill_update_endpoint("https://x/api/update/{{target}}/{{arch}}/{{current_version}}", "0.1.10"),
            "https://x/api/update/linux/x86_64/0.1.10");
  // The placeholders must also be recognised when their braces are percent-encoded in either case.
  // Here a query string uses them as well.
  EXPECT_EQ(fill_update_endpoint("https://x/u/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?v=%7B%7Bcurrent_version%7D%7D", "0.1.10"),
            "https://x/u/linux/x86_64?v=0.1.10");
}

// The update server of a test: the check answer and the package bytes it serves.
struct UpdateServer {
  std::mutex mutex;
  test::HttpAnswer check{204, ""};
  std::string package = kPackage;
  // The mutex guards check and package: the test rewrites them between calls while this handler
  // reads them. Any path other than the package and the one check path gets a 404.
  test::LoopbackHttp http{[this](const test::HttpSeen& req) {
    std::lock_guard lock(mutex);
    if (req.target == "/pkg/torvane") return test::HttpAnswer{200, package, "application/octet-stream"};
    if (req.target == "/api/update/linux/x86_64/0.1.10") return check;
    return test::HttpAnswer{404, "{}"};
  }};
  void answer(int status, json body) {
    std::lock_guard lock(mutex);
    // A JSON string body is served as its raw text, which lets a test send a body that is not
    // JSON. Any other value is sent as its serialized JSON.
    check = test::HttpAnswer{status, body.is_string() ? body.get<std::string>() : body.dump()};
  }
  // The windows-x86_64 entry points to a 404 path and carries a bogus signature, so the test only
  // passes if the updater picks the linux-x86_64 entry.
  json release(const std::string& version, const std::string& signature) {
    return {{"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"windows-x86_64", {{"url", http.url("/pkg/other")}, {"signature", "x"}}},
              {"linux-x86_64", {{"url", http.url("/pkg/torvane")}, {"signature", signature}}}}}};
  }
};

struct UpdaterFixture : ::testing::Test {
  Signer signer;
  UpdateServer server;
  test::TempDir dir;
  fs::path target() { return dir.path() / "torvane"; }
  // An empty key means the fixture's own signer. The endpoint points at the loopback server's
  // check path for version 0.1.10.
  UpdaterFacility updater(std::string key = "") {
    UpdateSettings s;
    s.endpoint = "http://127.0.0.1:" + std::to_string(server.http.port()) +
                 "/api/update/{{target}}/{{arch}}/{{current_version}}";
    s.public_key = key.empty() ? signer.public_key() : key;
    s.current_version = "0.1.10";
    s.install_target = target().string();
    return UpdaterFacility(s);
  }
  // Every test starts with a known old target, so the test can tell whether anything replaced it.
  void SetUp() override { test::write_file(target(), "old torvane"); }
};

TEST_F(UpdaterFixture, NoContentSameAndOlderVersionsMeanNoUpdate) {
  auto u = updater();
  // The server starts out answering 204, which must give a null result, meaning no update.
  auto r = u.call("check", {{"timeout", 10000}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  for (const char* v : {"0.1.10", "0.1.9", "0.0.1"}) {
    server.answer(200, server.release(v, signer.sign(kPackage)));
    r = u.call("check", json::object());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->is_null()) << v;
  }
  // Without a newer release found by the last check, download_and_install must fail and leave the
  // target alone.
  EXPECT_FALSE(u.call("download_and_install", json::object()).ok());  // nothing was found
  EXPECT_EQ(test::read_file(target()), "old torvane");
}

TEST_F(UpdaterFixture, NewerSignedVersionIsVerifiedThenInstalled) {
  server.answer(200, server.release("0.2.0", signer.sign(kPackage)));
  auto u = updater();
  auto r = u.call("check", {{"timeout", 10000}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["version"], "0.2.0");
  EXPECT_EQ((*r)["currentVersion"], "0.1.10");
  EXPECT_EQ((*r)["notes"], "Fixes");
  EXPECT_EQ((*r)["date"], "2026-12-01T10:00:00Z");
  auto installed = u.call("download_and_install", json::object());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(test::read_file(target()), kPackage);
  struct stat st {};
  ::stat(target().c_str(), &st);
  // The installed file must end up with mode 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The check asked with our platform and version, once.
  auto seen = server.http.seen();
  // At least two requests are expected, the check and then the package. The first must be the
  // check.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/update/linux/x86_64/0.1.10");
}

TEST_F(UpdaterFixture, TopLevelUrlAndSignatureServeToo) {
  // Without a platforms map, the url and signature at the top level are used. This case also uses
  // the non-prehashed signature form.
  server.answer(200, json{{"version", "0.1.11"}, {"url", server.http.url("/pkg/torvane")}, {"signature", signer.sign(kPackage, false)}});
  auto u = updater();
  ASSERT_TRUE(u.call("check", json::object()).ok());
  ASSERT_TRUE(u.call("download", json::object()).ok());
  EXPECT_EQ(test::read_file(target()), "old torvane");  // download alone installs nothing
  ASSERT_TRUE(u.call("install", json::object()).ok());
  EXPECT_EQ(test::read_file(target()), kPackage);
}

TEST_F(UpdaterFixture, TamperedPackagesAndForeignSignaturesAreRefusedWithNothingWritten) {
  Signer stranger;
  struct Case {
    std::string served;
    std::string signature;
  };
  // In each case the package, the signature, or the key behind the signature does not match what
  // the updater checks.
  const std::vector<Case> cases = {
      {kPackage + "tampered", signer.sign(kPackage)},      // file changed after signing
      {kPackage, stranger.sign(kPackage)},                 // signed with another key
      {kPackage, "not a signature"},
  };
  for (const auto& c : cases) {
    server.answer(200, server.release("0.2.0", c.signature));
    {
      std::lock_guard lock(server.mutex);
      server.package = c.served;
    }
    // A fresh updater is made for each case, so no earlier download carries over.
    auto u = updater();
    ASSERT_TRUE(u.call("check", json::object()).ok());
    auto r = u.call("download_and_install", json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
    // After a refusal, install must also fail, which shows that nothing verified was kept for
    // later.
    EXPECT_FALSE(u.call("install", json::object()).ok());
    EXPECT_EQ(test::read_file(target()), "old torvane");
    // Only the original target may remain in the directory, so no partial or temporary download is
    // left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"torvane"});
  }
}

TEST_F(UpdaterFixture, UnknownPackageKindIsRefused) {
  const std::string script = "#!/bin/sh\necho not a program\n";
  {
    std::lock_guard lock(server.mutex);
    server.package = script;
  }
  // The script is signed correctly, so the refusal can only come from its content not matching a
  // known package kind.
  server.answer(200, server.release("0.2.0", signer.sign(script)));
  auto u = updater();
  ASSERT_TRUE(u.call("check", json::object()).ok());
  auto r = u.call("download_and_install", json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("unknown package kind"), std::string::npos) << r.error();
  EXPECT_EQ(test::read_file(target()), "old torvane");
}

TEST_F(UpdaterFixture, FailedChecks) {
  // The failing answers are: a server error; a body that is not JSON; no version; a version that
  // is not semantic; no entry for this platform; a platform entry without a signature; and no url
  // or signature at all.
  const std::vector<std::pair<int, json>> answers = {
      {500, json{{"error", "down"}}},
      {200, json("<html>not json</html>")},
      {200, json{{"notes", "no version"}}},
      {200, json{{"version", "soon"}, {"url", "u"}, {"signature", "s"}}},
      {200, json{{"version", "0.2.0"}, {"platforms", {{"darwin-aarch64", {{"url", "u"}, {"signature", "s"}}}}}}},
      {200, json{{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}}},
      {200, json{{"version", "0.2.0"}}},
  };
  auto u = updater();
  for (const auto& [status, body] : answers) {
    server.answer(status, body);
    EXPECT_FALSE(u.call("check", json::object()).ok()) << status << " " << body.dump();
  }
  // No public key is configured, so the check must fail before any request, with a message about
  // the key.
  UpdateSettings none;
  none.endpoint = "https://updates.invalid/{{target}}";
  none.current_version = "0.1.10";
  auto r = UpdaterFacility(none).call("check", json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("public key"), std::string::npos);
  UpdateSettings plain = none;
  plain.public_key = signer.public_key();
  // A plain http endpoint on a host other than loopback must be refused.
  plain.endpoint = "http://updates.example.com/{{target}}";
  EXPECT_FALSE(UpdaterFacility(plain).call("check", json::object()).ok());  // https only off loopback
}

TEST_F(UpdaterFixture, ServerThatNeverAnswersFailsWithinTheTimeout) {
  {
    std::lock_guard lock(server.mutex);
    // With never set, the server holds the check request without answering.
    server.check.never = true;
  }
  auto u = updater();
  const auto start = std::chrono::steady_clock::now();
  auto r = u.call("check", {{"timeout", 1500}});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok());
  // The elapsed time must be close to the 1500 ms time-out. The 1400 ms lower bound shows the
  // check waited, and the 5 s upper bound shows it did not hang.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_GE(took, std::chrono::milliseconds(1400));
}

}  // namespace
