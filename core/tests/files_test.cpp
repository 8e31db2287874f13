// The content hash, read_file and the PDF picker.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "pdf/content_hash.hpp"
#include "src/lib/dialogs.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class FakeDialogs : public DialogService {
 public:
  bool message(const MessageOptions&) override { return false; }
  std::vector<std::string> open_files(const std::string& title, const std::vector<FileFilter>& filters,
                                      bool multiple) override {
    ++calls;
    last_title = title;
    last_filters = filters;
    last_multiple = multiple;
    return answer;
  }
  std::optional<std::string> save_file(const std::string&, const std::string&, const std::vector<FileFilter>&) override {
    return std::nullopt;
  }

  std::vector<std::string> answer;
  int calls = 0;
  std::string last_title;
  std::vector<FileFilter> last_filters;
  bool last_multiple = false;
};

class AppWithDialogs : public test::TestApp {
 public:
  DialogService* dialogs() override { return &fake; }
  FakeDialogs fake;
};

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app));
    auto c = db::open(app);
    ASSERT_TRUE(c) << c.error();
    conn.emplace(std::move(*c));
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path p = app.root() / "files" / name;
    test::write_file(p, bytes);
    return p;
  }
  std::string add(const fs::path& p) {
    auto r = commands::add_pdf(app, p.string());
    EXPECT_TRUE(r) << r.error();
    return json::parse(*r)["id"];
  }
  std::optional<std::string> stored_hash(const std::string& id) {
    auto r = conn->query_text("SELECT content_hash FROM pdfs WHERE id = ?1", id);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  }

  AppWithDialogs app;
  std::optional<db::Connection> conn;
};

// What the system's own tool prints for the file.
std::string sha256sum(const fs::path& p) {
  const std::string cmd = "sha256sum '" + p.string() + "'";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (pipe == nullptr) return "";
  char buf[65] = {};
  const std::size_t n = std::fread(buf, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(buf, n);
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST_F(FilesTest, HashEqualsTheSystemToolsDigestAtPieceBoundaries) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                           std::size_t{3 * 65536 + 17}}) {
    const fs::path p = file("f" + std::to_string(size) + ".pdf", random_bytes(size, static_cast<unsigned>(size)));
    const std::string id = add(p);
    auto hash = commands::update_pdf_content_hash(app, id, p.string());
    ASSERT_TRUE(hash) << hash.error();
    EXPECT_EQ(*hash, sha256sum(p)) << size;
    EXPECT_EQ(hash->size(), 64u);
    EXPECT_EQ(hash->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(stored_hash(id), *hash);
  }
  EXPECT_EQ(*pdf::content_hash_of_file(file("empty", "")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(FilesTest, HashDependsOnTheBytesAlone) {
  const std::string bytes = random_bytes(100000, 7);
  const fs::path a = file("a.pdf", bytes), b = file("copy of a.pdf", bytes);
  const std::string ida = add(a), idb = add(b);
  const std::string ha = *commands::update_pdf_content_hash(app, ida, a.string());
  EXPECT_EQ(*commands::update_pdf_content_hash(app, ida, a.string()), ha);
  EXPECT_EQ(*commands::update_pdf_content_hash(app, idb, b.string()), ha);

  // A changed byte changes the hash, and a second call overwrites the stored one.
  std::string changed = bytes;
  changed[50000] = static_cast<char>(changed[50000] ^ 1);
  test::write_file(a, changed);
  const std::string h2 = *commands::update_pdf_content_hash(app, ida, a.string());
  EXPECT_NE(h2, ha);
  EXPECT_EQ(stored_hash(ida), h2);
  EXPECT_EQ(stored_hash(idb), ha);
}

TEST_F(FilesTest, UnreadableFilesAnswerTheFileSystemErrorAndStoreNothing) {
  const fs::path p = file("gone.pdf", "x");
  const std::string id = add(p);
  ASSERT_TRUE(commands::update_pdf_content_hash(app, id, p.string()));
  const auto before = stored_hash(id);
  fs::remove(p);
  auto r = commands::update_pdf_content_hash(app, id, p.string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(stored_hash(id), before);

  const fs::path dir = app.root() / "files" / "folder.pdf";
  fs::create_directories(dir);
  const std::string dir_id = add(dir);
  auto d = commands::update_pdf_content_hash(app, dir_id, dir.string());
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "Is a directory (os error 21)");
  EXPECT_EQ(stored_hash(dir_id), std::nullopt);
}

TEST_F(FilesTest, HashIsOnlyTakenOfThePdfsOwnStoredFile) {
  const fs::path mine = file("mine.pdf", "mine"), other = file("other.pdf", "other");
  const std::string id = add(mine);
  auto wrong = commands::update_pdf_content_hash(app, id, other.string());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "the path is not the stored file of PDF " + id);
  EXPECT_EQ(stored_hash(id), std::nullopt);

  auto unknown = commands::update_pdf_content_hash(app, "ghost", mine.string());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "no PDF with id ghost");
  EXPECT_EQ(*conn->query_int("SELECT COUNT(*) FROM pdfs WHERE content_hash IS NOT NULL"), 0);
}

TEST_F(FilesTest, ReadFileAnswersTheLibraryFilesBytes) {
  std::string all = "%PDF-1.7\n";
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string bytes = all + random_bytes(300000, 3);
  const fs::path late = file("late header.pdf", std::string(1019, ' ') + "%PDF-1.4 rest");
  const fs::path p = file("doc.pdf", bytes), empty = file("empty.pdf", "");
  add(p);
  add(empty);
  add(late);
  EXPECT_TRUE(commands::read_file(app, late.string()));
  auto r = commands::read_file(app, p.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(std::string(r->begin(), r->end()), bytes);
  auto e = commands::read_file(app, empty.string());
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->empty());

  // Trashed PDFs are still the library's.
  ASSERT_TRUE(conn->execute("UPDATE pdfs SET deleted_at = 'now'"));
  EXPECT_TRUE(commands::read_file(app, p.string()));

  // Through the bridge the answer is the raw bytes.
  const Reply reply = dispatch(app, "read_file", *parse_payload(json{{"path", p.string()}}.dump(), false));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.kind, ReplyKind::Bytes);
  EXPECT_EQ(reply.body, bytes);
}

TEST_F(FilesTest, ReadFileRefusesEverythingButTheLibrarysRegularFiles) {
  const fs::path outside = file("outside.pdf", "secret");
  const fs::path dir = app.root() / "files" / "dir.pdf";
  fs::create_directories(dir);
  const fs::path fifo = app.root() / "files" / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path missing = app.root() / "files" / "missing.pdf";
  const fs::path key = file("id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n...");
  const fs::path too_late = file("too late.pdf", std::string(1020, ' ') + "%PDF-1.4");
  add(dir);
  add(fifo);
  add(missing);
  add(key);
  add(too_late);
  const std::string db_file = (*app.app_data_dir() / "torvane.db").string();

  const std::pair<std::string, std::string> cases[] = {
      {outside.string(), "not a file of the library: " + outside.string()},
      {db_file, "not a file of the library: " + db_file},
      {"/etc/passwd", "not a file of the library: /etc/passwd"},
      {dir.string(), "not a regular file: " + dir.string()},
      {fifo.string(), "not a regular file: " + fifo.string()},
      {missing.string(), "No such file or directory (os error 2)"},
      {key.string(), "not a PDF file: " + key.string()},
      {too_late.string(), "not a PDF file: " + too_late.string()},
  };
  for (const auto& [path, error] : cases) {
    auto r = commands::read_file(app, path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), error);
  }
  // Adding a private file to the library first does not open it to the page.
  add(db_file);
  auto r = commands::read_file(app, db_file);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "not a PDF file: " + db_file);
}

TEST_F(FilesTest, PickerOffersPdfsAndAnswersTheChosenPaths) {
  app.fake.answer = {"/home/ann/a.pdf", "/home/ann/b c.pdf", "/home/ann/\xC3\xA9.pdf"};
  auto r = commands::open_file_dialog(app);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, app.fake.answer);
  ASSERT_EQ(app.fake.last_filters.size(), 1u);
  EXPECT_EQ(app.fake.last_filters[0].name, "PDF Files");
  EXPECT_EQ(app.fake.last_filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_TRUE(app.fake.last_multiple);

  app.fake.answer = {};
  EXPECT_TRUE(commands::open_file_dialog(app)->empty());

  // Bytes of a file name that are no UTF-8 become U+FFFD.
  app.fake.answer = {"/tmp/bad\xFF\xFEname.pdf"};
  EXPECT_EQ(*commands::open_file_dialog(app), std::vector<std::string>{"/tmp/bad\xEF\xBF\xBD\xEF\xBF\xBDname.pdf"});

  const Reply reply = dispatch(app, "open_file_dialog", *parse_payload("{}", false));
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.kind, ReplyKind::Paths);
}

TEST(FilesWithoutDesktop, PickerAnswersNothingWithoutADialogService) {
  test::TestApp app;
  auto r = commands::open_file_dialog(app);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

}  // namespace
}  // namespace torvane
