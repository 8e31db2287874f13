// The annotated export on a large document: 500 pages carrying 2,000 highlights, 500 drawings
// and 200 text boxes, from loading the file to the finished save. With --peer PYTHON SCRIPT the
// same marks are written by the peer script (PyMuPDF) in the same run and the ratio is printed.
//
//   export_bench [--runs N] [--peer PYTHON SCRIPT] [--keep]   (--keep leaves the files for a look)
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/annotated_export.hpp"

namespace {

using namespace torvane;

constexpr int kPages = 500, kHighlights = 2000, kDrawings = 500, kTextBoxes = 200;

// Builds the source document with qpdf. Every page is 612 by 792 points and holds one content
// stream of 45 text lines, all typed in one shared font object. The file is written once, before
// any timing, so the timed runs measure only the export.
void write_document(const std::filesystem::path& path) {
  QPDF q;
  q.emptyPDF();
  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Times-Roman"));
  // The font is made indirect so that every page's resource dictionary points at this one object
  // instead of holding a copy of it.
  font = q.makeIndirectObject(font);
  QPDFPageDocumentHelper doc(q);
  for (int n = 1; n <= kPages; ++n) {
    // The leading is 14 and each `'` moves to the next line before it shows text. Starting from
    // 740, the first line lands at 726 and the 45th at 740 − 45 × 14 = 110, so every line stays on
    // the page.
    std::string text = "BT /F1 11 Tf 72 740 Td 14 TL\n";
    for (int line = 0; line < 45; ++line) {
      text += "(Page " + std::to_string(n) + ", line " + std::to_string(line) +
              ": the quick brown fox jumps over the lazy dog, again and again.) '\n";
    }
    text += "ET\n";
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
    res.replaceKey("/Font", fonts);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
    page.replaceKey("/Resources", res);
    page.replaceKey("/Contents", q.newStream(text));
    // Passing false adds each page at the end, so page n of the file is the nth page made here.
    doc.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
  }
  QPDFWriter w(q, path.c_str());
  // A static ID makes the source bytes the same on every run, so file sizes and timings compare
  // from run to run.
  w.setStaticID(true);
  w.write();
}

// The fixed seed gives the same marks on every run, and the peer reads these same marks through
// marks.json. Pages are drawn uniformly from 1 to kPages.
pdf::ExportMarks make_marks() {
  std::mt19937 rng(7);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto page = [&] { return std::uniform_int_distribution<int>(1, kPages)(rng); };
  const char* colours[] = {"yellow", "green", "blue", "pink"};
  const char* tools[] = {"pen", "pen", "arrow", "rectangle", "circle"};
  pdf::ExportMarks m;
  for (int i = 0; i < kHighlights; ++i) {
    Highlight h;
    h.page = page();
    h.color = colours[i % 4];
    std::vector<HlRect> rects;
    // Highlights span 1, 2 or 3 lines in turn, stacked 14 points apart downward. For example, with
    // i = 2 and y = 500 the rects sit at 500, 486 and 472. position_y then takes 472 from the last
    // rect and position_h is 42.
    const int lines = 1 + i % 3;
    const double y = uniform(100, 650);
    for (int l = 0; l < lines; ++l) rects.push_back({72 + uniform(0, 40), y - 14 * l, uniform(80, 400), 12});
    h.position_x = rects[0].x;
    h.position_y = rects.back().y;
    h.position_w = rects[0].w;
    h.position_h = 14.0 * lines;
    h.rects = rects;
    m.highlights.push_back(std::move(h));
  }
  for (int i = 0; i < kDrawings; ++i) {
    Drawing d;
    d.page = page();
    d.tool_type = tools[i % 5];
    d.color = "#e0457b";
    d.stroke_width = 1 + i % 4;
    nlohmann::json pts = nlohmann::json::array();
    // The tool list holds pen twice in five, so 200 of the 500 drawings are 40-point random walks.
    // The arrows, rectangles and circles get two points each.
    const int n = d.tool_type == "pen" ? 40 : 2;
    double x = uniform(50, 500), y = uniform(50, 700);
    for (int k = 0; k < n; ++k) {
      pts.push_back({{"x", x}, {"y", y}});
      x += uniform(-4, 6);
      y += uniform(-5, 5);
      // With two points, the extra +60 and +40 move the second point about 56 to 66 right and 35
      // to 45 up, so the shape has a real size.
      if (n == 2) x += 60, y += 40;
    }
    d.points = pts.dump();
    m.drawings.push_back(std::move(d));
  }
  for (int i = 0; i < kTextBoxes; ++i) {
    TextBox t;
    t.page = page();
    // Each note holds non-ASCII bytes and a line break besides its number.
    t.content = "Remember: caf\xc3\xa9 " + std::to_string(i) + "\nsecond line of the note";
    t.position_x = uniform(50, 400);
    t.position_y = uniform(50, 650);
    t.width = 180;
    t.height = 40;
    // Font sizes cycle from 12 to 17.
    t.font_size = 12 + i % 6;
    t.color = "#1a1a1a";
    m.text_boxes.push_back(std::move(t));
  }
  return m;
}

// Writes the peer script's input in a simpler shape. Rects become [x, y, w, h] arrays, points are
// nested JSON rather than text, and text boxes carry no width. Each list key is created by its
// first push_back, so a key is missing when its list is empty.
void write_marks_json(const pdf::ExportMarks& m, const std::filesystem::path& path) {
  nlohmann::json j;
  for (const auto& h : m.highlights) {
    nlohmann::json rects = nlohmann::json::array();
    for (const auto& r : *h.rects) rects.push_back({r.x, r.y, r.w, r.h});
    j["highlights"].push_back({{"page", h.page}, {"color", h.color}, {"rects", rects}});
  }
  for (const auto& d : m.drawings) {
    j["drawings"].push_back({{"page", d.page},
                             {"tool", d.tool_type},
                             {"color", d.color},
                             {"width", d.stroke_width},
                             {"points", nlohmann::json::parse(d.points)}});
  }
  for (const auto& t : m.text_boxes) {
    j["text_boxes"].push_back({{"page", t.page},
                               {"x", t.position_x},
                               {"y", t.position_y},
                               {"height", t.height},
                               {"font_size", t.font_size},
                               {"color", t.color},
                               {"content", t.content}});
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the peer is started.
  std::ofstream(path) << j.dump();
}

struct Figures {
  double min_ms = 0, median_ms = 0;
};

// The vector is taken by value, so sorting it leaves the caller's copy alone. With an even count
// the upper middle is used as the median: 4 runs give index 2. It needs at least one time, which
// runs ≥ 1 ensures.
Figures summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

// Quoting keeps paths that contain spaces as single arguments in the shell command that popen
// runs.
std::string single_quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string python, script;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A non-numeric count gives 0 from atoi, and max raises it to 1. A flag without enough values
    // after it, like any unknown argument, is ignored.
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--peer" && i + 2 < argc) python = argv[++i], script = argv[++i];
    else if (a == "--keep") keep = true;
  }

  // mkdtemp fills in the X's in place, which is why this is a writable array.
  char tmpl[] = "/tmp/torvane-export-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::filesystem::path dir = tmpl;
  const auto source = dir / "book.pdf";
  const auto target = dir / "book-annotated.pdf";
  write_document(source);
  const pdf::ExportMarks marks = make_marks();
  write_marks_json(marks, dir / "marks.json");
  std::printf("document: %d pages, %ju bytes; marks: %d highlights, %d drawings, %d text boxes\n", kPages,
              static_cast<std::uintmax_t>(std::filesystem::file_size(source)), kHighlights, kDrawings, kTextBoxes);

  std::vector<double> ours;
  // Each run loads the source, adds the marks and saves over the same target. The whole of that
  // falls inside the timed span, and the first failure ends the program.
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto done = pdf::export_annotated(source.string(), target.string(), marks);
    const auto t1 = std::chrono::steady_clock::now();
    if (!done) {
      std::fprintf(stderr, "export failed: %s\n", done.error().c_str());
      return 1;
    }
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  const Figures mine = summarise(ours);
  std::printf("torvane (qpdf):  min %8.1f ms  median %8.1f ms  output %ju bytes\n", mine.min_ms, mine.median_ms,
              static_cast<std::uintmax_t>(std::filesystem::file_size(target)));

  // This becomes 1 when the peer exits nonzero or prints no usable answer, and it decides the exit
  // code.
  int status = 0;
  if (!python.empty()) {
    const auto peer_out = dir / "book-peer.pdf";
    // The peer is called as SCRIPT SOURCE MARKS OUTPUT RUNS. It must print one JSON object with
    // min_ms and median_ms, and it may add a name.
    const std::string cmd = single_quoted(python) + " " + single_quoted(script) + " " + single_quoted(source.string()) + " " +
                            single_quoted((dir / "marks.json").string()) + " " + single_quoted(peer_out.string()) + " " +
                            std::to_string(runs);
    std::string out;
    // If popen fails, out stays empty. The parse below then fails too, and the failure is reported
    // there.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      status = ::pclose(p);
    }
    // With exceptions turned off, text that is not valid JSON gives a discarded value instead of a
    // throw.
    const auto peer = nlohmann::json::parse(out, nullptr, false);
    if (status != 0 || peer.is_discarded() || !peer.contains("min_ms")) {
      std::fprintf(stderr, "peer failed: %s\n", out.c_str());
      status = 1;
    } else {
      const double pmin = peer["min_ms"].get<double>(), pmed = peer["median_ms"].get<double>();
      std::printf("%-16s min %8.1f ms  median %8.1f ms  output %ju bytes\n",
                  (peer.value("name", std::string("peer")) + ":").c_str(), pmin, pmed,
                  static_cast<std::uintmax_t>(std::filesystem::file_size(peer_out)));
      // A figure above 1 means this side was faster. For example, a peer median of 300 ms against
      // 150 ms prints 2.00x.
      std::printf("ratio (peer median / ours): %.2fx %s\n", pmed / mine.median_ms,
                  mine.median_ms <= pmed ? "(not slower than the peer)" : "(SLOWER than the peer)");
    }
  }
  std::error_code ec;
  if (keep) {
    std::printf("files kept in %s\n", dir.c_str());
  } else {
    // The error_code form keeps a failed removal from throwing.
    std::filesystem::remove_all(dir, ec);
  }
  return status == 0 ? 0 : 1;
}
