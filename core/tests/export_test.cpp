// The annotated-PDF export: the annotations and page content it writes, read back with qpdf,
// checked with `qpdf --check` and read and rendered by poppler.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/setup.hpp"
#include "pdf/annotated_export.hpp"
#include "support/fake_dialogs.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

using QOH = QPDFObjectHandle;

// A program with its database set up and a save dialog that answers as told.
class ExportApp : public test::DialogApp {
 public:
  // Throws when setup fails, so no test runs against a database that was not set up.
  ExportApp() {
    if (!app_setup(*this)) throw std::runtime_error("setup failed");
  }

  // A failed ASSERT inside this void helper ends only the helper, not the calling test. The
  // failing statement is printed with the error.
  void sql(const std::string& statement) {
    auto c = db::open(*this);
    ASSERT_TRUE(c) << c.error();
    auto r = c->execute_batch(statement);
    ASSERT_TRUE(r) << r.error() << "\n" << statement;
  }
  // The default file name matches the fixture's name, so the preset export name "Lecture
  // 3-annotated.pdf" is derived from it.
  void add_pdf(const std::string& id, const std::filesystem::path& file, const std::string& name = "Lecture 3.pdf") {
    auto c = db::open(*this);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->execute("INSERT INTO pdfs (id, filename, filepath) VALUES (?1, ?2, ?3)", id, name, file.string()));
  }
  // The box is x, y, w, h in the order of the position columns. rects is stored as raw JSON text,
  // or NULL when absent. A deleted highlight gets a non-NULL deleted_at marker, and the export
  // must leave it out. The text and creation time are fixed placeholders.
  void add_highlight(const std::string& pdf, int page, const std::string& color, std::array<double, 4> box,
                     std::optional<std::string> rects = std::nullopt, bool deleted = false) {
    auto c = db::open(*this);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->execute(
        "INSERT INTO highlights (id, pdf_id, page, color, selected_text, position_x, position_y, position_w, "
        "position_h, created_at, rects, deleted_at) VALUES (?1, ?2, ?3, ?4, 't', ?5, ?6, ?7, ?8, 'c', ?9, ?10)",
        db::new_id(), pdf, page, color, box[0], box[1], box[2], box[3], rects,
        deleted ? std::optional<std::string>("d") : std::nullopt));
  }
  // Points are stored as raw text, so a test can insert malformed JSON and check that the export
  // skips it.
  void add_drawing(const std::string& pdf, int page, const std::string& tool, const std::string& points,
                   double width = 2.0, const std::string& color = "#ff0000") {
    auto c = db::open(*this);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->execute("INSERT INTO drawings (id, pdf_id, page, tool_type, color, stroke_width, points, "
                           "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'c')",
                           db::new_id(), pdf, page, tool, color, width, points));
  }
  // The box is x, y, width, height, in the order of the position columns.
  void add_text_box(const std::string& pdf, int page, const std::string& content, std::array<double, 4> box,
                    double font_size = 14, const std::string& color = "#1a1a1a") {
    auto c = db::open(*this);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->execute("INSERT INTO text_boxes (id, pdf_id, page, content, position_x, position_y, width, "
                           "height, font_size, color, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                           "?8, ?9, ?10, 'c', 'u')",
                           db::new_id(), pdf, page, content, box[0], box[1], box[2], box[3], font_size, color));
  }
};

// The three flags select highlights, drawings and text boxes, and all are on by default. On
// success the result is the written path, or "" when the dialog was cancelled.
Result<std::string> run_export(ExportApp& app, const std::string& id, bool h = true, bool d = true, bool t = true) {
  return commands::export_annotated_pdf(app, id, h, d, t);
}

// ---- reading the result back --------------------------------------------------------------

struct Output {
  // Warnings are suppressed so that recoverable problems in the file do not print. Reading a file
  // qpdf cannot parse throws.
  explicit Output(const std::filesystem::path& p) {
    q.setSuppressWarnings(true);
    q.processFile(p.c_str());
  }
  // Pages are numbered from 1. at() throws when n is outside the document.
  QOH page(int n) { return q.getAllPages().at(static_cast<std::size_t>(n - 1)); }
  QPDF q;
};

// Returns the reals exactly as their digits were written in the file, so checks compare the
// written form rather than a parsed double. Any non-real, such as an integer, becomes a marker
// string that fails every comparison.
std::vector<std::string> real_texts(QOH array) {
  std::vector<std::string> out;
  for (auto& item : array.getArrayAsVector()) out.push_back(item.isReal() ? item.getRealValue() : "not a real: " + item.unparse());
  return out;
}

// Integers and reals alike become doubles here, for checks where the written form does not matter.
std::vector<double> numbers(QOH array) {
  std::vector<double> out;
  for (auto& item : array.getArrayAsVector()) out.push_back(item.getNumericValue());
  return out;
}

// Takes the stream bytes without applying filters. The added streams carry no /Filter, so for them
// these bytes are the content itself.
std::string stream_text(QOH stream) {
  auto buf = stream.getRawStreamData();
  return {reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize()};
}

// qpdf --check exits non-zero on structural errors, and its output is shown when it does.
void expect_valid(const std::filesystem::path& p) {
  auto check = test::run_tool("qpdf --check " + test::quoted(p));
  EXPECT_EQ(check.status, 0) << check.out;
}

// Extracts one page only; "-" sends the text to standard output.
std::string page_text(const std::filesystem::path& p, int page) {
  return test::run_tool("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                        test::quoted(p) + " -")
      .out;
}

// A highlight's translucent yellow over white: red stays high, blue drops.
bool tinted_yellow(const std::array<int, 3>& px) { return px[0] > 200 && px[2] < 200; }
// White means all three channels are above 245.
bool white(const std::array<int, 3>& px) { return px[0] > 245 && px[1] > 245 && px[2] > 245; }

// Each test gets a fresh program and database. The two folders hold the source PDF and the export.
class ExportTest : public ::testing::Test {
 protected:
  std::filesystem::path src() const { return app.root() / "in" / "Lecture 3.pdf"; }
  std::filesystem::path out() const { return app.root() / "out" / "Lecture 3-annotated.pdf"; }
  void SetUp() override {
    std::filesystem::create_directories(app.root() / "in");
    std::filesystem::create_directories(app.root() / "out");
    // The fake save dialog returns this path unless a test sets another answer.
    app.fake.answer = out().string();
  }
  // Writes the fixture PDF and registers it as "p1", the id that every export below uses.
  void make(const std::vector<test::FixturePage>& pages, test::FixtureOptions o = {}) {
    test::write_fixture_pdf(src(), pages, o);
    app.add_pdf("p1", src());
  }
  ExportApp app;
};

// ---- pure parts ---------------------------------------------------------------------------

TEST(ExportParts, ParseHexColor) {
  // The cases pin down the rules. All leading '#' are stripped, and the next three two-character
  // pairs are read as hex. A pair that is missing, cannot be read, or is negative gives 1.0 for
  // its channel. Uppercase digits are read, characters after the sixth are ignored, and a leading
  // '+' still parses, as "+f" giving 15 shows.
  const struct {
    const char* text;
    double r, g, b;
  } cases[] = {
      {"#1a1a1a", 26 / 255.0, 26 / 255.0, 26 / 255.0},
      {"##ff0000", 1, 0, 0},
      {"#fff", 1, 1, 1},
      {"", 1, 1, 1},
      {"#zz0000", 1, 0, 0},
      {"+f0000", 15 / 255.0, 0, 0},
      {"-10000", 1, 0, 0},
      {"#00FF00aa", 0, 1, 0},
      {"#\xc3\xa9"
       "0000",
       1, 0, 0},  // an é split over no pair boundary still fails its pair
  };
  for (const auto& c : cases) {
    const auto rgb = pdf::parse_hex_color(c.text);
    EXPECT_DOUBLE_EQ(rgb.r, c.r) << c.text;
    EXPECT_DOUBLE_EQ(rgb.g, c.g) << c.text;
    EXPECT_DOUBLE_EQ(rgb.b, c.b) << c.text;
  }
}

// Numbers are written with a fixed count of decimals and never with an exponent, even for 1e20. A
// tiny negative value rounds to "0.0000" with no minus sign.
TEST(ExportParts, FixedNumbers) {
  EXPECT_EQ(pdf::fixed_number(14, 1), "14.0");
  EXPECT_EQ(pdf::fixed_number(1, 4), "1.0000");
  EXPECT_EQ(pdf::fixed_number(26 / 255.0, 4), "0.1020");
  EXPECT_EQ(pdf::fixed_number(-18.2, 4), "-18.2000");
  EXPECT_EQ(pdf::fixed_number(1e20, 4), "100000000000000000000.0000");
  EXPECT_EQ(pdf::fixed_number(-0.00001, 4), "0.0000");
}

// Parentheses and backslashes are escaped, and tab and carriage return are dropped. Characters the
// single-byte encoding carries are written as three-digit octal escapes. Characters it lacks are
// dropped, including a C1 control, emoji and other scripts.
TEST(ExportParts, TextLineLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello", "Hello"},
      {"f(x) \\ y", "f\\(x\\) \\\\ y"},
      {"caf\xc3\xa9", "caf\\351"},
      {"a\xc2\xa0"
       "b",
       "a\\240b"},
      {"tab\there\r", "tabhere"},
      {"5 \xe2\x82\xac", "5 \\200"},                                       // euro sign
      {"\xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x94 \xe2\x80\xa2\xe2\x80\xa6", "\\223q\\224 \\227 \\225\\205"},
      {"\xc2\x85 \xc5\x93 \xe2\x84\xa2", " \\234 \\231"},                 // a C1 control goes, œ and ™ stay
      {"\xf0\x9f\x98\x80 \xce\xb1\xd0\x96", " "},                         // emoji and other scripts go
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pdf::text_line_literal(in), want) << in;
}

// Worked example: the x position is 50 + 2 = 52. The first baseline is the box top 700 + 40 = 740
// less 0.85 × 14 = 11.9, giving 728.1. The Tr, Tc, Tw, Tz and Ts operators reset any text state
// left by the page, and q/Q wrap each box.
TEST(ExportParts, TextBoxContentBytes) {
  TextBox hello;
  hello.content = "Hello";
  hello.position_x = 50;
  hello.position_y = 700;
  hello.height = 40;
  hello.font_size = 14;
  hello.color = "#1a1a1a";
  const std::string block =
      "q\nBT\n/Helv 14.0 Tf\n0 Tr 0 Tc 0 Tw 100 Tz 0 Ts\n0.1020 0.1020 0.1020 rg\n52.0000 728.1000 Td\n"
      "(Hello) Tj\nET\nQ\n";
  // An empty PageFrame means an unturned page, so the plain Td positioning is used.
  EXPECT_EQ(pdf::text_box_content({&hello}, {}), block);

  TextBox lines = hello;
  lines.content = "a\n\nb";
  // Each line moves down by 1.3 × 14 = 18.2. An empty middle line still writes "() Tj", so the gap
  // between lines is kept.
  EXPECT_EQ(pdf::text_box_content({&lines}, {}),
            "q\nBT\n/Helv 14.0 Tf\n0 Tr 0 Tc 0 Tw 100 Tz 0 Ts\n0.1020 0.1020 0.1020 rg\n52.0000 728.1000 Td\n"
            "(a) Tj\n0 -18.2000 Td\n() Tj\n0 -18.2000 Td\n(b) Tj\nET\nQ\n");

  TextBox empty = hello;
  empty.content = "";
  TextBox blank = hello;
  blank.content = "  ";
  // Empty content writes nothing at all, so in a list of boxes it adds no block. Content that is
  // only spaces is still written.
  EXPECT_EQ(pdf::text_box_content({&empty}, {}), "");
  EXPECT_EQ(pdf::text_box_content({&hello, &empty, &hello}, {}), block + block);
  EXPECT_NE(pdf::text_box_content({&blank}, {}).find("(  ) Tj"), std::string::npos);

  // On a page shown turned by 90 degrees the text matrix turns the lines upright.
  pdf::PageFrame turned{0, 0, 612, 792, 90};
  // The start point (52, 728.1) maps through the 90-degree rule (x1 − y, y0 + x) to (612 − 728.1,
  // 0 + 52), which gives (−116.1, 52).
  EXPECT_NE(pdf::text_box_content({&hello}, turned).find("0.0000 1.0000 -1.0000 0.0000 -116.1000 52.0000 Tm\n"),
            std::string::npos);
}

// The cases follow these rules. At 0 degrees the result is (x0 + x, y0 + y) = (15, 27). At 90 it
// is (x1 − y, y0 + x) = (85, 17). At 180 it is (x1 − x, y1 − y) = (95, 187). At 270 it is (x0 + y,
// y1 − x) = (25, 197).
TEST(ExportParts, PageFrameMapping) {
  // A point of the shown page at (10, 20) for each turn of a 100 x 200 box starting at (5, 7).
  const struct {
    int rotate;
    double ux, uy;
  } cases[] = {{0, 15, 27}, {90, 85, 17}, {180, 95, 187}, {270, 25, 197}};
  for (const auto& c : cases) {
    pdf::PageFrame f{5, 7, 105, 207, c.rotate};
    auto [ux, uy] = f.to_user(10, 20);
    EXPECT_DOUBLE_EQ(ux, c.ux) << c.rotate;
    EXPECT_DOUBLE_EQ(uy, c.uy) << c.rotate;
  }
}

// ---- the command --------------------------------------------------------------------------

TEST_F(ExportTest, CancelledDialogWritesNothing) {
  // A cancelled dialog is not an error: the command succeeds with "" and writes nothing. The
  // dialog still receives the preset name and the single PDF filter.
  make({test::page()});
  app.add_highlight("p1", 1, "yellow", {10, 10, 10, 10});
  app.fake.answer = std::nullopt;
  auto r = run_export(app, "p1");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "");
  ASSERT_EQ(app.fake.calls.size(), 1u);
  const auto& call = app.fake.calls[0];
  EXPECT_EQ(call.title, "");
  EXPECT_EQ(call.name, "Lecture 3-annotated.pdf");
  ASSERT_EQ(call.filters.size(), 1u);
  EXPECT_EQ(call.filters[0].name, "PDF Files");
  EXPECT_EQ(call.filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_TRUE(std::filesystem::is_empty(app.root() / "out"));
}

// The database lookup fails before any dialog opens, and the database layer's message is passed
// through unchanged.
TEST_F(ExportTest, UnknownPdfFailsBeforeTheDialog) {
  auto r = run_export(app, "nope");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Query returned no rows");
  EXPECT_TRUE(app.fake.calls.empty());
}

// The cases show the naming rules. Only a final ".pdf" is removed, and directory parts are cut at
// '/' and at '\'. Control characters go, a leading dot stays, and an empty name becomes
// "document".
TEST_F(ExportTest, PresetNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"notes.final.pdf", "notes.final-annotated.pdf"},
      {"Chapter 1", "Chapter 1-annotated.pdf"},
      {"", "document-annotated.pdf"},
      {".hidden", ".hidden-annotated.pdf"},
      {"../../etc/passwd.pdf", "passwd-annotated.pdf"},
      {"C:\\Users\\me\\Scan\x01\n.pdf", "Scan-annotated.pdf"},
  };
  // Each row points at a path that does not exist, and the dialog is cancelled every time, so only
  // the preset name is checked and no file is read.
  test::write_fixture_pdf(src(), {test::page()});
  int n = 0;
  for (const auto& [name, want] : cases) {
    const std::string id = "p" + std::to_string(++n);
    auto c = db::open(app);
    ASSERT_TRUE(c->execute("INSERT INTO pdfs (id, filename, filepath) VALUES (?1, ?2, ?3)", id, name,
                           "/nowhere/" + id));
    app.fake.answer = std::nullopt;
    ASSERT_TRUE(run_export(app, id));
    EXPECT_EQ(app.fake.calls.back().name, want) << name;
  }
}

// The first highlight shows the layout. The Rect is x, y, x + w, y + h = 100, 600, 300, 614.
// QuadPoints run upper-left, upper-right, lower-left, lower-right. /CA is the opacity, and /F 4 is
// the print flag. No appearance stream is written.
TEST_F(ExportTest, HighlightAnnotations) {
  make({test::page(), test::page().with_annots(test::AnnotsForm::RefToArray)});
  app.add_highlight("p1", 1, "yellow", {100, 600, 200, 14});
  app.add_highlight("p1", 1, "Yellow", {1, 2, 3, 4}, "[]");
  // The Rect is the union of the three rects: x from 90 to 90 + 80 = 170, and y from 476.5 to 500
  // + 10 = 510. The third quad starts at index 16, with 95, then 476.5 + 10 = 486.5, then 95 +
  // 20.25 = 115.25.
  app.add_highlight("p1", 2, "pink", {0, 0, 1, 1},
                    R"([{"x":100,"y":500,"w":50,"h":10},{"x":90,"y":488,"w":80,"h":10},{"x":95,"y":476.5,"w":20.25,"h":10}])");
  // A deleted highlight, one on page 0, and one past the last page all write nothing, which the
  // counts of 2 and 3 confirm.
  app.add_highlight("p1", 1, "blue", {5, 5, 5, 5}, std::nullopt, /*deleted=*/true);
  app.add_highlight("p1", 0, "green", {5, 5, 5, 5});
  app.add_highlight("p1", 3, "green", {5, 5, 5, 5});
  auto r = run_export(app, "p1", true, false, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, out().string());
  expect_valid(out());

  Output o(out());
  QOH annots1 = o.page(1).getKey("/Annots");
  ASSERT_TRUE(annots1.isArray());
  ASSERT_EQ(annots1.getArrayNItems(), 2);
  QOH a = annots1.getArrayItem(0);
  EXPECT_EQ(a.getKey("/Type").getName(), "/Annot");
  EXPECT_EQ(a.getKey("/Subtype").getName(), "/Highlight");
  EXPECT_EQ(real_texts(a.getKey("/Rect")), (std::vector<std::string>{"100.0", "600.0", "300.0", "614.0"}));
  EXPECT_EQ(real_texts(a.getKey("/QuadPoints")),
            (std::vector<std::string>{"100.0", "614.0", "300.0", "614.0", "100.0", "600.0", "300.0", "600.0"}));
  EXPECT_EQ(real_texts(a.getKey("/C")), (std::vector<std::string>{"1.0", "0.839", "0.039"}));
  EXPECT_EQ(a.getKey("/CA").getRealValue(), "0.4");
  EXPECT_EQ(a.getKey("/F").getIntValue(), 4);
  EXPECT_FALSE(a.hasKey("/Contents") || a.hasKey("/AP"));
  // Unknown colour names, "Yellow" among them, are plain yellow; an empty rects list uses the box.
  QOH b = annots1.getArrayItem(1);
  EXPECT_EQ(real_texts(b.getKey("/C")), (std::vector<std::string>{"1.0", "1.0", "0.0"}));
  EXPECT_EQ(real_texts(b.getKey("/Rect")), (std::vector<std::string>{"1.0", "2.0", "4.0", "6.0"}));

  // Page 2 had two annotations in a referenced array: now a direct array of three.
  QOH annots2 = o.page(2).getKey("/Annots");
  // The page's referenced array is replaced by a direct one. The two existing squares stay first,
  // and the new highlight is appended.
  EXPECT_FALSE(annots2.isIndirect());
  ASSERT_EQ(annots2.getArrayNItems(), 3);
  EXPECT_EQ(annots2.getArrayItem(0).getKey("/Subtype").getName(), "/Square");
  EXPECT_EQ(annots2.getArrayItem(1).getKey("/Subtype").getName(), "/Square");
  QOH c = annots2.getArrayItem(2);
  EXPECT_EQ(real_texts(c.getKey("/Rect")), (std::vector<std::string>{"90.0", "476.5", "170.0", "510.0"}));
  EXPECT_EQ(c.getKey("/QuadPoints").getArrayNItems(), 24);
  EXPECT_EQ(real_texts(c.getKey("/QuadPoints"))[16], "95.0");
  EXPECT_EQ(real_texts(c.getKey("/QuadPoints"))[17], "486.5");
  EXPECT_EQ(real_texts(c.getKey("/QuadPoints"))[18], "115.25");
  EXPECT_EQ(real_texts(c.getKey("/C")), (std::vector<std::string>{"1.0", "0.42", "0.616"}));

  // poppler draws the first one where it was stored: y 600..614 from the bottom of 792.
  auto raster = test::render_page(out(), 1, app.root() / "r1");
  ASSERT_TRUE(raster);
  EXPECT_TRUE(tinted_yellow(raster->at(200, 792 - 607)));
  EXPECT_TRUE(white(raster->at(200, 792 - 630)));
  EXPECT_TRUE(white(raster->at(50, 792 - 607)));
}

// Reals are written as the shortest decimal of the nearest float, so 100.123456789 becomes
// 100.12346. Adding 1e-7 to it gives the same float.
TEST_F(ExportTest, RealsAreNearest32BitFloats) {
  make({test::page()});
  app.add_highlight("p1", 1, "green", {0.1, 100.123456789, 0.2, 1e-7});
  ASSERT_TRUE(run_export(app, "p1"));
  Output o(out());
  QOH a = o.page(1).getKey("/Annots").getArrayItem(0);
  // 0.1 + 0.2 is summed in doubles (0.30000000000000004) and only then rounded to a float.
  EXPECT_EQ(real_texts(a.getKey("/Rect")),
            (std::vector<std::string>{"0.1", "100.12346", "0.3", "100.12346"}));
  EXPECT_EQ(real_texts(a.getKey("/C")), (std::vector<std::string>{"0.204", "0.78", "0.349"}));
}

// The arrow uses only its first and last points for /L, and its Rect here is padded by 10.
// Rectangles and circles use the first and last points, sorted into lower-left and upper-right,
// with no padding. Ink is padded by its stroke width: the dot at (40.5, 60) with width 2.5 gives
// 38..43 and 57.5..62.5.
TEST_F(ExportTest, DrawingAnnotations) {
  make({test::page().with_contents(test::ContentsForm::Array).with_annots(test::AnnotsForm::Direct)});
  app.add_drawing("p1", 1, "arrow", R"([{"x":100,"y":100},{"x":150,"y":300},{"x":200,"y":150}])", 2, "#0000ff");
  app.add_drawing("p1", 1, "rectangle", R"([{"x":300,"y":500},{"x":200,"y":400}])", 3);
  // "##zz00ff" follows the colour rules: red is an unreadable pair, so 1; green is 0; blue is 1.
  app.add_drawing("p1", 1, "circle", R"([[300,500],[250,460],[200,400]])", 1.5, "##zz00ff");
  app.add_drawing("p1", 1, "pen", R"([{"x":40.5,"y":60,"pressure":1}])", 2.5);
  // Trailing whitespace after the JSON is accepted here and in the next row.
  app.add_drawing("p1", 1, "pen", R"([[10,20],[30,5],[25,40]] )", 1);
  app.add_drawing("p1", 1, "pen", R"([{"x":10,"y":20},{"y":5,"x":30},{"x":25,"y":40}])" "\n\t", 1);
  // An empty list, invalid JSON, a point missing y, a three-number pair, trailing text, and a
  // duplicated key are each skipped without failing the export.
  for (const char* bad : {"[]", "not json", R"([{"x":1}])", "[[1,2,3]]", "[[1,2]] x", R"([{"x":1,"y":2,"x":3}])"}) {
    app.add_drawing("p1", 1, "pen", bad);
  }
  // The tool type is matched exactly, so "textbox" and "Pen" produce nothing. That leaves six new
  // annotations after the page's two.
  app.add_drawing("p1", 1, "textbox", R"([[1,2]])");
  app.add_drawing("p1", 1, "Pen", R"([[1,2]])");
  auto r = run_export(app, "p1", false, true, false);
  ASSERT_TRUE(r) << r.error();
  expect_valid(out());

  Output o(out());
  QOH annots = o.page(1).getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 2 + 6);
  QOH arrow = annots.getArrayItem(2);
  EXPECT_EQ(arrow.getKey("/Subtype").getName(), "/Line");
  EXPECT_EQ(numbers(arrow.getKey("/Rect")), (std::vector<double>{90, 90, 210, 160}));
  EXPECT_EQ(numbers(arrow.getKey("/L")), (std::vector<double>{100, 100, 200, 150}));
  EXPECT_EQ(arrow.getKey("/LE").unparse(), "[ /None /OpenArrow ]");
  EXPECT_EQ(real_texts(arrow.getKey("/C")), (std::vector<std::string>{"0.0", "0.0", "1.0"}));
  QOH bs = arrow.getKey("/BS");
  // The border style is written inline, not as a separate object.
  EXPECT_FALSE(bs.isIndirect());
  EXPECT_EQ(bs.getKey("/Type").getName(), "/Border");
  EXPECT_EQ(bs.getKey("/S").getName(), "/S");
  EXPECT_EQ(bs.getKey("/W").getRealValue(), "2.0");
  EXPECT_EQ(arrow.getKey("/F").getIntValue(), 4);

  QOH square = annots.getArrayItem(3);
  EXPECT_EQ(square.getKey("/Subtype").getName(), "/Square");
  EXPECT_EQ(numbers(square.getKey("/Rect")), (std::vector<double>{200, 400, 300, 500}));
  QOH circle = annots.getArrayItem(4);
  EXPECT_EQ(circle.getKey("/Subtype").getName(), "/Circle");
  EXPECT_EQ(numbers(circle.getKey("/Rect")), (std::vector<double>{200, 400, 300, 500}));
  EXPECT_EQ(real_texts(circle.getKey("/C")), (std::vector<std::string>{"1.0", "0.0", "1.0"}));

  QOH dot = annots.getArrayItem(5);
  EXPECT_EQ(dot.getKey("/Subtype").getName(), "/Ink");
  EXPECT_EQ(numbers(dot.getKey("/Rect")), (std::vector<double>{38, 57.5, 43, 62.5}));
  EXPECT_EQ(dot.getKey("/InkList").unparse(), "[ [ 40.5 60.0 ] ]");
  QOH ink = annots.getArrayItem(6);
  EXPECT_EQ(numbers(ink.getKey("/Rect")), (std::vector<double>{9, 4, 31, 41}));
  EXPECT_EQ(numbers(ink.getKey("/InkList").getArrayItem(0)), (std::vector<double>{10, 20, 30, 5, 25, 40}));
  // Keys of the written annotation: exactly these.
  EXPECT_EQ(ink.getKeys(), (std::set<std::string>{"/Type", "/Subtype", "/Rect", "/InkList", "/C", "/BS", "/F"}));

  // The same points as objects and as pairs give the same annotation.
  EXPECT_EQ(annots.getArrayItem(7).unparseResolved(), ink.unparseResolved());
}

// The pages cover a single stream, an array, a referenced array, no content, and a page that
// already has /Helv. The last page has only an empty box.
TEST_F(ExportTest, TextBoxesAsPageContent) {
  make({
      test::page(),
      test::page().with_contents(test::ContentsForm::Array),
      test::page().with_contents(test::ContentsForm::RefToArray),
      test::page().with_contents(test::ContentsForm::None),
      test::page().with_helv(),
      test::page(),
  });
  for (int page = 1; page <= 5; ++page) app.add_text_box("p1", page, "Hello", {50, 700, 200, 40});
  app.add_text_box("p1", 1, "caf\xc3\xa9 5 \xe2\x82\xac \xe2\x80\x9cok\xe2\x80\x9d", {50, 600, 200, 40}, 12, "#ff0000");
  app.add_text_box("p1", 6, "", {50, 700, 200, 40});
  auto r = run_export(app, "p1", false, false, true);
  ASSERT_TRUE(r) << r.error();
  expect_valid(out());

  const std::string hello =
      "q\nBT\n/Helv 14.0 Tf\n0 Tr 0 Tc 0 Tw 100 Tz 0 Ts\n0.1020 0.1020 0.1020 rg\n52.0000 728.1000 Td\n"
      "(Hello) Tj\nET\nQ\n";
  Output o(out());
  // The number of content streams each fixture page had before the export.
  const std::size_t existing[] = {1, 2, 1, 0, 1};
  for (int n = 1; n <= 5; ++n) {
    QOH page = o.page(n);
    QOH contents = page.getKey("/Contents");
    ASSERT_TRUE(contents.isArray()) << n;
    EXPECT_FALSE(contents.isIndirect()) << n;
    const auto items = contents.getArrayAsVector();
    const std::size_t had = existing[n - 1];
    for (auto item : items) ASSERT_TRUE(item.isStream()) << n;  // never an array inside the array
    QOH added = items.back();
    EXPECT_FALSE(added.getDict().hasKey("/Filter")) << n;
    // A page with no content gets only the box stream. Otherwise a "q\n" stream goes first and the
    // box stream starts with "Q\n". The old content then ends in its own saved state, which makes
    // had + 2 streams.
    if (had == 0) {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(stream_text(added), hello);
    } else {
      // Existing content wrapped in q ... Q, then the boxes.
      ASSERT_EQ(items.size(), had + 2) << n;
      EXPECT_EQ(stream_text(items.front()), "q\n");
      const std::string text = stream_text(added);
      EXPECT_EQ(text.substr(0, 2 + hello.size()), "Q\n" + hello) << n;
    }
    // /Helv is set to WinAnsi-encoded Helvetica even on the page that already had a /Helv, and the
    // fixture's /F1 is kept.
    QOH helv = page.getKey("/Resources").getKey("/Font").getKey("/Helv");
    EXPECT_EQ(helv.getKey("/Type").getName(), "/Font");
    EXPECT_EQ(helv.getKey("/Subtype").getName(), "/Type1");
    EXPECT_EQ(helv.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(helv.getKey("/Encoding").getName(), "/WinAnsiEncoding");
    EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").hasKey("/F1")) << n;
  }
  // Two boxes on page 1: one stream, two blocks in row order.
  const std::string page1 = stream_text(o.page(1).getKey("/Contents").getArrayAsVector().back());
  // The second box's baseline is 600 + 40 − 0.85 × 12 = 629.8, and #ff0000 gives the fill colour 1
  // 0 0.
  EXPECT_EQ(page1, "Q\n" + hello +
                       "q\nBT\n/Helv 12.0 Tf\n0 Tr 0 Tc 0 Tw 100 Tz 0 Ts\n1.0000 0.0000 0.0000 rg\n52.0000 629.8000 Td\n"
                       "(caf\\351 5 \\200 \\223ok\\224) Tj\nET\nQ\n");
  // A page whose only box is empty is left as it was.
  QOH page6 = o.page(6);
  EXPECT_TRUE(page6.getKey("/Contents").isStream());
  EXPECT_FALSE(page6.getKey("/Resources").getKey("/Font").hasKey("/Helv"));

  // poppler reads the text back, with the characters WinAnsi carries.
  const std::string text1 = page_text(out(), 1);
  EXPECT_NE(text1.find("Hello"), std::string::npos) << text1;
  EXPECT_NE(text1.find("caf\xc3\xa9 5 \xe2\x82\xac \xe2\x80\x9cok\xe2\x80\x9d"), std::string::npos) << text1;
  EXPECT_NE(text1.find("Page 1"), std::string::npos) << text1;
  EXPECT_NE(page_text(out(), 4).find("Hello"), std::string::npos);
}

// A page that inherits its resources gets its own copy, with /Helv added. The parent node is left
// unchanged, and the untouched page 2 still inherits.
TEST_F(ExportTest, InheritedResourcesAreCopiedToThePage) {
  make({test::page().inheriting_resources(), test::page().inheriting_resources()});
  app.add_text_box("p1", 1, "Hello", {50, 700, 200, 40});
  ASSERT_TRUE(run_export(app, "p1"));
  expect_valid(out());
  Output o(out());
  QOH page1 = o.page(1);
  ASSERT_TRUE(page1.hasKey("/Resources"));
  EXPECT_TRUE(page1.getKey("/Resources").getKey("/Font").hasKey("/Helv"));
  EXPECT_TRUE(page1.getKey("/Resources").getKey("/Font").hasKey("/F1"));
  QOH root = o.q.getRoot().getKey("/Pages");
  EXPECT_FALSE(root.getKey("/Resources").getKey("/Font").hasKey("/Helv"));
  EXPECT_FALSE(o.page(2).hasKey("/Resources"));
  EXPECT_NE(page_text(out(), 1).find("Page 1"), std::string::npos);
}

// The added stream opens with one Q for the wrapping q and two more for the unclosed ones, then a
// fresh q. The text state reset undoes the invisible 3 Tr and the 5 Tc.
TEST_F(ExportTest, ContentThatLeavesStateOpenIsClosedBeforeTheBoxes) {
  // The page's content ends inside two unclosed q with a shifted origin and invisible text.
  make({test::page().with_content("q 1 0 0 1 300 -400 cm q 3 Tr 5 Tc\n")});
  app.add_text_box("p1", 1, "Visible", {50, 700, 200, 40});
  ASSERT_TRUE(run_export(app, "p1"));
  expect_valid(out());
  Output o(out());
  const std::string text = stream_text(o.page(1).getKey("/Contents").getArrayAsVector().back());
  EXPECT_EQ(text.substr(0, 8), "Q\nQ\nQ\nq\n");
  auto raster = test::render_page(out(), 1, app.root() / "r");
  ASSERT_TRUE(raster);
  // Some dark pixel of the text's first line, near (52, 728) from the bottom.
  bool dark = false;
  // Rows 52 to 67 from the top cover stored y 724..740, around the 728.1 baseline.
  for (int y = 792 - 740; y < 792 - 724; ++y)
    for (int x = 52; x < 110; ++x) dark = dark || raster->at(x, y)[0] < 100;
  EXPECT_TRUE(dark);
}

// On page 1 the crop origin (100, 150) shifts the box to 140, 200, 200, 220. On page 2, the
// 90-degree rule (612 − y, x) maps (40, 50) to (562, 40) and (100, 70) to (542, 100).
TEST_F(ExportTest, CroppedAndRotatedPagesGetMarksWhereTheyWereShown) {
  make({
      test::page().with_crop({100, 150, 500, 750}),
      test::page().with_rotate(90),
      test::page().with_media({-50, -60, 562, 732}).with_rotate(270),
  });
  // In shown coordinates: a highlight 60 x 20 at (40, 50), a text box near the top left.
  for (int page = 1; page <= 3; ++page) {
    app.add_highlight("p1", page, "yellow", {40, 50, 60, 20});
    app.add_text_box("p1", page, "Upright", {20, 300, 200, 40}, 20, "#000000");
  }
  ASSERT_TRUE(run_export(app, "p1"));
  expect_valid(out());

  Output o(out());
  EXPECT_EQ(numbers(o.page(1).getKey("/Annots").getArrayItem(0).getKey("/Rect")),
            (std::vector<double>{140, 200, 200, 220}));
  EXPECT_EQ(numbers(o.page(2).getKey("/Annots").getArrayItem(0).getKey("/Rect")),
            (std::vector<double>{542, 40, 562, 100}));
  // Upper left of the shown text first, as readers expect of quadrilaterals.
  EXPECT_EQ(numbers(o.page(2).getKey("/Annots").getArrayItem(0).getKey("/QuadPoints")),
            (std::vector<double>{542, 40, 542, 100, 562, 40, 562, 100}));

  // Page 1 is cropped to 750 − 150 = 600 high. Pages 2 and 3 are turned, so their shown height is
  // the 612 width, with 562 − (−50) = 612 on page 3.
  const int shown_height[] = {600, 612, 612};
  for (int page = 1; page <= 3; ++page) {
    auto raster = test::render_page(out(), page, app.root() / ("r" + std::to_string(page)));
    ASSERT_TRUE(raster) << page;
    const int h = shown_height[page - 1];
    EXPECT_EQ(raster->height, h) << page;
    // Row h − 60 lies in the shown band 50..70. Row h − 85 lies above it, and x 120 lies right of
    // 40..100.
    EXPECT_TRUE(tinted_yellow(raster->at(70, h - 60))) << page;
    EXPECT_TRUE(white(raster->at(70, h - 85))) << page;
    EXPECT_TRUE(white(raster->at(120, h - 60))) << page;
    const std::string text = page_text(out(), page);
    EXPECT_NE(text.find("Upright"), std::string::npos) << page << text;
  }
}

// With a user unit of 2, every shown length is halved, giving 20, 25, 50, 35. A rotation of −90
// acts as 270, using (x0 + y, y1 − x), and 450 acts as 90. A rotation of 45 is ignored. A crop box
// outside the media box falls back to the media box. A media box given with swapped corners is
// normalised.
TEST_F(ExportTest, ShownBoxRules) {
  struct Case {
    test::FixturePage page;
    std::vector<double> rect;
  };
  const Case cases[] = {
      {test::page().with_media({0, 0, 306, 396}).with_user_unit(2), {20, 25, 50, 35}},
      {test::page().with_rotate(-90), {50, 692, 70, 752}},
      {test::page().with_rotate(45), {40, 50, 100, 70}},
      {test::page().with_rotate(450), {542, 40, 562, 100}},
      {test::page().with_crop({700, 800, 900, 900}), {40, 50, 100, 70}},
      {test::page().with_crop({100, 100, 700, 900}), {140, 150, 200, 170}},
      {test::page().with_media({612, 792, 0, 0}), {40, 50, 100, 70}},
  };
  std::vector<test::FixturePage> pages;
  for (const auto& c : cases) pages.push_back(c.page);
  make(pages);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    app.add_highlight("p1", static_cast<int>(i + 1), "yellow", {40, 50, 60, 20});
  }
  app.add_drawing("p1", 1, "pen", "[[10,10]]", 4);
  app.add_text_box("p1", 1, "Half", {50, 700, 200, 40});
  ASSERT_TRUE(run_export(app, "p1"));
  expect_valid(out());
  Output o(out());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(numbers(o.page(static_cast<int>(i + 1)).getKey("/Annots").getArrayItem(0).getKey("/Rect")),
              cases[i].rect)
        << "page " << i + 1;
  }
  // With a user unit of 2 every length the user saw is half as long in user space.
  QOH pen = o.page(1).getKey("/Annots").getArrayItem(1);
  // The width 4 becomes 2. The point (10, 10) becomes (5, 5), padded by 2 to give 3..7.
  EXPECT_EQ(pen.getKey("/BS").getKey("/W").getRealValue(), "2.0");
  EXPECT_EQ(numbers(pen.getKey("/Rect")), (std::vector<double>{3, 3, 7, 7}));
  const std::string text = stream_text(o.page(1).getKey("/Contents").getArrayAsVector().back());
  EXPECT_NE(text.find("/Helv 14.0 Tf\n"), std::string::npos) << text;
  // The font size stays 14 while the matrix scales by 0.5. The start point (52, 728.1) halves to
  // (26, 364.05).
  EXPECT_NE(text.find("0.5000 0.0000 0.0000 0.5000 26.0000 364.0500 Tm\n"), std::string::npos) << text;
}

// pdf.js, the viewer's own engine, shows every mark where it was stored: stored (x, y) is
// (x, height - y) in the shown page's pixels at scale 1.
TEST_F(ExportTest, PdfJsShowsTheMarksWhereTheyWereStored) {
  const std::filesystem::path pdfjs =
      std::filesystem::path(TORVANE_SOURCE_DIR) / ".." / "ui" / "node_modules" / "pdfjs-dist" / "legacy" / "build" / "pdf.mjs";
  // The test needs the viewer's installed pdfjs-dist and is skipped without it.
  if (!std::filesystem::exists(pdfjs)) GTEST_SKIP() << "pdfjs-dist is not installed in ui/";
  make({
      test::page(),
      test::page().with_crop({100, 150, 500, 750}),
      test::page().with_rotate(90),
      test::page().with_media({-50, -60, 562, 732}).with_rotate(270).with_contents(test::ContentsForm::RefToArray),
      test::page().with_rotate(180).with_annots(test::AnnotsForm::RefToArray),
  });
  for (int page = 1; page <= 5; ++page) {
    app.add_highlight("p1", page, "blue", {40, 50, 60, 20}, R"([{"x":40,"y":60,"w":60,"h":10},{"x":40,"y":50,"w":30,"h":10}])");
    app.add_drawing("p1", page, "rectangle", R"([[200,300],[260,340]])");
    app.add_drawing("p1", page, "pen", R"([[200,100],[230,120],[260,110]])", 2);
    app.add_text_box("p1", page, "Shown here", {150, 200, 200, 30}, 16, "#000000");
  }
  ASSERT_TRUE(run_export(app, "p1"));
  const auto run = test::run_tool("node " + test::quoted(std::filesystem::path(TORVANE_SOURCE_DIR) / "tests" / "support" /
                                                         "pdfjs_read.mjs") +
                                  " " + test::quoted(pdfjs) + " " + test::quoted(out()));
  ASSERT_EQ(run.status, 0) << run.out;
  const auto pages = nlohmann::json::parse(run.out);
  ASSERT_EQ(pages.size(), 5u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& p = pages[i];
    const double h = p["size"][1].get<double>();
    // The last page had two annotations before; they stay first.
    std::vector<nlohmann::json> ours(p["annots"].begin() + (i == 4 ? 2 : 0), p["annots"].end());
    ASSERT_EQ(ours.size(), 3u) << i;
    auto expect_box = [&](const nlohmann::json& a, std::array<double, 4> want) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(a["box"][k].get<double>(), want[static_cast<std::size_t>(k)], 0.01) << i << a.dump();
    };
    EXPECT_EQ(ours[0]["subtype"], "Highlight");
    EXPECT_EQ(ours[0]["quads"], 2);
    EXPECT_EQ(ours[0]["color"], nlohmann::json::array({77, 166, 255}));
    expect_box(ours[0], {40, h - 70, 100, h - 50});
    EXPECT_EQ(ours[1]["subtype"], "Square");
    expect_box(ours[1], {200, h - 340, 260, h - 300});
    EXPECT_EQ(ours[2]["subtype"], "Ink");
    expect_box(ours[2], {198, h - 122, 262, h - 98});
    // The text box: upright, its first baseline 0.85 font sizes below the box's top.
    const nlohmann::json* text = nullptr;
    for (const auto& t : p["texts"])
      if (t["str"].get<std::string>().find("Shown here") != std::string::npos) text = &t;
    ASSERT_NE(text, nullptr) << p["texts"].dump();
    const auto& m = (*text)["m"];
    EXPECT_NEAR(m[0].get<double>(), 16, 0.01) << i;
    EXPECT_NEAR(m[1].get<double>(), 0, 0.01) << i;
    EXPECT_NEAR(m[4].get<double>(), 152, 0.01) << i;
    EXPECT_NEAR(m[5].get<double>(), h - (200 + 30 - 0.85 * 16), 0.01) << i;
  }
}

// The source file stores its objects in object streams, and it must still export and pass the
// check.
TEST_F(ExportTest, ObjectStreamFileAndAllFlagsOff) {
  make({test::page(), test::page(), test::page()}, test::with_object_streams());
  app.add_highlight("p1", 2, "blue", {10, 10, 100, 12});
  app.add_drawing("p1", 3, "pen", R"([[1,2],[3,4]])");
  app.add_text_box("p1", 1, "Hi", {10, 10, 100, 30});
  ASSERT_TRUE(run_export(app, "p1"));
  expect_valid(out());
  {
    Output o(out());
    EXPECT_EQ(o.page(2).getKey("/Annots").getArrayNItems(), 1);
    EXPECT_EQ(o.page(3).getKey("/Annots").getArrayNItems(), 1);
    EXPECT_NE(page_text(out(), 1).find("Hi"), std::string::npos);
  }
  // The first export is removed, so the second check reads only the newly written file.
  std::filesystem::remove(out());
  // With every flag off a file is still written, but it has no annotations and no text.
  auto r = run_export(app, "p1", false, false, false);
  ASSERT_TRUE(r) << r.error();
  expect_valid(out());
  Output o(out());
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(o.page(n).hasKey("/Annots"));
  EXPECT_EQ(page_text(out(), 2).find("Hi"), std::string::npos);
}

// The source has an empty user password and an owner password. The export opens it, adds the
// marks, and keeps the encryption, with revision 6 showing AES-256.
TEST_F(ExportTest, OwnerPasswordProtectedFileKeepsItsProtection) {
  test::write_fixture_pdf(app.root() / "plain.pdf", {test::page()});
  auto enc = test::run_tool("qpdf --encrypt '' owner-secret 256 -- " + test::quoted(app.root() / "plain.pdf") + " " +
                            test::quoted(src()));
  ASSERT_EQ(enc.status, 0) << enc.out;
  app.add_pdf("p1", src());
  app.add_highlight("p1", 1, "pink", {100, 600, 200, 14});
  app.add_text_box("p1", 1, "Still readable", {50, 500, 200, 40});
  ASSERT_TRUE(run_export(app, "p1"));
  expect_valid(out());
  EXPECT_NE(test::run_tool("qpdf --show-encryption " + test::quoted(out())).out.find("R = 6"), std::string::npos);
  EXPECT_NE(page_text(out(), 1).find("Still readable"), std::string::npos);
  Output o(out());
  EXPECT_EQ(o.page(1).getKey("/Annots").getArrayItem(0).getKey("/Subtype").getName(), "/Highlight");
}

// The row is in the trash yet still exports, and the file is written over its own source.
// Afterwards the folder holds exactly one file.
TEST_F(ExportTest, ExportOntoItsOwnSource) {
  make({test::page(), test::page()});
  app.sql("UPDATE pdfs SET deleted_at = 'x'");  // in the trash: exports all the same
  app.add_highlight("p1", 2, "yellow", {10, 10, 100, 12});
  app.add_text_box("p1", 1, "Over", {10, 10, 100, 30});
  app.fake.answer = src().string();
  auto r = run_export(app, "p1");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, src().string());
  expect_valid(src());
  Output o(src());
  EXPECT_EQ(o.page(2).getKey("/Annots").getArrayNItems(), 1);
  EXPECT_NE(page_text(src(), 1).find("Over"), std::string::npos);
  EXPECT_NE(page_text(src(), 2).find("Page 2"), std::string::npos);
  // No temporary file stays behind.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(app.root() / "in")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// A source that is not a PDF fails with the library's message, and the existing target keeps its
// bytes.
TEST_F(ExportTest, FailedLoadAndFailedSaveLeaveTheOldFile) {
  // Not a PDF: the component's error, and the target keeps its old bytes.
  test::write_file(src(), "not a pdf at all");
  app.add_pdf("p1", src());
  test::write_file(out(), "old content");
  auto bad = run_export(app, "p1");
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  EXPECT_EQ(test::read_file(out()), "old content");

  // A save that runs out of room halfway (here: the process's file-size limit).
  std::vector<test::FixturePage> pages(40);
  // 40 pages of about 4000 bytes exceed the 64 KiB limit set below, so the write fails partway.
  for (auto& p : pages) p.extra_content = std::string(4000, '%') + "\n";
  test::write_fixture_pdf(src(), pages);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of ending the
  // process.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = run_export(app, "p1");
  // The limit and the signal handler are restored before any assertion, so a failure cannot leave
  // them set.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("File too large"), std::string::npos) << failed.error();
  EXPECT_EQ(test::read_file(out()), "old content");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(app.root() / "out")) files += e.is_regular_file();
  // Exactly one file remains, the old target, so the failed save left no partial or temporary file
  // behind.
  EXPECT_EQ(files, 1u);

  // Missing source file.
  std::filesystem::remove(src());
  auto missing = run_export(app, "p1");
  ASSERT_FALSE(missing);
  // A missing source fails with the system's "No such file" message.
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace torvane
