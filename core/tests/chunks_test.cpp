// Chunk storage: the all-or-nothing batch, embedding bytes, the two chunk lists, the ingestion
// status; and page texts read natively from PDFs the tests write.
#include <gtest/gtest.h>

// qpdf's smart-pointer transition: plain std::shared_ptr everywhere.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "pdf/text_extract.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using nlohmann::json;

// Each test gets two PDF rows with chunk_count 0 and a fixed ingested_at time, which the ingestion
// test compares against.
class ChunksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_setup(app).ok());
    add_pdf_row("pdf-a", "/docs/a.pdf");
    add_pdf_row("pdf-b", "/docs/b.pdf");
  }

  // filename and filepath both receive the same path through bound parameters.
  void add_pdf_row(const std::string& id, const std::string& path) {
    auto c = db::open(app);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute("INSERT INTO pdfs (id, filename, filepath, chunk_count, ingested_at) "
                           "VALUES (?1, ?2, ?3, 0, '2024-01-01T00:00:00+00:00')",
                           id, path, path)
                    .ok());
  }

  std::int64_t count(const std::string& sql) {
    auto c = db::open(app);
    return c->query_int(sql)->value_or(-1);
  }

  // Goes through dispatch with a JSON object, so the bridge's decoding and answer encoding are
  // exercised, unlike the direct commands:: calls.
  Reply call(const std::string& name, const json& args) {
    Payload p;
    p.args = args;
    return dispatch(app, name, p);
  }

  test::TestApp app;
};

// The parameter order puts the embedding before page and content, while ChunkInput is built in its
// own order: id, source, index, page, content, embedding.
ChunkInput chunk(std::string id, std::string source, std::int64_t index, std::vector<float> emb = {},
                 std::int64_t page = 1, std::string content = "text") {
  return ChunkInput{std::move(id), std::move(source), index, page, std::move(content), std::move(emb)};
}

// Each float is stored as four little-endian bytes: 1.0f is 00 00 80 3F and -2.0f is 00 00 00 C0.
// An empty embedding is stored as an empty blob, not NULL, and source_type defaults to "pdf".
// get_all_chunks answers the raw byte values, such as [0,0,128,63], not the floats.
TEST_F(ChunksTest, EmbeddingsAreStoredAsLittleEndianFloatBytesAndAnsweredAsByteValues) {
  ASSERT_TRUE(commands::store_chunks(app, {chunk("c1", "pdf-a", 0, {1.0f}), chunk("c2", "pdf-a", 1, {1.0f, -2.0f}),
                                           chunk("c3", "pdf-a", 2, {})})
                  .ok());
  {
    auto c = db::open(app);
    auto st = c->prepare("SELECT typeof(embedding), hex(embedding), source_type FROM chunks ORDER BY chunk_index");
    std::vector<std::string> rows;
    // step yields true for each row and false once the rows are exhausted.
    while (*st->step()) {
      const auto r = st->row();
      rows.push_back(*r.text(0) + ":" + *r.text(1) + ":" + *r.text(2));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"blob:0000803F:pdf", "blob:0000803F000000C0:pdf", "blob::pdf"}));
  }
  auto all = commands::get_all_chunks(app);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(*all,
            R"([{"id":"c1","source_id":"pdf-a","page":1,"content":"text","embedding":[0,0,128,63]},)"
            R"({"id":"c2","source_id":"pdf-a","page":1,"content":"text","embedding":[0,0,128,63,0,0,0,192]},)"
            R"({"id":"c3","source_id":"pdf-a","page":1,"content":"text","embedding":[]}])");
}

// A blob with every byte value comes back as 256 numbers from 0 to 255. A NULL embedding answers
// [], a negative page passes through, and escaped content survives a JSON round trip.
TEST_F(ChunksTest, EveryByteValueAndAwkwardTextRoundTrips) {
  // A blob of all 256 byte values, a NULL embedding and text that needs escaping.
  {
    auto c = db::open(app);
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(c->execute("INSERT INTO chunks (id, source_id, chunk_index, page, content, embedding, created_at) "
                           "VALUES ('x', 'pdf-a', 0, 3, ?1, ?2, 't')",
                           std::string("q\"\\\n\x01 é"), db::Blob{all})
                    .ok());
    ASSERT_TRUE(c->execute("INSERT INTO chunks (id, source_id, chunk_index, page, content, embedding, created_at) "
                           "VALUES ('y', 'pdf-a', 1, -4, '', NULL, 't')")
                    .ok());
  }
  auto text = commands::get_all_chunks(app);
  ASSERT_TRUE(text.ok());
  const json parsed = json::parse(*text);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["content"], "q\"\\\n\x01 é");
  ASSERT_EQ(parsed[0]["embedding"].size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(parsed[0]["embedding"][i], i);
  EXPECT_EQ(parsed[1]["page"], -4);
  EXPECT_EQ(parsed[1]["embedding"], json::array());
}

// Rows list by source and then by index, so a store order of b1, a2, b0, a0 lists as a0, a2, b0,
// b1. Chunks of a PDF with deleted_at set are still listed. Rows that cannot be read are skipped,
// and a fresh database answers "[]".
TEST_F(ChunksTest, AllChunksGroupBySourceInIndexOrderIncludingTrashedPdfsAndSkipUnreadableRows) {
  ASSERT_TRUE(commands::store_chunks(app, {chunk("b1", "pdf-b", 1), chunk("a2", "pdf-a", 2), chunk("b0", "pdf-b", 0),
                                           chunk("a0", "pdf-a", 0)})
                  .ok());
  {
    auto c = db::open(app);
    ASSERT_TRUE(c->execute("UPDATE pdfs SET deleted_at = 'now' WHERE id = 'pdf-b'").ok());
    // Rows the record cannot hold: a text embedding, a real page, invalid UTF-8 content.
    ASSERT_TRUE(c->execute("INSERT INTO chunks (id, source_id, chunk_index, page, content, embedding, created_at) "
                           "VALUES ('bad1', 'pdf-a', 5, 1, 'c', 'not bytes', 't'), "
                           "('bad2', 'pdf-a', 6, 1.5, 'c', NULL, 't'), "
                           "('bad3', 'pdf-a', 7, 1, CAST(X'FF' AS TEXT), NULL, 't')")
                    .ok());
  }
  auto text = commands::get_all_chunks(app);
  ASSERT_TRUE(text.ok());
  std::vector<std::string> ids;
  for (const auto& c : json::parse(*text)) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"a0", "a2", "b0", "b1"}));
  // A separate app whose database holds no chunks.
  test::TestApp empty;
  ASSERT_TRUE(app_setup(empty).ok());
  EXPECT_EQ(*commands::get_all_chunks(empty), "[]");
}

// Storing an existing id replaces every column, including created_at, which is first set to a
// marker so the change is visible.
TEST_F(ChunksTest, StoringAnIdAgainReplacesTheRowWithItsCreationTime) {
  ASSERT_TRUE(commands::store_chunks(app, {chunk("c1", "pdf-a", 0, {1.0f}, 1, "old")}).ok());
  auto c = db::open(app);
  ASSERT_TRUE(c->execute("UPDATE chunks SET created_at = 'long ago'").ok());
  ASSERT_TRUE(commands::store_chunks(app, {chunk("c1", "pdf-b", 4, {}, 9, "new")}).ok());
  auto st = c->prepare("SELECT source_id, chunk_index, page, content, length(embedding), created_at FROM chunks");
  ASSERT_TRUE(*st->step());
  const auto r = st->row();
  EXPECT_EQ(*r.text(0), "pdf-b");
  EXPECT_EQ(*r.integer(1), 4);
  EXPECT_EQ(*r.integer(2), 9);
  EXPECT_EQ(*r.text(3), "new");
  // length() of an empty blob is 0, which shows the new empty embedding replaced the old one.
  EXPECT_EQ(*r.integer(4), 0);
  EXPECT_NE(*r.text(5), "long ago");
  EXPECT_FALSE(*st->step());
}

// An empty batch succeeds without writing. Five chunks stored in one call all share a single
// created_at.
TEST_F(ChunksTest, ABatchSharesOneCreationTimeAndAnEmptyBatchWritesNothing) {
  ASSERT_TRUE(commands::store_chunks(app, {}).ok());
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
  std::vector<ChunkInput> five;
  for (int i = 0; i < 5; ++i) five.push_back(chunk("c" + std::to_string(i), "pdf-a", i, {0.5f, 0.25f}));
  ASSERT_TRUE(commands::store_chunks(app, five).ok());
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 5);
  EXPECT_EQ(count("SELECT count(DISTINCT created_at) FROM chunks"), 1);
}

// The trigger aborts the third insert. Its message is returned unchanged, the first two inserts
// roll back, and only the earlier "kept" row remains.
TEST_F(ChunksTest, AFailingInsertRollsBackTheWholeBatch) {
  ASSERT_TRUE(commands::store_chunks(app, {chunk("kept", "pdf-a", 0)}).ok());
  {
    auto c = db::open(app);
    ASSERT_TRUE(c->execute("CREATE TRIGGER refuse BEFORE INSERT ON chunks WHEN NEW.id = 'third' "
                           "BEGIN SELECT RAISE(ABORT, 'third chunk refused'); END")
                    .ok());
  }
  auto r = commands::store_chunks(app, {chunk("first", "pdf-a", 1), chunk("second", "pdf-a", 2),
                                        chunk("third", "pdf-a", 3), chunk("fourth", "pdf-a", 4)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "third chunk refused");
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE id = 'kept'"), 1);
  // The connection left no transaction open behind it: a new batch commits.
  ASSERT_TRUE(commands::store_chunks(app, {chunk("later", "pdf-a", 5)}).ok());
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 2);
}

// Each call sends a good record followed by a bad one, and nothing is stored, because decoding
// refuses the whole list before the body runs. For two of the cases only the common prefix of the
// text is checked.
TEST_F(ChunksTest, ABadRecordRefusesTheWholeCallBeforeAnythingIsWritten) {
  const json good = {{"id", "g"}, {"source_id", "pdf-a"}, {"chunk_index", 0}, {"page", 1}, {"content", "t"},
                     {"embedding", {1.0}}};
  struct Case {
    const char* what;
    json bad;
    std::string error;
  };
  // Each bad copy gets its own id, so it differs from the good record in one field besides the id.
  json fraction = good, null_elem = good, missing = good;
  fraction["id"] = "f";
  fraction["page"] = 1.5;
  null_elem["id"] = "n";
  null_elem["embedding"] = json::array({1.0, nullptr});
  missing.erase("content");
  const Case cases[] = {
      {"fractional page", fraction, "invalid args `chunks` for command `store_chunks`: "},
      {"null in embedding", null_elem, "invalid args `chunks` for command `store_chunks`: "},
      {"missing content", missing, "invalid args `chunks` for command `store_chunks`: missing field `content`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = call("store_chunks", {{"chunks", json::array({good, c.bad})}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.starts_with(c.error)) << r.body;
    EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
  }
  Reply ok = call("store_chunks", {{"chunks", json::array({good})}});
  EXPECT_TRUE(ok.ok) << ok.body;
  // A successful store answers null through the dispatcher.
  EXPECT_EQ(ok.kind, ReplyKind::Null);
  Reply listed = call("get_all_chunks", json::object());
  EXPECT_EQ(json::parse(listed.body), R"([{"id":"g","source_id":"pdf-a","page":1,"content":"t","embedding":[0,0,128,63]}])");
}

// The per-PDF list carries only chunk_index, page and content, in index order, and leaves out
// other PDFs' chunks. An unknown id answers "[]".
TEST_F(ChunksTest, ChunksForOnePdfComeInIndexOrderWithoutEmbeddings) {
  EXPECT_EQ(*commands::get_chunks_for_pdf(app, "pdf-a"), "[]");
  ASSERT_TRUE(commands::store_chunks(app, {chunk("a2", "pdf-a", 2, {1.0f}, 3, "two"), chunk("b0", "pdf-b", 0),
                                           chunk("a0", "pdf-a", 0, {}, 1, "zero"), chunk("a1", "pdf-a", 1, {}, 2, "one")})
                  .ok());
  EXPECT_EQ(*commands::get_chunks_for_pdf(app, "pdf-a"),
            R"([{"chunk_index":0,"page":1,"content":"zero"},{"chunk_index":1,"page":2,"content":"one"},)"
            R"({"chunk_index":2,"page":3,"content":"two"}])");
  EXPECT_EQ(*commands::get_chunks_for_pdf(app, "unknown"), "[]");
}

// Deletion matches source_id only. Running it again when nothing is left still succeeds.
TEST_F(ChunksTest, DeletingChunksTouchesOnlyThatPdf) {
  ASSERT_TRUE(commands::store_chunks(app, {chunk("a0", "pdf-a", 0), chunk("a1", "pdf-a", 1), chunk("b0", "pdf-b", 0)})
                  .ok());
  ASSERT_TRUE(commands::delete_chunks_for_pdf(app, "pdf-a").ok());
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE source_id = 'pdf-a'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE source_id = 'pdf-b'"), 1);
  EXPECT_TRUE(commands::delete_chunks_for_pdf(app, "pdf-a").ok());  // nothing left: still fine
}

// The update sets chunk_count and replaces ingested_at with a current, nanosecond-precision time.
// It leaves other PDFs alone and succeeds even when no row matches.
TEST_F(ChunksTest, IngestionStatusSetsTheCountAndMovesTheTime) {
  ASSERT_TRUE(commands::update_pdf_ingestion_status(app, "pdf-a", 42).ok());
  auto c = db::open(app);
  EXPECT_EQ(c->query_int("SELECT chunk_count FROM pdfs WHERE id = 'pdf-a'")->value_or(-1), 42);
  const auto at = c->query_text("SELECT ingested_at FROM pdfs WHERE id = 'pdf-a'")->value_or("");
  // Comparing the texts works as a time order because both start with the year and use the same
  // field order.
  EXPECT_GT(at, std::string("2024-01-01T00:00:00+00:00"));
  EXPECT_EQ(at.size(), std::string("2025-03-01T09:30:00.123456789+00:00").size());
  EXPECT_EQ(c->query_text("SELECT ingested_at FROM pdfs WHERE id = 'pdf-b'")->value_or(""),
            "2024-01-01T00:00:00+00:00");
  EXPECT_TRUE(commands::update_pdf_ingestion_status(app, "no-such-pdf", 3).ok());
}

// Replacing the data folder with a plain file makes opening the database fail. The database's own
// message is passed back, both for reads and for stores.
TEST_F(ChunksTest, CommandsFailWithTheDatabaseTextWhenTheFileCannotBeOpened) {
  std::filesystem::remove_all(*app.app_data_dir());
  test::write_file(*app.app_data_dir(), "not a folder");  // the data folder is a plain file now
  auto r = commands::get_all_chunks(app);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("unable to open database file")) << r.error();
  EXPECT_FALSE(commands::store_chunks(app, {chunk("c", "p", 0)}).ok());
}

// ---- native page text -----------------------------------------------------------------------

// Pages with the given content streams; an empty stream makes a blank page. Fonts and one
// small image are always in the resources.
void write_pdf(const std::filesystem::path& path, const std::vector<std::string>& contents) {
  // One font object and one image stream are shared by every page's resources. Each page gets its
  // own content stream, and addPage with false appends each page after the previous ones.
  QPDF pdf;
  pdf.emptyPDF();
  auto font = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  // The dictionary declares a 1 by 1 RGB image at 8 bits per component, which needs exactly these
  // 3 bytes of data.
  auto image = QPDFObjectHandle::newStream(&pdf, std::string("\x80\x40\x20", 3));
  image.replaceDict(QPDFObjectHandle::parse(
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
  QPDFPageDocumentHelper pages(pdf);
  for (const auto& content : contents) {
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    auto resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    resources.getKey("/XObject").replaceKey("/Im1", image);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    pages.addPage(QPDFPageObjectHelper(page), false);
  }
  QPDFWriter w(pdf, path.string().c_str());
  w.write();
}

// Positions are truncated to whole numbers. The text goes inside the parentheses unescaped, so
// callers pass only text without parentheses or backslashes.
std::string text_at(double x, double y, const std::string& s) {
  return "BT /F1 12 Tf " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
         " Td (" + s + ") Tj ET\n";
}

// Pages are numbered from 1. Two lines on one page are joined by a single blank, and runs of
// spaces collapse. Both a blank page and an image-only page give "". extract_pdf_text answers the
// same pages as a JSON array.
TEST(PdfText, PagesComeInOrderWithNormalisedTextAndBlankPagesEmpty) {
  test::TempDir dir;
  const auto path = dir.path() / "three pages.pdf";
  write_pdf(path, {
                      text_at(72, 720, "Hello   world") + text_at(72, 700, "second line"),
                      "",
                      "q 100 0 0 100 72 600 cm /Im1 Do Q\n",  // an image and no text
                      text_at(72, 720, "Page four"),
                  });
  auto pages = pdf::extract_page_texts(path.string());
  ASSERT_TRUE(pages.ok()) << pages.error();
  ASSERT_EQ(pages->size(), 4u);
  EXPECT_EQ((*pages)[0].page, 1);
  EXPECT_EQ((*pages)[0].text, "Hello world second line");
  EXPECT_EQ((*pages)[1].text, "");
  EXPECT_EQ((*pages)[2].text, "");
  EXPECT_EQ((*pages)[3].page, 4);
  EXPECT_EQ((*pages)[3].text, "Page four");

  auto answer = commands::extract_pdf_text(path.string());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer,
            R"([{"page":1,"text":"Hello world second line"},{"page":2,"text":""},{"page":3,"text":""},)"
            R"({"page":4,"text":"Page four"}])");
}

// Failures to open the file carry the operating system's message and error number. A text file and
// a truncated PDF both give the same read error.
TEST(PdfText, FilesThatCannotBeReadRejectWithTextsNamingThem) {
  test::TempDir dir;
  const auto missing = (dir.path() / "missing.pdf").string();
  const auto text_file = dir.path() / "notes.pdf";
  test::write_file(text_file, "just some words, no PDF here\n");
  const auto truncated = dir.path() / "truncated.pdf";
  test::write_file(truncated, "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {missing, "cannot open PDF file " + missing + ": No such file or directory (os error 2)"},
      {dir.path().string(), "cannot open PDF file " + dir.path().string() + ": Is a directory (os error 21)"},
      {text_file.string(),
       "cannot read PDF file " + text_file.string() + ": not a PDF document or damaged beyond repair"},
      {truncated.string(),
       "cannot read PDF file " + truncated.string() + ": not a PDF document or damaged beyond repair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = commands::extract_pdf_text(c.path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

// Every run of white space, including Unicode spaces such as the no-break, em and ideographic
// space and the line separator, becomes one blank, and the ends are trimmed. A zero-width space is
// kept, and an invalid byte becomes U+FFFD (EF BF BD).
TEST(PdfText, WhiteSpaceRunsBecomeSingleBlanks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\n  b\tc ", "a b c"},
      {"", ""},
      {" \t\r\n\f\v ", ""},
      {"  lead and trail  ", "lead and trail"},
      {"nbsp\xC2\xA0here\xE2\x80\x83" "em\xE3\x80\x80ideo\xE2\x80\xA8sep", "nbsp here em ideo sep"},
      {"no\xE2\x80\x8Bsplit", "no\xE2\x80\x8Bsplit"},  // zero-width space is not white space
      {"caf\xC3\xA9  \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"bad\xFF byte", "bad\xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(pdf::normalize_whitespace(c.in), c.out);
  }
}

}  // namespace
}  // namespace torvane
